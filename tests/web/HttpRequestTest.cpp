/*
 * Tests the web side. HttpRequestReader is fed raw bytes and answers NeedMore, Complete or Refused
 * with an HTTP status, and case tables cover its size limits, refused encodings and versions, line
 * endings, path traversal, control characters and duplicated framing headers. Another test feeds
 * two pipelined requests byte by byte and takes them one at a time with next(). WebSessions is run
 * against a settable clock for idle expiry, sign-out, closing by account, refused ids and session
 * caps. The last test checks the JSON built from a board snapshot.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/Fakes.h"
#include "web/HttpRequest.h"
#include "web/SnapshotJson.h"
#include "web/WebSessions.h"

namespace {

// One reader case: a label for failure messages, the bytes fed in a single call, the expected
// state, and the expected refusal status, which is 0 when nothing is refused.
struct ReaderCase {
    const char* name;
    QByteArray bytes;
    HttpRequestReader::State state;
    int refusal;
};

QByteArray repeated(const char* line, int times) {
    QByteArray out;
    // Numbers each copy so repeated headers get distinct names: X%d: 1 three times gives X0, X1
    // and X2.
    for (int i = 0; i < times; ++i) out += QByteArray(line).replace("%d", QByteArray::number(i));
    return out;
}

void expectReadings(const std::vector<ReaderCase>& cases) {
    for (const ReaderCase& c : cases) {
        // A fresh reader per case, so no buffered bytes or refusal carry over.
        HttpRequestReader reader;
        EXPECT_EQ(reader.feed(c.bytes), c.state) << c.name;
        EXPECT_EQ(reader.refusal(), c.refusal) << c.name;
    }
}

}  // namespace

TEST(HttpRequestReader, BoundsAndRefusesWhatIsNotASmallPlainRequest) {
    // This value alone fills kMaxHeaderBytes, so any request carrying it is over the limit whether
    // or not its head is ever ended.
    const QByteArray big(HttpRequestReader::kMaxHeaderBytes, 'a');
    // A body with 3 of its 10 bytes waits for more, while Content-Length 5000 is refused before
    // any body arrives. Fifty headers are too many. Traversal is refused raw, percent-encoded,
    // double-encoded or with a backslash. A tab in a value is accepted, but a lone CR or an escape
    // byte is refused.
    const std::vector<ReaderCase> cases = {
        {"plain get", "GET /board HTTP/1.1\r\nHost: h\r\n\r\n", HttpRequestReader::State::Complete,
         0},
        {"head not yet whole", "GET /board HTTP/1.1\r\nHost: h\r\n",
         HttpRequestReader::State::NeedMore, 0},
        {"body not yet whole", "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc",
         HttpRequestReader::State::NeedMore, 0},
        {"header too long", "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n",
         HttpRequestReader::State::Refused, 431},
        {"endless header", "GET / HTTP/1.1\r\nX: " + big, HttpRequestReader::State::Refused, 431},
        {"too many headers", "GET / HTTP/1.1\r\n" + repeated("X%d: 1\r\n", 50) + "\r\n",
         HttpRequestReader::State::Refused, 431},
        {"body too big", "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n",
         HttpRequestReader::State::Refused, 413},
        {"chunked body", "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         HttpRequestReader::State::Refused, 501},
        {"negative length", "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"other protocol", "GET / HTTP/2.0\r\n\r\n", HttpRequestReader::State::Refused, 505},
        {"bare newlines", "GET / HTTP/1.1\nHost: h\n\n\r\n\r\n", HttpRequestReader::State::Refused,
         400},
        {"folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", HttpRequestReader::State::Refused,
         400},
        {"dot dot", "GET /../etc/passwd HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused, 400},
        {"encoded dot dot", "GET /%2e%2e/etc/passwd HTTP/1.1\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"encoded slash", "GET /a/..%2f..%2fetc HTTP/1.1\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"twice encoded", "GET /%252e%252e/etc HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused,
         400},
        {"backslash", "GET /..%5c..%5cetc HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused,
         400},
        {"nul byte", "GET /app.js%00.html HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused,
         400},
        {"relative target", "GET board HTTP/1.1\r\n\r\n", HttpRequestReader::State::Refused, 400},
        // A lone CR or an escape sequence in a value would reach the log as it came.
        {"carriage return in a value", "GET / HTTP/1.1\r\nHost: h\rforged line\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"escape in a value", "GET / HTTP/1.1\r\nHost: h\x1b[2J\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"escape in the query", "GET /?m=\x1b[2J HTTP/1.1\r\nHost: h\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"tab in a value", "GET / HTTP/1.1\r\nHost: h\r\nX: a\tb\r\n\r\n",
         HttpRequestReader::State::Complete, 0},
    };
    expectReadings(cases);
}

// Framing that another reader on the way (a proxy, a browser's cache) could
// read otherwise: every such request is refused, whatever its values.
TEST(HttpRequestReader, RefusesAmbiguousFraming) {
    const QByteArray post = "POST /login HTTP/1.1\r\n";
    // Any Transfer-Encoding header, even an empty one or identity, is refused with 501. Repeated
    // Content-Length, Host (whatever its case) or Origin is refused with 400. HTTP/1.1 needs a
    // Host, while 1.0 without one is complete.
    const std::vector<ReaderCase> cases = {
        {"empty encoding before chunked",
         post + "Host: h\r\nTransfer-Encoding:\r\nTransfer-Encoding: chunked\r\n\r\n",
         HttpRequestReader::State::Refused, 501},
        {"identity encoding", post + "Host: h\r\nTransfer-Encoding: identity\r\n\r\n",
         HttpRequestReader::State::Refused, 501},
        {"encoding beside a length",
         post + "Host: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
         HttpRequestReader::State::Refused, 501},
        {"two lengths", post + "Host: h\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
         HttpRequestReader::State::Refused, 400},
        {"two hosts", "GET / HTTP/1.1\r\nHost: h\r\nHost: evil.example\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"two hosts in other case", "GET / HTTP/1.1\r\nHost: h\r\nHOST: h\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"two origins", "GET / HTTP/1.1\r\nHost: h\r\nOrigin: http://h\r\nOrigin: x\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"1.1 without host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n",
         HttpRequestReader::State::Refused, 400},
        {"1.0 without host", "GET / HTTP/1.0\r\n\r\n", HttpRequestReader::State::Complete, 0},
    };
    expectReadings(cases);
}

TEST(HttpRequestReader, ReadsPipelinedRequestsOneByOneWithTheirBodies) {
    HttpRequestReader reader;
    // Content-Length 21 is exactly the length of the form body, so the second request's bytes
    // begin right after it.
    const QByteArray two =
        "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 21\r\nCookie: a=1; "
        "tavolen_session=xyz\r\n\r\n"
        "grade=1&password=1111GET /today?m=2006-4 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    // Byte by byte, as a slow but honest client would send them.
    HttpRequestReader::State state = HttpRequestReader::State::NeedMore;
    qsizetype i = 0;
    // The loop stops at the first Complete, leaving i one past the byte that completed the first
    // request; the rest belong to the second.
    for (; i < two.size() && state == HttpRequestReader::State::NeedMore; ++i)
        state = reader.feed(two.mid(i, 1));
    ASSERT_EQ(state, HttpRequestReader::State::Complete);
    EXPECT_EQ(reader.request().method, "POST");
    EXPECT_EQ(reader.request().body, "grade=1&password=1111");
    EXPECT_EQ(reader.request().cookie("tavolen_session"), "xyz");
    // Version 1.1 with no Connection header stays open, while the second request's Connection:
    // close turns that off.
    EXPECT_TRUE(reader.request().keepAlive());
    // Feeding more while a request is complete keeps reporting the first one; only next() moves
    // on.
    EXPECT_EQ(reader.feed(two.mid(i)),
              HttpRequestReader::State::Complete);  // nothing new: still the first
    ASSERT_EQ(reader.next(), HttpRequestReader::State::Complete);
    EXPECT_EQ(reader.request().path, QStringLiteral("/today"));
    EXPECT_EQ(reader.request().queryValue(QStringLiteral("m")), QStringLiteral("2006-4"));
    EXPECT_FALSE(reader.request().keepAlive());
    // Nothing is left over, since the bytes held exactly two requests.
    EXPECT_FALSE(reader.hasPartial());
}

TEST(WebSessions, EndAfterThirtyIdleMinutesOnSignOutAndWhenThePasswordChanges) {
    FixedClock clock;
    WebSessions sessions(clock);
    const QByteArray owner = sessions.open("owner", true, "a");
    const QByteArray clerk = sessions.open("clerk", false, "b");
    // Ids are 64 characters long.
    ASSERT_EQ(owner.size(), 64);
    EXPECT_NE(owner, clerk);

    clock.advanceMinutes(29);
    // At 29 minutes use() resets the owner's idle time. At 58, peek() still finds it after 29 idle
    // minutes, while the unused clerk session has gone. At 59 the owner has been idle 30 minutes
    // and is gone too.
    ASSERT_TRUE(sessions.use(owner));  // restarts its idle time
    clock.advanceMinutes(29);
    EXPECT_TRUE(sessions.peek(owner));
    EXPECT_FALSE(sessions.use(clerk)) << "58 idle minutes";
    clock.advanceMinutes(1);
    EXPECT_FALSE(sessions.peek(owner)) << "peeking is not activity: 30 idle minutes";

    const QByteArray a = sessions.open("owner", true, "a");
    const QByteArray b = sessions.open("clerk", false, "b");
    // The owner's session a is ended and counted once, while clerk's session b is kept.
    EXPECT_EQ(sessions.closeStale("owner", "changed"), 1);
    EXPECT_FALSE(sessions.use(a));
    EXPECT_TRUE(sessions.use(b));
    sessions.close(b);
    EXPECT_FALSE(sessions.use(b));

    QByteArray forged = sessions.open("owner", true, "a");
    // Changing the first character gives an id that matches no issued one, and neither a foreign
    // 64-character id nor a short one is taken.
    forged[0] = forged[0] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(sessions.use(forged));
    EXPECT_FALSE(sessions.use(QByteArray(64, 'G')));
    EXPECT_FALSE(sessions.use("short"));
}

// An account's sign-ins make room from its own sessions only, the least recently used first;
// with every session taken by other accounts a new one is refused, never another's ended.
TEST(WebSessions, EachAccountMakesRoomFromItsOwnSessionsOnly) {
    FixedClock clock;
    WebSessions sessions(clock);
    // Each step moves the clock one second, so every open and use has its own time to order by.
    const auto tick = [&] { clock.set(clock.now().addSecs(1)); };
    const QByteArray owner = sessions.open("owner", true, "s");
    QList<QByteArray> clerk;
    for (int i = 0; i < WebSessions::kMaxPerAccount; ++i) {
        tick();
        clerk << sessions.open("clerk", false, "t");
    }
    tick();
    EXPECT_TRUE(sessions.use(clerk[0])) << "used again: now the most recent";
    tick();
    // Clerk in another case counts as the same account. At its cap it ends its least recently used
    // session, clerk[1], since clerk[0] was just used.
    sessions.open("Clerk", false, "t");
    EXPECT_TRUE(sessions.peek(clerk[0]));
    EXPECT_FALSE(sessions.peek(clerk[1])) << "the least recently used";
    // Sixty-three more sign-ins never touch the owner's session; the clerk account stays at its
    // cap.
    for (int i = 1; i < 64; ++i) {
        tick();
        sessions.open("Clerk", false, "t");
    }
    EXPECT_TRUE(sessions.peek(owner));
    EXPECT_EQ(sessions.count(), 1 + WebSessions::kMaxPerAccount);

    WebSessions full(clock);
    QList<QByteArray> firsts;
    // Fills every slot with accounts each at its own cap. This needs at least five accounts, since
    // firsts[4] is read below.
    for (int a = 0; a < WebSessions::kMaxSessions / WebSessions::kMaxPerAccount; ++a)
        for (int i = 0; i < WebSessions::kMaxPerAccount; ++i) {
            tick();
            const QByteArray id = full.open(QStringLiteral("a%1").arg(a), false, "t");
            if (i == 0) firsts << id;
        }
    EXPECT_EQ(full.count(), WebSessions::kMaxSessions);
    // With every slot taken by other accounts, a new account gets an empty id.
    EXPECT_TRUE(full.open("late", false, "t").isEmpty());
    // a3 is at its own cap, so it ends its oldest session, firsts[3], and the total stays at
    // kMaxSessions.
    EXPECT_FALSE(full.open("a3", false, "t").isEmpty()) << "its own oldest makes room";
    EXPECT_FALSE(full.peek(firsts[3]));
    EXPECT_TRUE(full.peek(firsts[4]));
    EXPECT_EQ(full.count(), WebSessions::kMaxSessions);
}

TEST(SnapshotJson, CarriesStateValuesTheDesksColoursAndTheStatus) {
    BoardSnapshot s;
    s.sequence = 42;
    s.takenAt = QDateTime(QDate(2006, 4, 1), QTime(17, 35, 10));
    s.businessName = QStringLiteral("모텔");
    BoardSnapshot::Room r;
    r.slot = 7;
    r.number = QStringLiteral("101");
    r.state = RoomState::GuestOut;
    r.kind = StayKind::Overnight;
    r.doorOpen = true;
    r.stayStart = QDateTime(QDate(2006, 4, 1), QTime(15, 5));
    r.elapsedMinutes = 150;
    r.labelColor = Colors::Yellow;
    r.labelFontColor = Colors::Black;
    s.rooms.push_back(r);
    s.logTail.push_back({QStringLiteral("101호 숙박"), Colors::Red});
    s.controllerConnected = true;
    s.lastControllerReport = QDateTime(QDate(2006, 4, 1), QTime(17, 34, 59));
    s.storageWarning = QStringLiteral("저장할 수 없습니다");
    // Without a central link text the central field is null.
    EXPECT_TRUE(QJsonDocument::fromJson(snapshotJson(s)).object()["central"].isNull())
        << "no group ledger, no central link on the page";
    s.centralLink = QStringLiteral("◐ 중앙 12건 대기");
    s.centralLinkHealthy = true;

    const QJsonObject o = QJsonDocument::fromJson(snapshotJson(s)).object();
    // The sequence is sent as a string and takenAt as milliseconds since the epoch.
    EXPECT_EQ(o["sequence"].toString(), QStringLiteral("42"));
    EXPECT_EQ(qint64(o["takenAt"].toDouble()), s.takenAt.toMSecsSinceEpoch());
    const QJsonObject room = o["rooms"].toArray().at(0).toObject();
    EXPECT_EQ(room["state"].toString(), QStringLiteral("guestOut"));
    EXPECT_EQ(room["kind"].toString(), QStringLiteral("overnight"));
    // Colours become lower-case #rrggbb strings.
    EXPECT_EQ(room["back"].toString(), QStringLiteral("#ffff00"));
    EXPECT_EQ(room["fore"].toString(), QStringLiteral("#000000"));
    EXPECT_EQ(room["start"].toString(), QStringLiteral("2006-04-01 15:05"));
    EXPECT_TRUE(room["door"].toBool());
    EXPECT_EQ(o["log"].toArray().at(0).toObject()["color"].toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(o["controller"].toObject()["lastReport"].toString(),
              QStringLiteral("2006-04-01 17:34:59"));
    EXPECT_EQ(o["storageWarning"].toString(), s.storageWarning);
    EXPECT_EQ(o["central"].toObject(), (QJsonObject{{"text", s.centralLink}, {"healthy", true}}));
}
