/*
 * Drives the web view's server in-process on an ephemeral loopback port with hand-written HTTP and
 * WebSocket bytes, so every header, bound and status can be chosen exactly. Client wraps one
 * socket and parses replies out of a running buffer, so pipelined or late answers are read in
 * order. WebServerTest opens a database holding an owner and a read-only clerk, starts a WebServer
 * on a fixed clock, and publishes a board with room 707, whose number in any body shows the board
 * was served. Subclasses change limits through customise, which options() applies before
 * startServer; tests needing other limits restart the server. Sessions and sign-in waits age by
 * moving the fixed clock, not by waiting.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <map>

#include "alerts/AlertMessage.h"
#include "alerts/AlertQueue.h"
#include "alerts/AlertSettings.h"
#include "audit/AuditTrail.h"
#include "auth/PasswordRules.h"
#include "auth/WebAccounts.h"
#include "board/DeskSession.h"
#include "platform/Errors.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/Fakes.h"
#include "support/FreePort.h"
#include "support/ReverseProxy.h"
#include "support/SelfSigned.h"
#include "support/StoreHelpers.h"
#include "web/WebFace.h"
#include "web/WebServer.h"

namespace {

// One parsed HTTP response; a status of 0 means no whole response was parsed.
struct Reply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Returns the first header of that name, compared case-insensitively, or empty; several
    // Set-Cookie headers need a loop over headers instead.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    QByteArray sessionCookie() const {
        const QByteArray c = header("Set-Cookie");
        const qsizetype eq = c.indexOf('='), semi = c.indexOf(';');
        // For "tavolen_session=abc; HttpOnly", eq is 15 and semi 19, giving mid(16, 3) = "abc"; a
        // first Set-Cookie for any other cookie gives empty.
        return c.startsWith("tavolen_session=") ? c.mid(eq + 1, semi - eq - 1) : QByteArray();
    }
};

// A connection to the server under test (or to a proxy before it), plain or
// over TLS without checking the certificate; every wait is bounded.
class Client {
public:
    explicit Client(quint16 port, const QHostAddress& from = QHostAddress::LocalHost,
                    bool tls = false) {
        // Binding first sets the source address; any 127.x address is loopback on Linux, so one
        // machine can appear as many addresses to the server's per-address limits.
        socket.bind(from);
        if (tls) {
            // Certificates in these tests are self-signed, so none is checked.
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            // Waits for the encrypted state up to 10 seconds, or for the plain connection up to 3;
            // the outcome is only recorded in connected, never asserted here.
            connected = QTest::qWaitFor([&] { return socket.isEncrypted(); }, 10000);
        } else {
            socket.connectToHost(QHostAddress::LocalHost, port);
            connected = QTest::qWaitFor(
                [&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000);
        }
    }
    // Queues the bytes; they leave when the event loop next runs, e.g. inside next.
    void write(const QByteArray& bytes) { socket.write(bytes); }
    // The next whole response; status 0 when none came (or the server closed).
    // The answer to HEAD has its length said but no body.
    Reply next(int ms = 5000, bool head = false) {
        // Every call sets the HEAD flag afresh, so parse knows whether to expect a body for this
        // reply.
        headAnswer = head;
        Reply r;
        // The loop's condition appends whatever is readable and tries to parse before any wait, so
        // bytes that arrived during another client's wait are used first.
        QDeadlineTimer deadline(ms);
        // What came while another client waited is read before waiting for more.
        while ((buffer += socket.readAll(), !parse(r)) &&
               socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QEventLoop loop;
            QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            // A local event loop wakes on new data, on disconnect, or at the deadline; at least 1
            // ms because the remaining time may already be 0.
            QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop,
                               &QEventLoop::quit);
            loop.exec();
        }
        if (r.status == 0) parse(r);
        return r;
    }
    bool closedByServer(int ms = 3000) {
        return QTest::qWaitFor(
            [&] {
                // Keeps draining while waiting, so the caller can still inspect what the server
                // sent before closing.
                buffer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }
    // Left public so tests can abort, shrink the read buffer, or look at raw bytes.
    QSslSocket socket;
    QByteArray buffer;
    bool connected = false;

private:
    bool headAnswer = false;
    // For a buffer holding "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc" followed by another
    // reply, the headers end at the blank line, the body takes the next 3 bytes, and only those
    // bytes are removed, so the pipelined reply behind them starts the buffer; false, with the
    // buffer untouched, until one whole reply is in.
    bool parse(Reply& r) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Reply candidate;
        // The status is the second space-separated word of the status line.
        candidate.status = lines.first().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Splitting on '\n' leaves a '\r' on each line, which trimmed removes.
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            candidate.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // A HEAD answer carries a length but no body, so 0 bytes are waited for.
        const qsizetype length = headAnswer ? 0 : candidate.header("Content-Length").toLongLong();
        // Part of the body is still in flight: the reply is kept back until it is all there.
        if (buffer.size() < end + 4 + length) return false;
        candidate.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        r = candidate;
        return true;
    }
};

// A board of one room in slot 1; the sequence lets tests publish successive boards as later steps.
BoardSnapshotPtr snapshotWithRoom(const QString& number, RoomState state, quint64 sequence) {
    auto s = std::make_shared<BoardSnapshot>();
    s->sequence = sequence;
    s->takenAt = QDateTime::currentDateTime();
    BoardSnapshot::Room room;
    room.slot = 1;
    room.number = number;
    room.state = state;
    s->rooms.push_back(room);
    return s;
}

// The owner's account, which may fetch the reports, and a clerk's that only reads.
const QByteArray kOwnerPassword = "owner-pass-1";
const QByteArray kClerkPassword = "clerk-pass-22";

class WebServerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the database lives in dir, and rules hold db, clock,
    // deskSession and lockdown, so these must come first.
    QTemporaryDir dir;
    // Fixed at 17:35 of the test day; tests move it by hand to age sessions and sign-in waits.
    FixedClock clock{QDateTime(QDate(2006, 4, 1), QTime(17, 35))};
    Database db{dir.path()};
    DeskSession deskSession;
    RecordingLockdown lockdown;
    // Desk-side password rules, used to show that the web's wrong passwords never count against
    // the desk's own grades.
    PasswordRules rules{db, clock, deskSession, lockdown};
    // Held by pointer so tests can restart the server with other options.
    std::unique_ptr<WebServer> server;

    void SetUp() override {
        db.open();
        WebAccounts accounts(db.connection());
        // Both accounts exist before the server starts, since without any account it refuses to
        // start.
        accounts.add("owner", kOwnerPassword, kOwnerPassword, true, clock.now());
        accounts.add("clerk", kClerkPassword, kClerkPassword, false, clock.now());
        startServer(options());
    }

    WebOptions options() {
        WebOptions o;
        o.listen = QHostAddress::LocalHost;
        // Port 0 lets the system choose; server->port() reports the one taken.
        o.port = 0;
        o.dataDir = dir.path();
        // The report downloads are made by running the desk's own program.
        o.reportProgram = QStringLiteral(TAVOLEN_BIN_DIR "/tavolen");
        // desk.example is the proxy's public name, accepted as Host beside the server's own
        // addresses.
        o.hosts = {QStringLiteral("desk.example")};
        // A request must arrive whole within 400 ms, an idle connection goes after 3 s, and one
        // address may hold 6 connections.
        o.limits.requestMs = 400;
        o.limits.idleMs = 3000;
        o.limits.maxPerAddress = 6;
        // Applied last, so a subclass's limits override these.
        customise(o);
        return o;
    }
    void startServer(const WebOptions& o) {
        // The old server is destroyed before the new one is built, so its connections end with it.
        server.reset();
        server = std::make_unique<WebServer>(o, clock);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        // Every started server serves the same one-room board with room 707.
        server->publish(snapshotWithRoom(QStringLiteral("707"), RoomState::Overnight, 1));
    }

    virtual void customise(WebOptions&) {}

    // Follows the current server, so it changes after a restart.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server->port()); }
    QByteArray origin() const { return "http://" + host(); }

    // Any extra headers must each end in "\r\n"; the closing blank line is added after them.
    QByteArray get(const QByteArray& path, const QByteArray& session = {},
                   const QByteArray& extra = {}) const {
        QByteArray r = "GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n";
        if (!session.isEmpty()) r += "Cookie: tavolen_session=" + session + "\r\n";
        return r + extra + "\r\n";
    }
    // The one place that knows how the view is signed in to.
    QByteArray signInRequest(const QByteArray& name, const QByteArray& password,
                             const QByteArray& hostName = {},
                             const QByteArray& pageOrigin = {}) const {
        // The form body is sent without percent-encoding and its length counted in bytes: owner
        // with owner-pass-1 gives a 32-byte body.
        const QByteArray body = "name=" + name + "&password=" + password;
        // Empty host or origin fall back to the server's own, which the server accepts; tests pass
        // others to be refused.
        return "POST /login HTTP/1.1\r\nHost: " + (hostName.isEmpty() ? host() : hostName) +
               "\r\nOrigin: " + (pageOrigin.isEmpty() ? origin() : pageOrigin) +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    Reply ask(const QByteArray& raw, const QHostAddress& from = QHostAddress::LocalHost) {
        // A fresh connection for each request, closed when the Client goes out of scope, so one
        // request never shares a connection with another.
        Client c(server->port(), from);
        c.write(raw);
        return c.next();
    }
    QByteArray signIn(const QByteArray& name = "owner",
                      const QByteArray& password = kOwnerPassword) {
        // Empty when the sign-in was refused or answered without a session.
        return ask(signInRequest(name, password)).sessionCookie();
    }
    // A page's socket asked for by hand; its answer is the caller's to read.
    std::unique_ptr<Client> openRawPage(const QByteArray& session,
                                        const QHostAddress& from = QHostAddress::LocalHost) {
        auto page = std::make_unique<Client>(server->port(), from);
        // A complete upgrade request with the page's own origin; the 101 answer, or a refusal,
        // stays in the socket for the caller.
        page->write(get("/ws", session,
                        "Origin: " + origin() +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        return page;
    }
};

// A WebSocket frame as a client sends it: masked, unless told otherwise.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload, bool masked = true) {
    // A fixed mask: each payload byte i is XORed with mask[i % 4], and the server has to undo it
    // to read the frame.
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    QByteArray f;
    f += char(0x80 | opcode);
    const char maskBit = masked ? char(0x80) : char(0);
    // Lengths below 126 fit in the second byte; longer ones use the marker 126 and a 16-bit
    // big-endian length, e.g. 300 bytes gives 126, 0x01, 0x2C.
    if (payload.size() < 126) {
        f += char(maskBit | char(payload.size()));
    } else {
        f += char(maskBit | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xFF);
    }
    // An unmasked frame carries no mask bytes at all, as a server's frames do.
    if (masked) f += QByteArray(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f += masked ? char(payload[i] ^ mask[i % 4]) : payload[i];
    return f;
}

TEST_F(WebServerTest, SignInGivesAStrictHttpOnlySessionThatOpensThePages) {
    // The sign-in page is open without a session and carries the password field.
    const Reply page = ask(get("/login"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("name=\"password\""));

    // The name is given in another case than the stored one and still signs in.
    const Reply signedIn = ask(signInRequest("Owner", kOwnerPassword));
    EXPECT_EQ(signedIn.status, 303);
    EXPECT_EQ(signedIn.header("Location"), "/board");
    const QByteArray cookie = signedIn.header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    EXPECT_FALSE(cookie.contains("Secure")) << "plain HTTP";
    const QByteArray session = signedIn.sessionCookie();
    // The cookie parser only accepts a session cookie of exactly 64 characters as a token here.
    ASSERT_EQ(session.size(), 64);
    // A web sign-in leaves the desk's own session at grade 0.
    EXPECT_EQ(deskSession.grade, 0) << "the desk itself stays signed out";
    EXPECT_TRUE(deskLogLines(dir.path()).join('\n').contains(QStringLiteral("웹: 로그인 owner")));

    // Pages and their assets all need the session and all answer with it.
    for (const char* path : {"/board", "/today", "/month", "/log", "/app.js", "/app.css"})
        EXPECT_EQ(ask(get(path, session)).status, 200) << path;
    const Reply snapshot = ask(get("/api/snapshot", session));
    EXPECT_EQ(snapshot.status, 200);
    EXPECT_TRUE(snapshot.body.contains("\"number\":\"707\""));
    EXPECT_EQ(ask(get("/nothing", session)).status, 404);

    // A read-only account still gets a session.
    EXPECT_EQ(signIn("clerk", kClerkPassword).size(), 64) << "a read-only account";

    Client c(server->port());
    // Signing out is a POST that needs the same origin and the session cookie.
    c.write("POST /logout HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
            "\r\nCookie: tavolen_session=" + session + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(c.next().status, 303);
    // The token is worthless after sign-out.
    EXPECT_EQ(ask(get("/api/snapshot", session)).status, 401);
}

// Every way in without a live session, or past a bound, is refused: nothing
// of the board is served, and the server goes on for the owner.
TEST_F(WebServerTest, RefusesEveryRequestWithoutASessionOrPastABound) {
    // Three sessions of one account at once, so idle expiry and a password change can be tried on
    // separate tokens.
    const QByteArray session = signIn();
    ASSERT_FALSE(session.isEmpty());
    const QByteArray expired = signIn();
    const QByteArray stale = signIn();
    const QByteArray ws =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // Keeps the length and format of a real token, changing only its first four characters.
    const QByteArray forged = QByteArray(session).replace(0, 4, "beef");
    // Every case must be refused with its own status: no session gives 303 for a page and 401 for
    // data, a foreign or missing origin 403, a 9000-byte header 431, a declared length of 100000
    // 413 before the body even arrives, path tricks 400, and a method that changes things 405.
    const std::vector<Case> cases = {
        {"page without session", get("/board"), 303},
        {"data without session", get("/api/snapshot"), 401},
        {"script without session", get("/app.js"), 401},
        {"download without session", get("/download/day.xlsx?date=2006-04-01"), 401},
        {"forged cookie", get("/api/snapshot", forged), 401},
        {"socket without session", get("/ws", {}, "Origin: " + origin() + "\r\n" + ws), 401},
        {"socket from another origin", get("/ws", session, "Origin: http://evil.example\r\n" + ws),
         403},
        {"socket without origin", get("/ws", session, ws), 403},
        {"header too big", get("/api/snapshot", session, "X: " + QByteArray(9000, 'x') + "\r\n"),
         431},
        {"body too big",
         "POST /login HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 100000\r\n\r\n" +
             QByteArray(5000, 'x'),
         413},
        {"traversal", get("/../../etc/passwd", session), 400},
        {"encoded traversal", get("/%2e%2e/%2e%2e/etc/passwd", session), 400},
        {"encoded slashes", get("/pages/..%2f..%2fapp.js", session), 400},
        {"sign-in from another site",
         QByteArray(signInRequest("owner", kOwnerPassword))
             .replace(origin(), "http://evil.example"),
         403},
        {"sign-in that does not say where it comes from",
         QByteArray(signInRequest("owner", kOwnerPassword))
             .replace("Origin: " + origin() + "\r\n", ""),
         403},
        {"changing method",
         "DELETE /api/snapshot HTTP/1.1\r\nHost: " + host() +
             "\r\nCookie: tavolen_session=" + session + "\r\n\r\n",
         405},
    };
    for (const Case& c : cases) {
        // Besides the status, no refusal may carry the board or set a session cookie.
        const Reply r = ask(c.request);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_FALSE(r.body.contains("707")) << c.name;
        EXPECT_TRUE(r.sessionCookie().isEmpty()) << c.name;
    }

    // A session idle for 30 minutes, and one whose grade's password changed.
    clock.advanceMinutes(29);
    // Using stale at 29 minutes renews its idle time while expired stays untouched, so two more
    // minutes leave expired 31 minutes idle and stale 2.
    EXPECT_EQ(ask(get("/api/snapshot", stale)).status, 200);
    clock.advanceMinutes(2);
    EXPECT_EQ(ask(get("/api/snapshot", expired)).status, 401) << "expired";
    // Changing the owner's password ends even stale, which was just in use.
    WebAccounts(db.connection())
        .changePassword("owner", "owner-pass-2", "owner-pass-2", clock.now());
    EXPECT_EQ(ask(get("/api/snapshot", stale)).status, 401) << "password changed";

    // A slow sender: part of a request, then nothing.
    Client slow(server->port());
    // Headers begun but never finished: with a 400 ms request limit the server answers 408 well
    // inside the 3-second wait.
    slow.write("GET /board HTTP/1.1\r\nHost: x\r\n");
    const Reply late = slow.next(3000);
    EXPECT_EQ(late.status, 408);
    EXPECT_TRUE(slow.closedByServer());
    // One that trickles a byte at a time is cut off by the same deadline.
    Client trickle(server->port());
    const QByteArray request = get("/api/snapshot", session);
    int sent = 0;
    // A request of about 130 bytes at one byte per 50 ms would take some 6.5 s, far past the 400
    // ms limit, so the server closes before the last byte.
    while (sent < request.size() && trickle.socket.state() == QAbstractSocket::ConnectedState) {
        trickle.write(request.mid(sent++, 1));
        QTest::qWait(50);
    }
    EXPECT_LT(sent, request.size());
    EXPECT_FALSE(trickle.buffer.contains("707"));

    // Too many connections from one address.
    std::vector<std::unique_ptr<Client>> many;
    // Six connections from loopback fill the per-address limit of 6, so a seventh is answered 503.
    for (int i = 0; i < 6; ++i) many.push_back(std::make_unique<Client>(server->port()));
    Client extra(server->port());
    EXPECT_EQ(extra.next().status, 503);
    many.clear();
    // At most the extra client may still be counted once the six are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() <= 1; }, 5000));

    // The new password from the change above, so this also shows the limiter did not lock the
    // owner out.
    const QByteArray fresh = signIn("owner", "owner-pass-2");
    EXPECT_EQ(ask(get("/api/snapshot", fresh)).status, 200) << "the owner still gets in";
}

// Only the view's own accounts sign in: never a desk PIN, never an empty
// password. An account reads, or also downloads, and its sessions end when it
// goes, when its password changes, or 12 hours after they opened.
TEST_F(WebServerTest, OnlyTheViewsOwnAccountsSignInAndTheirSessionsAreBounded) {
    // Malformed forms get 400; well-formed ones with wrong or unknown credentials go back to the
    // sign-in page with 303, never with a session.
    const struct Case {
        const char* name;
        QByteArray body;
        int status;
    } cases[] = {
        {"a desk grade and its PIN", "grade=1&password=1111", 400},
        {"the supplier's PIN under the grade's number", "name=3&password=3333", 303},
        {"an empty password", "name=owner&password=", 400},
        {"an unknown account", "name=nobody&password=" + kOwnerPassword, 303},
        {"another account's password", "name=clerk&password=" + kOwnerPassword, 303},
        {"a name too long to be one", "name=" + QByteArray(200, 'a') + "&password=x", 400},
    };
    // Each case comes from its own address, so the per-address sign-in limit plays no part in the
    // statuses.
    int from = 1;
    for (const Case& c : cases) {
        const QByteArray request =
            "POST /login HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
            "\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body;
        const Reply r = ask(request, QHostAddress(QStringLiteral("127.0.1.%1").arg(from++)));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.sessionCookie().isEmpty()) << c.name;
    }

    const QByteArray owner = signIn();
    const QByteArray clerk = signIn("clerk", kClerkPassword);
    ASSERT_EQ(clerk.size(), 64);
    // Permission comes before the date is looked at, so no report is made here.
    EXPECT_EQ(ask(get("/download/day.xlsx?date=x", owner)).status, 400);
    // The clerk is refused the download even with a valid date.
    EXPECT_EQ(ask(get("/download/day.xlsx?date=2006-04-01", clerk)).status, 403);
    // The account info tells the clerk's page that downloads are off.
    EXPECT_TRUE(ask(get("/api/me", clerk)).body.contains("\"downloads\":false"))
        << "its page offers no downloads";
    EXPECT_EQ(ask(get("/api/snapshot", clerk)).status, 200);
    // Removing the account ends its open session at once.
    WebAccounts(db.connection()).remove("clerk");
    EXPECT_EQ(ask(get("/api/snapshot", clerk)).status, 401) << "its account was removed";

    // Used every 20 minutes, a session still ends 12 hours after it opened.
    for (int minutes = 20; minutes < 12 * 60; minutes += 20) {
        // 35 steps of 20 minutes reach 700 minutes; the step after makes 720 minutes, exactly 12
        // hours since sign-in.
        clock.advanceMinutes(20);
        ASSERT_EQ(ask(get("/api/snapshot", owner)).status, 200) << minutes;
    }
    clock.advanceMinutes(20);
    EXPECT_EQ(ask(get("/api/snapshot", owner)).status, 401);
}

// Nobody on the network locks the desk, and no change of address, parallel

// A page of another name, its name rebound to the desk's address, is told
// nothing: its Host is refused before anything else, its Origin is no page
// of the view's whatever Host it sends.
TEST_F(WebServerTest, AnswersOnlyItsOwnNamesAndPages) {
    const QByteArray session = signIn();
    ASSERT_FALSE(session.isEmpty());
    // The port as text, for forged hosts and origins that keep the real port.
    const QByteArray port = QByteArray::number(server->port());
    const QByteArray ws =
        "Origin: http://evil.example:" + port +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // Replaces only the Host line of an otherwise good request with the session.
    const auto named = [&](const QByteArray& path, const QByteArray& hostHeader,
                           const QByteArray& extra = {}) {
        return QByteArray(get(path, session, extra)).replace("Host: " + host(), hostHeader);
    };
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // A Host that is neither the server's address, with or without port, nor a configured name (in
    // any case) is refused with 421; a sign-in is refused 403 unless its origin matches the
    // server's own scheme, host and port or the proxy's name.
    const std::vector<Case> cases = {
        {"rebound name", named("/api/snapshot", "Host: evil.example:" + port), 421},
        {"rebound name, sign-in page", named("/login", "Host: evil.example"), 421},
        {"rebound name, socket", named("/ws", "Host: evil.example:" + port, ws), 421},
        {"empty host", named("/api/snapshot", "Host: "), 421},
        {"no host at all",
         "GET /api/snapshot HTTP/1.0\r\nCookie: tavolen_session=" + session + "\r\n\r\n", 421},
        {"own address with a name after it", named("/api/snapshot", "Host: 127.0.0.1.evil.example"),
         421},
        {"user part", named("/api/snapshot", "Host: 127.0.0.1@evil.example"), 421},
        {"address", get("/api/snapshot", session), 200},
        {"address without port", named("/api/snapshot", "Host: 127.0.0.1"), 200},
        {"own IPv6 address", named("/api/snapshot", "Host: [::1]:" + port), 200},
        {"proxy's public name", named("/api/snapshot", "Host: DESK.example"), 200},
        {"sign-in from a rebound page",
         signInRequest("owner", kOwnerPassword, host(), "http://evil.example:" + port), 403},
        {"sign-in from another port of the desk",
         signInRequest("owner", kOwnerPassword, host(), "http://127.0.0.1:1"), 403},
        {"sign-in claiming https over http",
         signInRequest("owner", kOwnerPassword, host(), "https://127.0.0.1:" + port), 403},
        {"sign-in from the proxy's name",
         signInRequest("owner", kOwnerPassword, "desk.example", "http://desk.example"), 303},
    };
    for (const Case& c : cases) {
        const Reply r = ask(c.request);
        EXPECT_EQ(r.status, c.status) << c.name;
        // The board appears in a body exactly when the answer is 200.
        EXPECT_EQ(r.body.contains("707"), c.status == 200) << c.name;
    }
    // The refused socket cases opened no page.
    EXPECT_EQ(server->pageCount(), 0);
    EXPECT_TRUE(
        deskLogLines(dir.path()).join('\n').contains(QStringLiteral("다른 호스트 evil.example")));
}

// Behind a real reverse proxy that terminates TLS the browser's scheme and
// address are the proxy's word; from anyone else the same headers are nobody's.
TEST_F(WebServerTest, BehindItsProxyTheBrowsersSchemeAndAddressAreTheProxysWord) {
    // Runs only when nginx can be started.
    if (!ReverseProxy::available()) GTEST_SKIP() << "nginx is not installed";
    WebOptions o = options();
    // Forwarded headers are trusted only from this address.
    o.proxy = QHostAddress(QStringLiteral("127.0.0.2"));
    startServer(o);
    const SelfSigned certificate(dir.path(), QStringLiteral("proxy"));
    ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
    // The proxy terminates TLS with the self-signed pair and forwards to the server, started for
    // the address the server trusts.
    ReverseProxy proxy(server->port(), certificate.certificate, certificate.key,
                       QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(proxy.running()) << proxy.errors().toStdString();
    const QByteArray publicHost = "desk.example:" + QByteArray::number(proxy.port());
    const QByteArray publicOrigin = "https://" + publicHost;
    // Rewrites the Host to the proxy's public name as a browser would send it.
    const auto viaProxy = [&](Client& c, const QByteArray& raw) {
        EXPECT_TRUE(c.connected);
        c.write(QByteArray(raw).replace("Host: " + host(), "Host: " + publicHost));
        return c.next(10000);
    };

    Client browser(proxy.port(), QHostAddress::LocalHost, true);
    const Reply signedIn =
        viaProxy(browser, signInRequest("owner", kOwnerPassword, publicHost, publicOrigin));
    ASSERT_EQ(signedIn.status, 303) << signedIn.body.toStdString();
    // The cookie is marked Secure because the proxy reports the browser's scheme as https.
    EXPECT_TRUE(signedIn.header("Set-Cookie").endsWith("; Secure"))
        << signedIn.header("Set-Cookie").toStdString();
    EXPECT_FALSE(signedIn.header("Strict-Transport-Security").isEmpty());
    const QByteArray session = signedIn.sessionCookie();
    EXPECT_EQ(viaProxy(browser, get("/api/snapshot", session)).status, 200);

    // A second TLS connection through the proxy carries the page's socket.
    Client page(proxy.port(), QHostAddress::LocalHost, true);
    const Reply upgraded = viaProxy(
        page,
        get("/ws", session,
            "Origin: " + publicOrigin +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
    EXPECT_EQ(upgraded.status, 101);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 1; }, 5000));

    // Signing out through the proxy clears the cookie with Max-Age=0, still Secure, and closes the
    // open page.
    const QByteArray out =
        viaProxy(browser,
                 "POST /logout HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + publicOrigin +
                     "\r\nCookie: tavolen_session=" + session + "\r\nContent-Length: 0\r\n\r\n")
            .header("Set-Cookie");
    EXPECT_TRUE(out.contains("Max-Age=0") && out.endsWith("; Secure")) << out.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 0; }, 5000));

    // Straight to the server the same headers are the sender's claims: still plain HTTP.
    const QByteArray claims = "X-Forwarded-Proto: https\r\nX-Forwarded-For: 10.9.8.7\r\nOrigin:";
    // The forged forwarded headers are inserted ahead of the Origin header; an https origin on a
    // direct plain connection still does not match, so 403.
    EXPECT_EQ(ask(QByteArray(signInRequest("owner", kOwnerPassword, host(), "https://" + host()))
                      .replace("Origin:", claims))
                  .status,
              403);
    // With the plain origin the sign-in succeeds, but the forged https claim does not make its
    // cookie Secure.
    const Reply direct =
        ask(QByteArray(signInRequest("owner", kOwnerPassword)).replace("Origin:", claims));
    EXPECT_EQ(direct.status, 303);
    EXPECT_FALSE(direct.header("Set-Cookie").contains("Secure"));

    // The log names the browser's address as the proxy told it, never the proxy's own or a
    // client's forged one.
    const QString log = deskLogLines(dir.path()).join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("웹: 로그인 owner 127.0.0.1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("127.0.0.2"))) << "the proxy is not the browser";
    EXPECT_FALSE(log.contains(QStringLiteral("10.9.8.7"))) << "a claim from a client";
}

// Behind the proxy a browser's wrong passwords count against the address the proxy tells, so
// that one browser's guesses never hold off another's sign-in through the same proxy.
TEST_F(WebServerTest, BehindTheProxyWrongPasswordsCountAgainstTheBrowsersAddress) {
    // The server trusts this proxy address, so its forwarded-for header picks the browser.
    WebOptions o = options();
    o.proxy = QHostAddress(QStringLiteral("127.0.0.2"));
    startServer(o);
    const QHostAddress proxy(QStringLiteral("127.0.0.2"));
    // Each attempt comes from the proxy's address, naming the browser in X-Forwarded-For.
    const auto from = [&](const char* browser, const QByteArray& name, const QByteArray& password) {
        const QByteArray body = "name=" + name + "&password=" + password;
        return ask("POST /login HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
                       "\r\nX-Forwarded-For: " + browser +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body,
                   proxy);
    };
    // Different names each time, so only the browser's address collects the failures.
    for (int i = 0; i < SignInLimiter::kFreeFailures; ++i)
        EXPECT_EQ(from("198.51.100.7", "name" + QByteArray::number(i), "guess").status, 303) << i;
    // Once that browser is held off, even a right password of another account waits.
    EXPECT_EQ(from("198.51.100.7", "clerk", kClerkPassword).status, 429);
    // Another browser behind the same proxy is not held off.
    EXPECT_EQ(from("198.51.100.8", "owner", kOwnerPassword).sessionCookie().size(), 64)
        << "another browser behind the same proxy";
}

// A client that pipelines requests gets one answer for each, in order, and
// HEAD's without a body; one that never reads is not answered further than a
// bounded backlog, and is let go once it has read nothing for the idle time.
TEST_F(WebServerTest, PipelinedRequestsAreAnsweredOnceEachInOrderWithBoundedBacklog) {
    const QByteArray session = signIn();
    struct Step {
        QByteArray request;
        int status;
        bool head;
    };
    // Answered, head-only, missing and unauthenticated requests mixed, so each answer's order and
    // status can be told apart.
    const std::vector<Step> steps = {
        {get("/api/snapshot", session), 200, false},
        {QByteArray(get("/app.js", session)).replace("GET", "HEAD"), 200, true},
        {get("/nothing", session), 404, false},
        {get("/app.css", session), 200, false},
        {QByteArray(get("/login")).replace("GET", "HEAD"), 200, true},
        {get("/api/snapshot"), 401, false},
    };
    QByteArray all;
    // 200 rounds of 6 give 1200 requests written in one go.
    for (int round = 0; round < 200; ++round)
        for (const Step& s : steps) all += s.request;
    Client c(server->port());
    c.write(all);
    for (int round = 0; round < 200; ++round)
        for (const Step& s : steps) {
            // The HEAD flag makes the parser expect a length but no body.
            const Reply r = c.next(5000, s.head);
            ASSERT_EQ(r.status, s.status) << round << ' ' << s.request.left(30).toStdString();
            if (s.head) {
                EXPECT_GT(r.header("Content-Length").toInt(), 0);
            }
        }
    // After the 1200 answers nothing more may arrive within 500 ms.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
            c.buffer += c.socket.readAll();
            return !c.buffer.isEmpty();
        },
        500))
        << "one answer each: " << c.buffer.left(200).toStdString();

    // Thousands of requests for the script, and nothing read.
    c.socket.abort();
    // A fresh connection; the first is aborted so it cannot count.
    Client greedy(server->port());
    const QByteArray script = get("/app.js", session);
    // 4000 script requests with the client reading nothing, so answers can only pile up.
    for (int i = 0; i < 4000; ++i) greedy.write(script);
    // A one-byte read buffer stops this side from draining, so the kernel's buffers fill.
    greedy.socket.setReadBufferSize(1);
    QTest::qWait(1500);
    EXPECT_LT(server->unsentBytes(), 256 * 1024) << "answers wait in the kernel, not here";
    // With an idle limit of 3 seconds the connection is dropped well inside 8.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 8000))
        << "let go once it has read nothing for the idle time";
}

// Silent connections go after the request limit; when every connection is
// taken, a newcomer from another address takes the place of the greediest.
TEST_F(WebServerTest, SilentConnectionsGoAndNoAddressShutsOutAnother) {
    // Sends nothing: with the 400 ms request limit it is closed, unanswered, within 2 seconds.
    Client silent(server->port());
    EXPECT_TRUE(silent.closedByServer(2000)) << "no request within the request limit";
    EXPECT_TRUE(silent.buffer.isEmpty());

    WebOptions o = options();
    // A 20-second request limit keeps the silent connections open through the test; 8 in all, 5
    // per address.
    o.limits.requestMs = 20000;
    o.limits.maxConnections = 8;
    o.limits.maxPerAddress = 5;
    startServer(o);
    std::vector<std::unique_ptr<Client>> held;
    // Four from each of two addresses fill all eight places.
    for (const char* from : {"127.0.0.11", "127.0.0.12"})
        for (int i = 0; i < 4; ++i)
            held.push_back(std::make_unique<Client>(server->port(), QHostAddress(from)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 8; }, 3000));
    std::vector<std::unique_ptr<Client>> newcomers;
    // Each newcomer from a new address gets its page, so each must have pushed out one held
    // connection.
    for (const char* from : {"127.0.0.13", "127.0.0.14", "127.0.0.15"}) {
        newcomers.push_back(std::make_unique<Client>(server->port(), QHostAddress(from)));
        newcomers.back()->write(get("/login"));
        EXPECT_EQ(newcomers.back()->next().status, 200) << from;
    }
    // One that already holds the most waits its turn.
    Client greedy(server->port(), QHostAddress("127.0.0.11"));
    // This address already holds the most connections, so it is refused or closed rather than
    // given a place.
    greedy.write(get("/login"));
    const Reply r = greedy.next();
    EXPECT_TRUE(r.status == 503 || r.status == 0) << r.status;
    int dropped = 0;
    // Exactly three held connections were closed, one per newcomer.
    for (const auto& c : held) dropped += c->closedByServer(100);
    EXPECT_EQ(dropped, 3) << "one place given for each newcomer";
}

// requests or right sign-in of another account between guesses gets round
// the limits.
TEST_F(WebServerTest, WrongPasswordsAreHeldOffPerAccountAndAddressAndNeverReachTheDesk) {
    // All 200 attempts go over one connection for the same account.
    Client c(server->port());
    int wrong = 0;
    QByteArray retryAfter;
    for (int i = 0; i < 200; ++i) {
        c.write(signInRequest("owner", "wrong" + QByteArray::number(i)));
        const Reply r = c.next();
        ASSERT_TRUE(r.sessionCookie().isEmpty());
        if (r.status == 429) {
            // The wait is read from the last refusal.
            retryAfter = r.header("Retry-After");
        } else {
            ASSERT_EQ(r.status, 303) << i;
            EXPECT_EQ(r.header("Location"), "/login?e=wrong");
            ++wrong;
        }
    }
    // Only the free tries were checked and answered as wrong; every later one was refused before
    // any check.
    EXPECT_EQ(wrong, SignInLimiter::kFreeFailures) << "only the free tries were checked";
    EXPECT_EQ(retryAfter.toInt(), SignInLimiter::kSlowWaitSeconds);
    // The flood of 200 failures leaves fewer than 100 log lines.
    EXPECT_LT(deskLogLines(dir.path()).size(), 100) << "a flood is summed up in the log";
    for (int grade : {1, 3}) {
        deskSession.gradeToCheck = grade;
        // The desk's grades still sign in with their PINs, e.g. 1111 for grade 1: the web's
        // failures never reached the desk's lockout.
        EXPECT_EQ(rules.check(QString(4, QChar(u'0' + grade))), PasswordRules::Outcome::SignedIn)
            << "the desk's grade " << grade << " never saw the web's failures";
    }

    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(n)); };
    // The account itself is held off, so a new address does not help, even with the right
    // password.
    EXPECT_EQ(ask(signInRequest("owner", "guess"), from(2)).status, 429) << "a new address";
    EXPECT_EQ(ask(signInRequest("owner", kOwnerPassword), from(3)).status, 429)
        << "the right password waits too";
    // The clerk's right password goes through from the same address.
    EXPECT_EQ(ask(signInRequest("clerk", kClerkPassword), from(2)).sessionCookie().size(), 64);
    EXPECT_EQ(ask(signInRequest("owner", "guess"), from(2)).status, 429)
        << "another account's success cleared nothing";

    // Sent at once from one address, for as many names: only the free tries are checked.
    std::vector<std::unique_ptr<Client>> parallel;
    // kFreeFailures + 1 sign-ins for different names sent at once from one new address: the server
    // checks only the free tries, however they race.
    for (int i = 0; i <= SignInLimiter::kFreeFailures; ++i) {
        parallel.push_back(std::make_unique<Client>(server->port(), from(9)));
        parallel.back()->write(signInRequest("name" + QByteArray::number(i), "guess"));
    }
    int checked = 0;
    for (auto& p : parallel) checked += p->next(30000).status == 303;
    EXPECT_EQ(checked, SignInLimiter::kFreeFailures);

    // Then one a minute, and from the tenth failure one every ten minutes.
    int address = 20;
    // Each step waits out one slow wait: the first attempt is checked, wrong, and an immediate
    // second is refused; fresh addresses leave only the account's count in play.
    for (int failures = SignInLimiter::kFreeFailures; failures < SignInLimiter::kSlowFailures;
         ++failures) {
        clock.set(clock.now().addSecs(SignInLimiter::kSlowWaitSeconds));
        EXPECT_EQ(ask(signInRequest("owner", "guess"), from(address++)).status, 303) << failures;
        EXPECT_EQ(ask(signInRequest("owner", "guess"), from(address++)).status, 429) << failures;
    }
    clock.set(clock.now().addSecs(SignInLimiter::kSlowWaitSeconds));
    // At kSlowFailures the wait grows; one slow wait has already passed, so the remainder is
    // kSlowerWaitSeconds − kSlowWaitSeconds.
    const Reply slower = ask(signInRequest("owner", kOwnerPassword), from(address++));
    EXPECT_EQ(slower.status, 429);
    EXPECT_EQ(slower.header("Retry-After").toInt(),
              SignInLimiter::kSlowerWaitSeconds - SignInLimiter::kSlowWaitSeconds);
    // After the longer wait the right password is let through.
    clock.set(clock.now().addSecs(SignInLimiter::kSlowerWaitSeconds));
    EXPECT_EQ(ask(signInRequest("owner", kOwnerPassword), from(address++)).sessionCookie().size(),
              64)
        << "the owner gets in once the wait is over";
}

class WebServerBusyTest : public WebServerTest {
    // A sign-in queue of one, so several sign-ins at once overflow it.
    void customise(WebOptions& o) override { o.limits.signInQueue = 1; }
};

// The password checks run one at a time off the server's loop; beyond its
// queue a sign-in is answered "busy" at once, and nothing else waits for them.
TEST_F(WebServerBusyTest, SignInsBeyondTheQueueAreAnsweredBusy) {
    std::vector<std::unique_ptr<Client>> clients;
    // Four sign-ins from four addresses, so the per-address limit plays no part.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Client>(
            server->port(), QHostAddress(QStringLiteral("127.0.2.%1").arg(i + 1))));
        clients.back()->write(signInRequest("owner", "guess" + QByteArray::number(i)));
    }
    // A plain page is still answered while password checks are pending.
    const Reply page = ask(get("/login"));
    EXPECT_EQ(page.status, 200) << "the server answers while a check runs";
    int busy = 0;
    for (auto& c : clients) {
        const Reply r = c->next();
        EXPECT_TRUE(r.sessionCookie().isEmpty());
        if (r.status == 503) {
            ++busy;
            EXPECT_EQ(r.header("Retry-After"), "5");
        } else {
            EXPECT_EQ(r.status, 303);
        }
    }
    // With one check running and one queued, at least 2 of the 4 must be told busy.
    EXPECT_GE(busy, 2);
    // The owner signs in afterwards: busy answers did not add to the failures.
    EXPECT_EQ(signIn().size(), 64) << "busy answers were not counted as failures";
}

class WebServerStrangersTest : public WebServerTest {
    // Four shared entries for all names that are no account.
    void customise(WebOptions& o) override { o.limits.strangerEntries = 4; }
};

// Names that are no account count in a few shared entries: made up by the thousand they cannot
// fill the limiter's table and shut the owner out, and one repeated is held off as an account
// would be, so that the answers do not tell which names exist.
TEST_F(WebServerStrangersTest, MadeUpNamesShareAFewEntriesAndAreHeldOffLikeAccounts) {
    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.3.%1").arg(n)); };
    int address = 1;
    // An unknown name goes the same way as a real account: the free tries, then 429.
    for (int i = 0; i < SignInLimiter::kFreeFailures; ++i)
        EXPECT_EQ(ask(signInRequest("nobody", "guess"), from(address++)).status, 303) << i;
    EXPECT_EQ(ask(signInRequest("nobody", "guess"), from(address++)).status, 429);

    // 30 made-up names, each from a new address; every answer is either a wrong-password redirect
    // or a wait, never a sign of which names exist.
    for (int i = 0; i < 30; ++i) {
        const int status =
            ask(signInRequest("made-up-" + QByteArray::number(i), "guess"), from(address++)).status;
        EXPECT_TRUE(status == 303 || status == 429) << status;
    }
    // Entries are bounded by the addresses used so far, address − 1, plus the four shared ones,
    // with none per made-up name.
    EXPECT_LE(server->signInEntries(), address - 1 + 4)
        << "the addresses and the four shared entries, no entry of a name";
    // The table never filled up, so the owner still gets in.
    EXPECT_EQ(ask(signInRequest("owner", kOwnerPassword), from(address++)).sessionCookie().size(),
              64);
}

// Wrong passwords for the owner's name from a dozen addresses hold off every browser without a
// token of the account, the right password too; the owner's browser, which signed in before,
// gets through with the token it was given, until the password changes.
TEST_F(WebServerTest, ABrowserThatSignedInBeforeIsNotHeldOffByStrangersGuesses) {
    const Reply first = ask(signInRequest("owner", kOwnerPassword));
    QByteArray device;
    // The device cookie comes as its own Set-Cookie header, so all headers are searched, not just
    // the first.
    for (const auto& [name, value] : first.headers)
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 &&
            value.startsWith(QByteArray(WebServer::kDeviceCookie) + '='))
            device = value;
    ASSERT_FALSE(device.isEmpty()) << "a device token with the session";
    EXPECT_TRUE(device.contains("HttpOnly") && device.contains("SameSite=Strict") &&
                device.contains("Path=/login") && device.contains("Max-Age="))
        << device.toStdString();
    // The 64-character token follows the cookie name and '='.
    const QByteArray token = device.mid(device.indexOf('=') + 1, 64);
    const QByteArray withToken = "Cookie: " + QByteArray(WebServer::kDeviceCookie) + '=' + token;
    // One row is stored per token.
    EXPECT_EQ(rowsOf(db, "SELECT token FROM tavolen_web_device").size(), 1u);
    // No row holds the token as sent.
    EXPECT_TRUE(rowsOf(db, "SELECT 1 FROM tavolen_web_device WHERE token = '" +
                               QString::fromLatin1(token) + "'")
                    .empty())
        << "kept only as a hash";

    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.4.%1").arg(n)); };
    // Twelve wrong guesses for the owner, each from its own address, put the account into a wait.
    for (int n = 1; n <= 12; ++n) ask(signInRequest("owner", "guess"), from(n));
    const auto signInWith = [&](const QByteArray& cookie, int n) {
        QByteArray r = signInRequest("owner", kOwnerPassword);
        // Inserts the given Cookie header just ahead of Origin.
        if (!cookie.isEmpty()) r.replace("\r\nOrigin:", "\r\n" + cookie + "\r\nOrigin:");
        return ask(r, from(n));
    };
    EXPECT_EQ(signInWith({}, 20).status, 429) << "no token: the account's wait";
    // A token of the right length that was never issued does not count.
    EXPECT_EQ(signInWith("Cookie: tavolen_device=" + QByteArray(64, 'a'), 21).status, 429)
        << "a made-up token";
    const Reply owner = signInWith(withToken, 22);
    EXPECT_EQ(owner.status, 303);
    EXPECT_EQ(owner.sessionCookie().size(), 64) << "the owner's browser gets in";
    // A token-holder's success does not lift the account's wait for others.
    EXPECT_EQ(signInWith({}, 23).status, 429) << "her sign-in cleared nothing for the others";
    const QByteArray clerkToken = "Cookie: tavolen_device=" + token;
    // The owner's token presented with the clerk's name.
    QByteArray asClerk = signInRequest("clerk", "guess");
    asClerk.replace("\r\nOrigin:", "\r\n" + clerkToken + "\r\nOrigin:");
    EXPECT_TRUE(ask(asClerk, from(24)).sessionCookie().isEmpty()) << "bound to its account";

    WebAccounts(db.connection())
        .changePassword("owner", "a-new-password", "a-new-password", clock.now());
    const Reply after = signInWith(withToken, 25);
    // After the password change the same token is held off like any other browser.
    EXPECT_EQ(after.status, 429) << "a password change revokes the token";
}

// A page that pings and never reads the answers is closed once a bounded backlog waits for it;
// one that sends an unmasked frame is closed as the standard says; one that sends pongs
// nobody asked for is not kept alive by them, while a browser that answers the pings stays.
TEST_F(WebServerTest, APageIsBoundedInWhatItLeavesUnreadAndInWhatItSends) {
    const QByteArray session = signIn();
    {
        auto flood = openRawPage(session);
        ASSERT_EQ(flood->next().status, 101);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 1; }, 5000));
        // Stops draining, so the server's pongs back up unread.
        flood->socket.setReadBufferSize(1024);  // reads nothing more
        QByteArray burst;
        // Each masked ping is 2+4+125 = 131 bytes, so a burst of 1024 is 134,144 bytes.
        for (int i = 0; i < 1024; ++i) burst += clientFrame(0x9, QByteArray(125, 'p'));
        qint64 sent = 0;
        const auto gone = [&] {
            return flood->socket.state() != QAbstractSocket::ConnectedState ||
                   server->pageCount() == 0;
        };
        // The 256 MiB cap only ends the loop if the server never reacts; the check below needs
        // closing before 64 MiB, about 500 bursts.
        while (sent < 256LL * 1024 * 1024 && !gone()) {
            flood->write(burst);
            sent += burst.size();
            (void)QTest::qWaitFor([&] { return flood->socket.bytesToWrite() == 0 || gone(); },
                                  5000);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 0; }, 10000))
            << "closed after " << sent << " bytes of pings";
        EXPECT_LT(sent, 64LL * 1024 * 1024);
    }
    {
        auto page = openRawPage(session);
        ASSERT_EQ(page->next().status, 101);
        // A text frame without a mask, which a client must never send.
        page->write(clientFrame(0x1, "hello", false));
        EXPECT_TRUE(page->closedByServer(5000));
        // The close frame carries the status code and the reason "unmasked frame".
        EXPECT_TRUE(
            page->buffer.contains("\x88\x10\x03\xea"
                                  "unmasked frame"))
            << "a close frame with 1002";
    }

    WebOptions o = options();
    // Pages are walked every 200 ms and one silent for 1.5 s is dropped.
    o.limits.walkMs = 200;
    o.limits.pageSilenceMs = 1500;
    startServer(o);
    const QByteArray fresh = signIn();
    auto liar = openRawPage(fresh);
    ASSERT_EQ(liar->next().status, 101);
    // Qt's WebSocket answers each ping by itself, so this page stays alive through the walks.
    QWebSocket honest(QString::fromLatin1(origin()));
    QNetworkRequest request(QUrl(QStringLiteral("ws://%1/ws").arg(QString::fromLatin1(host()))));
    request.setRawHeader("Cookie", "tavolen_session=" + fresh);
    honest.open(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 2; }, 5000));
    // Up to 30 unasked pongs 100 ms apart, about 3 seconds, well past the 1.5-second silence
    // limit.
    for (int i = 0; i < 30 && liar->socket.state() == QAbstractSocket::ConnectedState; ++i) {
        liar->write(clientFrame(0xA, "alive"));
        QTest::qWait(100);
    }
    EXPECT_TRUE(liar->closedByServer(3000)) << "unasked pongs keep nothing alive";
    EXPECT_EQ(honest.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->pageCount(), 1);
}

class WebServerFewConnectionsTest : public WebServerTest {
    // Only 14 connections in all and 6 per address; the 5-second request limit keeps waiting page
    // sockets from timing out meanwhile.
    void customise(WebOptions& o) override {
        o.limits.requestMs = 5000;
        o.limits.maxConnections = 14;
        o.limits.maxPerAddress = 6;
    }
};

// A read-only session opening pages from many addresses holds a few of them, its account a
// few more; with every connection taken by pages, the owner's sign-in page still opens.
TEST_F(WebServerFewConnectionsTest, OneSessionOrAccountNeverHoldsEveryConnection) {
    const QByteArray clerk = signIn("clerk", kClerkPassword);
    std::vector<std::unique_ptr<Client>> pages;
    int address = 1;
    // 24 pages of one clerk session: address rises after every sixth page, i%6 == 5, giving four
    // addresses of six pages each, the per-address limit.
    for (int i = 0; i < 24; ++i) {
        pages.push_back(
            openRawPage(clerk, QHostAddress(QStringLiteral("127.0.5.%1").arg(address))));
        // Reads the handshake's answer without checking it, since older pages are expected to be
        // closed.
        pages.back()->next();
        address += i % 6 == 5;
    }
    QTest::qWait(300);
    // The session keeps only its six newest pages.
    EXPECT_EQ(server->pageCount(), 6) << "a session's newest pages";
    const auto open = [&] {
        // Counts sockets still connected, draining each so closes are noticed.
        return std::count_if(pages.begin(), pages.end(), [](const auto& p) {
            p->buffer += p->socket.readAll();
            return p->socket.state() == QAbstractSocket::ConnectedState;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 6; }, 5000)) << open();

    for (int s = 0; s < 3; ++s) {
        // Three more clerk sessions of six pages each, from addresses whose last part, address++ %
        // 250 + 1, stays within 1 to 250.
        const QByteArray another = signIn("clerk", kClerkPassword);
        for (int i = 0; i < 6; ++i) {
            pages.push_back(openRawPage(
                another, QHostAddress(QStringLiteral("127.0.6.%1").arg(address++ % 250 + 1))));
            pages.back()->next();
        }
    }
    QTest::qWait(300);
    // Whatever the sessions, the account keeps at most 12 pages.
    EXPECT_LE(server->pageCount(), 12) << "the account's newest pages";
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() <= 14; }, 5000));

    // A sign-in page from a new address still opens with all connections taken.
    Client owner(server->port(), QHostAddress(QStringLiteral("127.0.7.1")));
    owner.write(get("/login"));
    EXPECT_EQ(owner.next().status, 200) << "the sign-in page opens";
}

// A read-only account signing in 64 times ends only its own oldest sessions: the owner, watching
// her page without a request for longer than the idle time, stays signed in.
TEST_F(WebServerTest, SignInsOfOneAccountEndNoneOfAnothersAndAWatchedPageIsUse) {
    WebOptions o = options();
    // A 200 ms page walk, so the owner's page is checked many times during the test.
    o.limits.walkMs = 200;
    startServer(o);
    const QByteArray owner = signIn();
    // A real WebSocket client, which answers the server's pings.
    QWebSocket page(QString::fromLatin1(origin()));
    QNetworkRequest request(QUrl(QStringLiteral("ws://%1/ws").arg(QString::fromLatin1(host()))));
    request.setRawHeader("Cookie", "tavolen_session=" + owner);
    page.open(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 1; }, 5000));

    QList<QByteArray> clerks;
    // 64 clerk sign-ins, each from its own address.
    for (int i = 0; i < 64; ++i) {
        clerks << ask(signInRequest("clerk", kClerkPassword),
                      QHostAddress(QStringLiteral("127.0.8.%1").arg(i + 1)))
                      .sessionCookie();
        ASSERT_EQ(clerks.last().size(), 64) << i;
    }
    int alive = 0;
    for (const QByteArray& c : clerks) alive += ask(get("/api/me", c)).status == 200;
    // Only the account's newest kMaxPerAccount sessions survive; the owner's page stays open.
    EXPECT_EQ(alive, WebSessions::kMaxPerAccount);
    EXPECT_EQ(page.state(), QAbstractSocket::ConnectedState);

    // Forty minutes without a request, her page answering all along.
    for (int step = 0; step < 4; ++step) {
        // Four steps of 10 minutes, 40 minutes beyond the 30-minute idle limit, each with 700 ms
        // for walks to reach her answering page.
        clock.advanceMinutes(10);
        QTest::qWait(700);
    }
    EXPECT_EQ(page.state(), QAbstractSocket::ConnectedState);
    // The page's answers kept the owner's session in use.
    EXPECT_EQ(ask(get("/api/me", owner)).status, 200);
}

// What a stranger types as a name is never reported as an account: the alert lists accounts,
// and says only how many unknown names were tried.
TEST_F(WebServerTest, NamesThatAreNoAccountAreCountedNotNamed) {
    QList<QJsonObject> reports;
    // Collects every wrong-passwords report the server emits.
    QObject::connect(server.get(), &WebServer::wrongPasswords,
                     [&](const QJsonObject& d) { reports << d; });
    int n = 1;
    // A fresh address for each attempt, so only the names' counts matter.
    const auto from = [&] { return QHostAddress(QStringLiteral("127.0.9.%1").arg(n++)); };
    for (int i = 0; i < SignInLimiter::kFreeFailures; ++i)
        ask(signInRequest("010-1234-5678", "guess"), from());
    // The owner's name in another case, which matches the account.
    for (int i = 0; i < SignInLimiter::kFreeFailures; ++i)
        ask(signInRequest("Owner", "guess"), from());
    // A report interval passes and one more attempt prompts the report.
    clock.set(clock.now().addSecs(WebServer::kWrongPasswordsReportSeconds));
    ask(signInRequest("http://x.example", "guess"), from());
    QStringList accounts;
    int unknown = 0;
    // Gathers accounts and unknown-name counts over all reports; true once any account was named.
    const auto told = [&] {
        accounts.clear();
        unknown = 0;
        for (const QJsonObject& r : reports) {
            for (const QJsonValue& v : r.value("accounts").toArray()) accounts << v.toString();
            unknown += r.value("unknownNames").toInt();
        }
        return !accounts.isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(told, 15000)) << reports.size();
    // The account appears under its stored name, not as typed.
    EXPECT_EQ(accounts, QStringList{QStringLiteral("owner")}) << "the stored name";
    EXPECT_GE(unknown, 1);
    const QString log = deskLogLines(dir.path()).join('\n');
    // Neither unknown name appears anywhere in the log.
    EXPECT_FALSE(log.contains("010-1234-5678")) << log.toStdString();
    EXPECT_FALSE(log.contains("x.example")) << log.toStdString();
}

TEST(WebServerAccounts, WithoutAnAccountTheViewDoesNotStartAndListensOnLoopbackByDefault) {
    QTemporaryDir dir;
    FixedClock clock;
    Database db(dir.path());
    db.open();
    WebOptions o;
    o.port = 0;
    o.dataDir = dir.path();
    // The database has no web accounts, so the server must not start.
    WebServer server(o, clock);
    QString error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("웹 계정이 없어"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("tavolen web-user add")));
    // A server that did not start reports port 0.
    EXPECT_EQ(server.port(), 0);

    IniStore ini(dir.filePath(QStringLiteral("TavolenConfig.ini")));
    ini.writeInteger(QStringLiteral("Web"), QStringLiteral("Enabled"), 1);
    // With the view enabled and no Listen key, it listens on loopback only.
    EXPECT_EQ(WebFace::readOptions(ini, dir.path(), QString()).listen,
              QHostAddress(QHostAddress::LocalHost));
    // "::" means every IPv6 address.
    ini.writeString(QStringLiteral("Web"), QStringLiteral("Listen"), QStringLiteral("::"));
    EXPECT_EQ(WebFace::readOptions(ini, dir.path(), QString()).listen,
              QHostAddress(QHostAddress::AnyIPv6));
}

TEST_F(WebServerTest, PagesGetTheBoardLiveAndAreClosedAtSignOut) {
    const QByteArray session = signIn();
    QWebSocket page(QString::fromLatin1(origin()));
    QStringList messages;
    // Keeps every text message the page receives.
    QObject::connect(&page, &QWebSocket::textMessageReceived,
                     [&](const QString& m) { messages << m; });
    QNetworkRequest request(QUrl(QStringLiteral("ws://%1/ws").arg(QString::fromLatin1(host()))));
    request.setRawHeader("Cookie", "tavolen_session=" + session);
    page.open(request);
    // The first message carries the board with room 707.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("\"number\":\"707\"")));
    EXPECT_EQ(server->pageCount(), 1);

    {
        // A page whose connection just ends (a phone switched off) is dropped and freed.
        QTcpSocket gone;
        // A raw page that is then dropped without any close handshake.
        gone.connectToHost(QHostAddress::LocalHost, server->port());
        ASSERT_TRUE(gone.waitForConnected(3000));
        gone.write(get(
            "/ws", session,
            "Origin: " + origin() +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 2; }, 5000));
        // An abrupt abort: the server drops the page and its connection.
        gone.abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 1; }, 5000));
        // Only the real page's connection is left.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 1; }, 5000))
            << server->connectionCount();
    }
    // Two publishes without the event loop running between them reach the page as one message,
    // with the newer state.
    server->publish(snapshotWithRoom(QStringLiteral("707"), RoomState::Cleaning, 2));
    server->publish(snapshotWithRoom(QStringLiteral("707"), RoomState::Finished, 3));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return messages.last().contains(QStringLiteral("\"ready\"")); }, 5000));
    EXPECT_EQ(messages.size(), 2) << "two steps in one turn reach the page as one";

    Client c(server->port());
    // Signing out closes the open page and frees its connection.
    c.write("POST /logout HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
            "\r\nCookie: tavolen_session=" + session + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(c.next().status, 303);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() <= 1; }, 5000))
        << "closed pages no longer count against their address: " << server->connectionCount();
}

// A handshake the WebSocket server refuses (an unknown version, no key) or that never ends
// leaves nothing counted against the address once its connection is gone.
TEST_F(WebServerTest, ARefusedPageHandshakeCountsNoLongerThanItsConnection) {
    const QByteArray session = signIn();
    const QByteArray base =
        "Origin: " + origin() + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    // An unknown version, and a request without a key.
    for (const QByteArray& extra :
         {QByteArray(
              "Sec-WebSocket-Version: 99\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"),
          QByteArray("Sec-WebSocket-Version: 13\r\n")}) {
        SCOPED_TRACE(extra.toStdString());
        {
            Client page(server->port());
            page.write(get("/ws", session, base + extra));
            // Anything but a 101 switch; the connection closes when page leaves its scope.
            EXPECT_NE(page.next().status, 101);
        }
        // Once it is gone the address's count returns to 0.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->connectionCount() == 0; }, 5000))
            << "still counted: " << server->connectionCount();
    }
}

// The desk's messages reach the page without the place of its files.
TEST_F(WebServerTest, TheSnapshotNamesTheDesksFilesWithoutTheirDirectory) {
    // A copy of the one-room board as the next step, carrying desk messages that name files in the
    // data directory.
    auto s = std::make_shared<BoardSnapshot>(
        *snapshotWithRoom(QStringLiteral("707"), RoomState::Overnight, 2));
    s->storageWarning =
        QStringLiteral("⚠ 저장 실패, 다시 시도 중: %1/TavolenConfig.ini: 공간이 없습니다")
            .arg(dir.path());
    s->notice = QStringLiteral("10:00 %1 을(를) 열 수 없습니다").arg(dir.path());
    s->controllerPort = dir.filePath("ttyUSB-controller");
    server->publish(s);
    const QString body = QString::fromUtf8(ask(get("/api/snapshot", signIn())).body);
    // The data directory's path appears nowhere in the answer.
    EXPECT_FALSE(body.contains(dir.path())) << body.toStdString();
    // A path to a file keeps only the file's name.
    EXPECT_TRUE(body.contains(QStringLiteral("다시 시도 중: TavolenConfig.ini: 공간이 없습니다")));
    // A bare directory path is replaced by a fixed wording.
    EXPECT_TRUE(body.contains(QStringLiteral("데이터 폴더 을(를) 열 수 없습니다")));
    // The controller port is given by its file name alone.
    EXPECT_TRUE(body.contains(QStringLiteral("\"port\":\"ttyUSB-controller\""))) << "its name only";
}

// Requests with cookies that name no session cost the open pages nothing;
// signing out closes every page of the session at once.
TEST_F(WebServerTest, UnknownCookiesPingNoPageAndSignOutClosesEveryPage) {
    // Three raw pages of one session.
    const QByteArray session = signIn();
    std::vector<std::unique_ptr<Client>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_unique<Client>(server->port()));
        pages.back()->write(get(
            "/ws", session,
            "Origin: " + origin() +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        ASSERT_EQ(pages.back()->next().status, 101);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 3; }, 5000));
    // Lets each page's first message arrive, so later growth is measured from there.
    QTest::qWait(200);
    for (const auto& page : pages) page->buffer += page->socket.readAll();
    const qsizetype before = pages.front()->buffer.size();
    // 50 requests with cookies of 64 repeated letters, cycling 'a' to 'f', that name no session.
    for (int i = 0; i < 50; ++i) ask(get("/api/snapshot", QByteArray(64, 'a' + char(i % 6))));
    QTest::qWait(200);
    pages.front()->buffer += pages.front()->socket.readAll();
    // A ping is two bytes and its payload; the pages' own timer may send one.
    EXPECT_LT(pages.front()->buffer.size() - before, 20);

    Client out(server->port());
    // One sign-out closes all three pages of the session.
    out.write("POST /logout HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin() +
              "\r\nCookie: tavolen_session=" + session + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(out.next().status, 303);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->pageCount() == 0; }, 5000));
}

TEST_F(WebServerTest, TodayIsTheDailyViewsSettlementDayWithItsChangesAndTheirSource) {
    // Five stays: four on the 1st, one on the 2nd at 01:00.
    execSql(db, QStringLiteral(R"(INSERT INTO "Cash.DB" VALUES
        ('101', '200604011000', '200604011200', '대실', '30000'),
        ('102', '200604011800', '200604011810숙박취소', '숙박', '50000'),
        ('103', '200604010100', '200604010200객실교체', '대실', '25000'),
        ('104', '200604012330', '', '숙박', '60000'),
        ('105', '200604020100', '', '대실', '99999'))"));
    // Room records mark 102 cancelled at 18:10 and 103 moved at 02:00, with the source the view
    // calls the desk.
    execSql(db, QStringLiteral(R"(INSERT INTO "room.DB" VALUES
        ('102', '20060401', '1810', '숙박취소', '0'),
        ('103', '20060401', '0200', '객실교체', '0'),
        ('101', '20060401', '1200', '완료', '1'))"));
    const QByteArray session = signIn();
    const Reply r = ask(get("/api/today", session));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject t = QJsonDocument::fromJson(r.body).object();

    // The expected sums come from the desk's own settlement over the same ledger, read from 00:00
    // of the 1st.
    DailySettlement day;
    day.fill(ledger::readStays(db.connection(), settlementDayFrom(QDate(2006, 4, 1), 0),
                               StayOrder::ByTime));
    EXPECT_EQ(t["from"].toString(), QStringLiteral("2006-04-01 00:00"));
    EXPECT_EQ(qint64(t["dayUseSum"].toDouble()), day.dayUseSum());
    EXPECT_EQ(qint64(t["overnightSum"].toDouble()), day.overnightSum());
    // 30000 + 50000 + 25000 + 60000 = 165000: the cancelled and moved stays are still in the
    // total.
    EXPECT_EQ(qint64(t["total"].toDouble()), 165000);
    EXPECT_EQ(qint64(t["cancelledSum"].toDouble()), 50000);
    EXPECT_EQ(qint64(t["movedSum"].toDouble()), 25000);
    EXPECT_EQ(t["cancelledCount"].toInt(), 1);
    EXPECT_EQ(t["movedCount"].toInt(), 1);
    // The four stays of the 1st; the 2nd's is left out.
    EXPECT_EQ(t["stays"].toArray().size(), 4);
    const QJsonArray changes = t["changes"].toArray();
    ASSERT_EQ(changes.size(), 2);
    // Changes are listed by time: the 02:00 move comes before the 18:10 cancellation.
    EXPECT_EQ(changes[0].toObject()["action"].toString(), QStringLiteral("객실교체"));
    EXPECT_EQ(changes[0].toObject()["time"].toString(), QStringLiteral("2006-04-01 02:00"));
    EXPECT_EQ(changes[1].toObject()["source"].toString(), QStringLiteral("desk"));

    // Both month forms are read the same and given back without the leading zero.
    for (const char* asked : {"2006-4", "2006-04"}) {
        const Reply m = ask(get("/api/month?m=" + QByteArray(asked), session));
        const QJsonObject month = QJsonDocument::fromJson(m.body).object();
        EXPECT_EQ(month["month"].toString(), QStringLiteral("2006-4")) << asked;
        EXPECT_EQ(month["days"].toArray().size(), 30) << asked;
        // 165000 + 99999 = 264999: the month includes the 2nd's stay.
        EXPECT_EQ(qint64(month["total"].toDouble()), 165000 + 99999)
            << asked << ": the 2nd's stay counts in April";
    }
    const QJsonObject march =
        QJsonDocument::fromJson(ask(get("/api/month?m=2006-03", session)).body).object();
    EXPECT_EQ(march["month"].toString(), QStringLiteral("2006-3"));
    // March has its own 31 days.
    EXPECT_EQ(march["days"].toArray().size(), 31);
}

TEST_F(WebServerTest, DownloadsAreTheReportCommandsFiles) {
    execSql(
        db,
        QStringLiteral(
            R"(INSERT INTO "Cash.DB" VALUES ('101', '200604011000', '200604011200', '대실', '30000'))"));
    const QByteArray session = signIn();
    const Reply xlsx = ask(get("/download/day.xlsx?date=2006-04-01", session));
    ASSERT_EQ(xlsx.status, 200) << xlsx.body.left(200).toStdString();
    // An xlsx file is a zip archive, which begins with "PK".
    EXPECT_TRUE(xlsx.body.startsWith("PK"));
    EXPECT_TRUE(xlsx.header("Content-Disposition").contains("tavolen-2006-04-01.xlsx"));
    const Reply pdf = ask(get("/download/month.pdf?m=2006-04", session));
    ASSERT_EQ(pdf.status, 200);
    EXPECT_TRUE(pdf.body.startsWith("%PDF"));
    // A date with anything past a plain date is refused before any report is made.
    EXPECT_EQ(ask(get("/download/day.xlsx?date=2006-4-1;rm", session)).status, 400);
    // A format that has no report is not found.
    EXPECT_EQ(ask(get("/download/day.csv?date=2006-04-01", session)).status, 404);
}

class WebServerTlsTest : public WebServerTest {
protected:
    // The self-signed pair is written into the test's directory.
    SelfSigned certificate{dir.path(), QStringLiteral("web")};

    void SetUp() override {
        // The base SetUp starts a plain server, replaced here by one with TLS.
        WebServerTest::SetUp();
        ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
        startServer(tlsOptions());
        ASSERT_TRUE(server->secure());
    }
    // Handshakes take their time on a loaded machine.
    WebOptions tlsOptions() {
        WebOptions o = options();
        o.certificate = certificate.certificate;
        o.key = certificate.key;
        o.limits.requestMs = 5000;
        return o;
    }
    // Hides the base origin, but the base's signInRequest and openRawPage still call the plain
    // one, since it is not virtual, so TLS tests pass origin() explicitly.
    QByteArray origin() const { return "https://" + host(); }
    Reply askTls(const QByteArray& raw, const QHostAddress& from = QHostAddress::LocalHost) {
        Client c(server->port(), from, true);
        EXPECT_TRUE(c.connected);
        c.write(raw);
        // Ten seconds, as TLS handshakes may be slow.
        return c.next(10000);
    }
};

TEST_F(WebServerTlsTest, SpeaksHttpsOnlyAndMarksTheCookieSecure) {
    const Reply signedIn = askTls(signInRequest("owner", kOwnerPassword, host(), origin()));
    EXPECT_EQ(signedIn.status, 303);
    EXPECT_TRUE(signedIn.header("Set-Cookie").endsWith("HttpOnly; SameSite=Strict; Secure"));
    // 31536000 seconds is 365 days.
    EXPECT_EQ(signedIn.header("Strict-Transport-Security"), "max-age=31536000");

    // Plain HTTP on the same port gets nothing.
    Client plain(server->port());
    // Plain HTTP on the TLS port is no handshake: the connection is closed, well past the 5-second
    // request limit, with nothing served.
    plain.write(get("/login"));
    EXPECT_TRUE(plain.closedByServer(12000));
    EXPECT_FALSE(plain.buffer.contains("HTTP/1.1 200"));
    EXPECT_FALSE(plain.buffer.contains("password"));
}

// A certificate and key that would fail every handshake, or a key that others
// can read, keep the server from starting, with the reason.
TEST_F(WebServerTlsTest, RefusesToStartWithAKeyOfAnotherCertificateOrOneOthersCanRead) {
    // A second pair with an elliptic-curve key on P-256.
    const SelfSigned other(dir.path(), QStringLiteral("other"),
                           {QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:P-256")});
    ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
    const QString shared = dir.filePath(QStringLiteral("shared.key"));
    QFile::copy(certificate.key, shared);
    // A copy of the right key with its mode set to 0604, readable by other users.
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    struct Case {
        const char* name;
        QString certificate, key, error;
    };
    // Each case expects its exact error text; an empty one means the server starts.
    const std::vector<Case> cases = {
        {"key of another certificate", certificate.certificate, other.key,
         QStringLiteral("웹: 인증서와 키가 서로 맞지 않습니다")},
        {"certificate of another key", other.certificate, certificate.key,
         QStringLiteral("웹: 인증서와 키가 서로 맞지 않습니다")},
        {"key readable by others", certificate.certificate, shared,
         QStringLiteral("웹: 키 파일을 다른 사용자도 읽을 수 있습니다 (chmod 600 %1)").arg(shared)},
        {"EC pair", other.certificate, other.key, QString()},
    };
    for (const Case& c : cases) {
        WebOptions o = options();
        o.certificate = c.certificate;
        o.key = c.key;
        WebServer refused(o, clock);
        QString error;
        // start succeeds exactly when no error is expected, and its message must match.
        EXPECT_EQ(refused.start(&error), c.error.isEmpty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Silent connections count before their handshake: one address holding as
// many as it may does not keep a browser from another address waiting.
TEST_F(WebServerTlsTest, SilentConnectionsCountBeforeTheirHandshake) {
    WebOptions o = tlsOptions();
    // Silent connections are kept for 10 seconds, so only counting can let a browser in.
    o.limits.requestMs = 10000;
    startServer(o);
    std::vector<std::unique_ptr<Client>> silent;
    // 40 plain connections from one address that never start a handshake.
    for (int i = 0; i < 40; ++i)
        silent.push_back(std::make_unique<Client>(server->port(), QHostAddress("127.0.0.5")));
    QElapsedTimer timer;
    timer.start();
    // A browser from another address gets its page within 3 seconds.
    const Reply r = askTls(get("/login"), QHostAddress("127.0.0.6"));
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(timer.elapsed(), 3000);
    // At most the per-address limit from the silent address plus this browser's connection.
    EXPECT_LE(server->connectionCount(), o.limits.maxPerAddress + 1);
}

// What a scanner finds: TLS 1.2 and 1.3 only, every suite ECDHE with AEAD.
TEST_F(WebServerTlsTest, OffersOnlyForwardSecretAeadSuitesFromTls12) {
    WebOptions o = tlsOptions();
    // Many handshakes from one address during a scan, so the per-address limit is raised to 128.
    o.limits.maxPerAddress = 128;  // the scanner's many handshakes are no attack
    startServer(o);
    QProcess scan;
    scan.start(QStringLiteral("sslscan"),
               {QStringLiteral("--no-colour"), QStringLiteral("--no-heartbleed"),
                QStringLiteral("--no-renegotiation"), QStringLiteral("--no-compression"),
                QStringLiteral("--no-fallback"), QStringLiteral("--no-groups"),
                QStringLiteral("--no-check-certificate"),
                QStringLiteral("127.0.0.1:%1").arg(server->port())});
    // Skipped when sslscan cannot start.
    if (!scan.waitForStarted(5000)) GTEST_SKIP() << "sslscan is not installed";
    // The server answers on this thread: the scan is waited for with the loop running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan.state() == QProcess::NotRunning; }, 120000));
    const QString out = QString::fromUtf8(scan.readAllStandardOutput());
    // Captures the protocol and the suite name from each accepted or preferred line.
    const QRegularExpression accepted(
        QStringLiteral("^(?:Preferred|Accepted)\\s+(\\S+)\\s+\\d+\\s+bits\\s+(\\S+)"),
        QRegularExpression::MultilineOption);
    int suites = 0;
    for (auto it = accepted.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        ++suites;
        const QString protocol = m.captured(1), suite = m.captured(2);
        EXPECT_TRUE(protocol == QLatin1String("TLSv1.2") || protocol == QLatin1String("TLSv1.3"))
            << m.captured(0).toStdString();
        // TLS_ names are TLS 1.3 suites; any other must be ECDHE with GCM or ChaCha20-Poly1305.
        EXPECT_TRUE(suite.startsWith(QLatin1String("TLS_")) ||
                    (suite.startsWith(QLatin1String("ECDHE-")) &&
                     (suite.contains(QLatin1String("-GCM-")) ||
                      suite.contains(QLatin1String("CHACHA20-POLY1305")))))
            << m.captured(0).toStdString();
    }
    EXPECT_GT(suites, 0) << out.toStdString();
    // None of the older protocols may be reported enabled.
    for (const char* old : {"SSLv2", "SSLv3", "TLSv1.0", "TLSv1.1"})
        EXPECT_FALSE(QRegularExpression(QStringLiteral("%1\\s+enabled").arg(QLatin1String(old)))
                         .match(out)
                         .hasMatch())
            << old << "\n"
            << out.toStdString();
}

// The proxy's names and address come from `Web`; a value that is neither is
// refused with its key named.
TEST(WebOptions, HostsAndProxyAreReadFromTheirKeys) {
    QTemporaryDir dir;
    IniStore ini(dir.filePath(QStringLiteral("TavolenConfig.ini")));
    // Names are split on commas, spaces trimmed and case kept.
    ini.writeString(QStringLiteral("Web"), QStringLiteral("Hosts"),
                    QStringLiteral("desk.example.com, Other.example"));
    ini.writeString(QStringLiteral("Web"), QStringLiteral("Proxy"), QStringLiteral("127.0.0.1"));
    const WebOptions o = WebFace::readOptions(ini, dir.path(), QString());
    EXPECT_EQ(o.hosts, QStringList({"desk.example.com", "Other.example"}));
    EXPECT_EQ(o.proxy, QHostAddress(QHostAddress::LocalHost));

    // Each bad value gets its own settings file, and reading it must throw an error that names the
    // key under Web/.
    for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{
             {"Hosts", "desk.example.com/x"}, {"Hosts", "evil@desk"}, {"Proxy", "proxy.example"}}) {
        IniStore bad(dir.filePath(key + QStringLiteral(".ini")));
        bad.writeString(QStringLiteral("Web"), key, value);
        try {
            WebFace::readOptions(bad, dir.path(), QString());
            ADD_FAILURE() << value.toStdString();
        } catch (const TavolenError& e) {
            EXPECT_TRUE(errorText(e).contains(QStringLiteral("Web/") + key)) << value.toStdString();
        }
    }
}

TEST_F(WebServerTest, TheTrailPageListsTheDeskActionsByDayNewestFirstInKorean) {
    // An empty trail says so on the page.
    EXPECT_TRUE(ask(get("/trail", signIn())).body.contains("기록이 없습니다"));
    // Recorded at 17:35 of the 1st; then two records at 09:05 of the next day.
    AuditTrail trail(db, clock);
    trail.record({audit::Action::Backup, 1, {}});
    clock.set(QDateTime(QDate(2006, 4, 2), QTime(9, 5)));
    trail.record({audit::Action::RemoveAll, 3, {}});
    trail.record({audit::Action::EnvironmentSaved,
                  3,
                  {{QStringLiteral("key"), QStringLiteral("CoName")},
                   {QStringLiteral("new"), QStringLiteral("<b>모텔</b>")}}});
    const Reply page = ask(get("/trail", signIn()));  // the next day's session
    ASSERT_EQ(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    // Texts in the order expected on the page: newest day first, and newest entry first within a
    // day.
    const QStringList inOrder{"<h2>2006-04-02</h2>", "환경설정 저장", "공급업체", "전체제거",
                              "<h2>2006-04-01</h2>", "17:35:00",      "사용자",   "자료복사"};
    qsizetype at = 0;
    for (const QString& text : inOrder) {
        // Each text must be found at or after the previous one.
        const qsizetype found = html.indexOf(text, at);
        EXPECT_GE(found, at) << text.toStdString();
        at = std::max(at, found);
    }
    // A stored value is shown escaped, never as markup.
    EXPECT_FALSE(html.contains("<b>모텔</b>"));  // a stored value is shown, never run
    // Without a session the trail page redirects to sign-in.
    EXPECT_EQ(ask(get("/trail")).status, 303);
}

// Ten thousand wrong sign-ins from fifty addresses, through the live view as the program starts
// it: the owner hears of them through the trail, whose row queues the alert, once for the flood
// and once more a minute later for what was limited meanwhile; the desk's grades never hear.
TEST(WebWrongPasswords, AFloodQueuesOneAlertAMinuteThroughTheTrailAndNeverReachesTheDesk) {
    // Runs the live view as the program starts it, with a board fixture and its own data
    // directory.
    BoardFixture f;
    f.clock.set(QDateTime(QDate(2026, 12, 11), QTime(3, 15)));
    Database db{f.dataDir()};
    db.open();
    WebAccounts(db.connection()).add("owner", kOwnerPassword, kOwnerPassword, true, f.clock.now());
    AlertSettings settings;
    settings.webhook = QStringLiteral("https://127.0.0.1:9/hook");
    // Alerts are installed for wrong passwords only, sent to a webhook that nothing answers, so
    // alerts stay queued.
    settings.kinds = {audit::storedName(audit::Action::WrongPasswords)};
    alertQueue::install(db.connection(), settings);
    AuditTrail trail(db, f.clock);
    DeskSession deskSession;
    RecordingLockdown lockdown;
    PasswordRules rules{db, f.clock, deskSession, lockdown};

    WebOptions o;
    o.port = freePort();
    o.dataDir = f.dataDir();
    QList<QJsonObject> heard;
    // The face starts the server itself; its callback records each report and notes it in the
    // trail, whose row queues the alert.
    const WebFace face(o, f.board, f.clock, [&](const QJsonObject& detail) {
        heard.append(detail);
        trail.note({audit::Action::WrongPasswords, 0, detail});
    });
    // Probes until the server listens on its port, or gives up after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, o.port);
            return probe.waitForConnected(200);
        },
        5000));

    const auto from = [](int n) { return QHostAddress(QStringLiteral("127.0.3.%1").arg(n)); };
    const QByteArray host = "127.0.0.1:" + QByteArray::number(o.port);
    const auto signIn = [&](const QByteArray& name) {
        const QByteArray body = "name=" + name + "&password=guess";
        return "POST /login HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // 50 addresses × 200 attempts = 10,000 wrong sign-ins.
    constexpr int kAddresses = 50, kEach = 200;
    std::vector<std::unique_ptr<Client>> flood;
    for (int n = 1; n <= kAddresses; ++n) {
        flood.push_back(std::make_unique<Client>(o.port, from(n)));
        ASSERT_TRUE(flood.back()->connected) << n;
    }
    std::map<int, int> statuses;
    for (int i = 0; i < kEach; ++i) {
        // Each round sends one attempt per client and then reads all 50 answers.
        for (auto& c : flood) c->write(signIn("owner"));
        for (auto& c : flood) ++statuses[c->next(30000).status];
    }
    // Only the free tries are checked for the whole flood; the other 10,000 − kFreeFailures are
    // refused.
    EXPECT_EQ(statuses,
              (std::map<int, int>{{303, SignInLimiter::kFreeFailures},
                                  {429, kAddresses * kEach - SignInLimiter::kFreeFailures}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 5000));

    // Within the minute another address tries names of its own until it too is limited.
    Client guesser(o.port, from(kAddresses + 1));
    // A 51st address tries names of its own, which are counted but not reported within the same
    // minute.
    for (int i = 0; i < SignInLimiter::kFreeFailures; ++i) {
        guesser.write(signIn("name" + QByteArray::number(i)));
        EXPECT_NE(guesser.next(30000).status, 0);
    }
    QTest::qWait(200);
    const auto rows = [&](const char* table) {
        return rowsOf(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
            .front()
            .front()
            .toInt();
    };
    // A single report inside the minute, naming the owner's account.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].value("accounts").toArray(), QJsonArray{"owner"});
    EXPECT_EQ(rows("tavolen_alert_queue"), 1) << "one alert for the flood, not one per attempt";
    // One trail row: grade 0, the wrong-passwords action, and web as where it came from.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT grade, action, json_extract(detail, '$.where') "
                                        "FROM tavolen_audit")),
              (std::vector<QStringList>{{"0", "wrong_passwords", "web"}}));

    // A minute on, what was limited meanwhile is told, with the rest of the count.
    f.clock.set(f.clock.now().addSecs(WebServer::kWrongPasswordsReportSeconds));
    // A report interval later, what was held meanwhile is reported in a second report.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 15000));
    // The second report names only the guesser's address.
    EXPECT_EQ(heard[1].value("addresses").toArray(), QJsonArray{"127.0.3.51"});
    int wrong = 0, held = 0;
    for (const QJsonObject& d : heard) {
        wrong += d.value("count").toInt();
        held += d.value("held").toInt();
    }
    // The checked failures of both reports: the owner's free tries plus the guesser's.
    EXPECT_EQ(wrong, 2 * SignInLimiter::kFreeFailures)
        << "the owner's free tries and the guesser's";
    // Every refused attempt of the flood is counted as held.
    EXPECT_EQ(held, kAddresses * kEach - SignInLimiter::kFreeFailures);
    const QList<alertQueue::Batch> queued = alertQueue::pending(db.connection());
    ASSERT_EQ(queued.size(), 1);
    // The two trail rows' alerts fold into one queued batch and one message.
    const AlertMessage told = AlertMessage::compose(settings, queued.front());
    EXPECT_TRUE(told.subject.contains(QStringLiteral("웹 로그인 암호 연속 오류")));
    EXPECT_TRUE(told.body.contains(QStringLiteral("주소 127.0.3.51"))) << told.body.toStdString();
    EXPECT_EQ(told.folded, 1) << "the flood's own alert goes with it as one message";

    // The desk's grades still sign in with their own PINs after the flood.
    for (int grade : {1, 3}) {
        deskSession.gradeToCheck = grade;
        EXPECT_EQ(rules.check(QString(4, QChar(u'0' + grade))), PasswordRules::Outcome::SignedIn)
            << "the desk's grade " << grade << " never saw the web's failures";
    }
}

}  // namespace
