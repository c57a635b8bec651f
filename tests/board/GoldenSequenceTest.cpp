// Long seeded sequences of what happens at the desk (controller blocks,
// popup choices, stay kind switches, room setups, morning calls, clock steps)
// driven through the real board, INI file and database. What they leave
// behind (the file after every step, the history and ledger rows, the event
// log, the sounds, the boxes and the panels) must stay as recorded in
// tests/board/golden/. Run with TAVOLEN_REGENERATE_GOLDEN=1 to record anew
// after a deliberate change, and read the diff before committing it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <random>

#include "board/ClerkActions.h"
#include "board/RoomModalWindows.h"
#include "board/StayTime.h"
#include "board/StoredRoomState.h"
#include "platform/Cp949.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/DeskOnDisk.h"
#include "support/StoreHelpers.h"

namespace {

// The clerk picks the button at `pick` among the offered ones and 취 소
// (modulo one more than the buttons: the last value closes the popup by its
// close box).
class GoldenWindows : public RoomModalWindows {
public:
    PopupChoice runPopup(const RoomOffer& offer, const QString& room) override {
        const std::size_t buttons = offer.actions.size() + 1;
        shown = room + QLatin1Char('/') + QString::number(static_cast<int>(buttons));
        if (whileOpen) whileOpen();
        const std::size_t i = pick % (buttons + 1);
        if (i < offer.actions.size()) return PopupChoice(offer.actions[i]);
        return {};
    }
    RoomSetupResult runRoomSetup(int, const QString&, Query&) override { return setup; }

    std::size_t pick = 0;
    QString shown;
    std::function<void()> whileOpen;
    RoomSetupResult setup;
};

struct Room {
    int slot;
    const char* name;
    int key;
    const char* state;  // stored label, UTF-8
    int sleep;
    int startedMinutesAgo;  // 0: no running stay
};

// A dozen slots: a duplicated key (the higher slot wins), a slot without a
// room number, a room the controller cannot reach, stays already running.
const Room kRooms[] = {
    {1, "101", 129, "", 0, 0},         {2, "102", 130, "대 실", 0, 70},
    {3, "103", 131, "완 료", 1, 0},    {7, "201", 132, "외 출", 0, 200},
    {12, "202", 133, "숙 박", 1, 400}, {40, "301", 134, "퇴 실", 1, 150},
    {41, "302", 134, "청 소", 0, 30},  {50, "303", 0, "", 0, 0},
    {72, "7", 135, "", 0, 0},          {60, "401", 136, "완 료", 0, 0},
};
const int kKeys[] = {129, 130, 131, 132, 133, 134, 135, 136};

QString hash(const QByteArray& bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(10));
}

QString colourText(const std::optional<LogColor>& c) {
    if (!c) return QStringLiteral("none");
    if (!*c) return QStringLiteral("text");
    return QString::number(**c, 16);
}

// The desk a sequence runs on, with the popup's and the room setup's answers.
struct GoldenDesk {
    GoldenDesk() = default;
    GoldenDesk(const GoldenDesk&) = delete;
    GoldenDesk& operator=(const GoldenDesk&) = delete;
    BoardModel& board() { return *desk.board; }

    GoldenWindows windows;
    DeskOnDisk desk{windows};
};

// The rooms of kRooms in the room-state file and their running stays in the
// ledger, at the desk's clock, before the board starts.
void furnish(DeskOnDisk& d) {
    Database db(d.dir.path());
    db.open();
    IniStore ini(d.iniPath());
    for (const Room& r : kRooms) {
        const QString n = QString::number(r.slot);
        const QString k = QStringLiteral("r") + n;
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName") + n,
                        QString::fromUtf8(r.name));
        ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P") + n, 1);
        ini.writeInteger(QStringLiteral("RoomKey"), k, r.key);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rd") + n, 20000 + r.slot);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rs") + n, 40000 + r.slot);
        if (*r.state) ini.writeString(QStringLiteral("rStatus"), k, QString::fromUtf8(r.state));
        ini.writeInteger(QStringLiteral("Sleep"), k, r.sleep);
        if (r.startedMinutesAgo == 0) continue;
        const QString start =
            StayTime::startingAt(d.clock.now().addSecs(-60 * r.startedMinutesAgo)).stored();
        ini.writeString(QStringLiteral("Time"), k, start);
        ini.writeString(QStringLiteral("TimeEnd"), k, QStringLiteral("16:5"));
        execSql(db, QStringLiteral(R"(Insert Into "Cash.DB" Values('%1','%2','','%3','%4'))")
                        .arg(QString::fromUtf8(r.name), start.left(12),
                             r.sleep == 1 ? QStringLiteral("숙박") : QStringLiteral("대실"),
                             QString::number(r.sleep == 1 ? 40000 + r.slot : 20000 + r.slot)));
    }
    ini.writeString(QStringLiteral("Alram"), QStringLiteral("r12"),
                    d.clock.now().addSecs(600).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// What happens at the desk, drawn from a seeded generator: controller
// blocks, popup choices, stay kind switches, clock steps, room setups and
// morning calls. A copy of it does the same things at another desk that is
// in the same state.
class Happenings {
public:
    explicit Happenings(quint32 seed) : random_(seed) {}

    // Does one thing at the desk and says what.
    QString step(GoldenDesk& g) {
        BoardModel& board = g.board();
        const int what = below(100);
        if (what < 45) {
            const QByteArray block = randomBlock();
            board.onControllerBlock(block);
            return QStringLiteral("block ") + QString::fromLatin1(block.toHex(' '));
        }
        if (what < 67) {
            const int n = randomSlot();
            g.windows.pick = static_cast<std::size_t>(below(7));
            g.windows.shown.clear();
            QByteArray meanwhile;
            const int key = board.slot(n).keyCode;
            if (below(4) == 0) meanwhile = randomBlock();
            // The room's own report while its popup is open.
            if (below(4) == 0 && key >= 128)
                meanwhile.append(static_cast<char>(key)).append(static_cast<char>(1 + below(6)));
            g.windows.whileOpen = [&] {
                if (!meanwhile.isEmpty()) board.onControllerBlock(meanwhile);
            };
            g.desk.actions->onStateLabelClicked(n);
            g.windows.whileOpen = nullptr;
            return QStringLiteral("popup %1 pick %2 shown %3 meanwhile %4")
                .arg(n)
                .arg(g.windows.pick)
                .arg(g.windows.shown, QString::fromLatin1(meanwhile.toHex(' ')));
        }
        if (what < 73) {
            const int n = randomSlot();
            g.desk.actions->toggleStayKind(n);
            return QStringLiteral("kind %1").arg(n);
        }
        if (what < 92) {
            const int minutes = 1 + below(below(3) == 0 ? 200 : 25);
            for (int m = 0; m < minutes; ++m) {
                g.desk.clock.advanceMinutes(1);
                board.onSecondTick();
                board.onMinuteTick();
            }
            const int seconds = below(8);
            for (int s = 0; s < seconds; ++s) board.onSecondTick();
            return QStringLiteral("clock +%1m %2s").arg(minutes).arg(seconds);
        }
        if (what < 96) {
            const int n = randomSlot();
            const int kind = below(10);
            RoomSetupResult r;
            if (kind == 0) {
                r.resetRequested = true;
            } else if (kind < 7) {
                r.newRoomName = QString::number(500 + below(30));
                r.newKeyCode = kKeys[below(static_cast<int>(std::size(kKeys)))];
            } else {
                board.slot(n).dayUseFee = 10000 * (1 + below(5));
                board.slot(n).overnightFee = 30000 + 10000 * below(5);
                r.feesSaved = true;
            }
            g.windows.setup = r;
            g.desk.actions->onRoomButtonClicked(n);
            return QStringLiteral("setup %1 reset %2 name %3 key %4 fees %5")
                .arg(n)
                .arg(r.resetRequested)
                .arg(r.newRoomName)
                .arg(r.newKeyCode)
                .arg(r.feesSaved);
        }
        const int n = randomSlot();
        const QDateTime now = g.desk.clock.now();
        const QString call =
            below(4) == 0
                ? QString()
                : now.addSecs(60 * (below(90) - 10)).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        board.ini().writeStrings({{QStringLiteral("Alram"), QStringLiteral("r%1").arg(n), call}});
        board.setMorningCall(n, call, now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return QStringLiteral("call %1 %2").arg(n).arg(call);
    }

private:
    int below(int n) { return static_cast<int>(random_() % static_cast<quint32>(n)); }

    QByteArray randomBlock() {
        QByteArray block;
        const int pairs = 1 + below(8);
        for (int p = 0; p < pairs; ++p) {
            if (!block.isEmpty() && below(6) == 0) {  // the controller says it again
                block.append(block.right(2));
                continue;
            }
            int key = kKeys[below(static_cast<int>(std::size(kKeys)))];
            const int odd = below(20);
            if (odd == 0) key = 200;   // a key no room has
            if (odd == 1) key = 0x41;  // text on the line
            const int code = below(12) == 0 ? 7 + below(249) : below(7);
            block.append(static_cast<char>(key));
            block.append(static_cast<char>(code));
        }
        if (below(10) == 0) block.chop(1);  // a lone last byte
        return block;
    }

    int randomSlot() { return kRooms[below(static_cast<int>(std::size(kRooms)))].slot; }

    std::mt19937 random_;
};

// Sets up the desk of kRooms at the fixed clock's time and starts it.
void startFurnished(GoldenDesk& g) {
    furnish(g.desk);
    g.desk.start();
}

class GoldenRun {
public:
    explicit GoldenRun(quint32 seed) : happen_(seed) {
        startFurnished(g_);
        trace(QStringLiteral("start"));
    }

    QString run(int steps) {
        for (int i = 0; i < steps; ++i) trace(happen_.step(g_));
        return result();
    }

private:
    QString panels() {
        QString out;
        for (int n = 1; n <= BoardModel::kSlots; ++n) {
            const SlotView& v = g_.board().view(n);
            if (!v.visible) continue;
            out += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|")
                       .arg(n)
                       .arg(v.panelColor, 0, 16)
                       .arg(v.buttonCaption)
                       .arg(v.buttonFontColor, 0, 16)
                       .arg(v.labelCaption)
                       .arg(v.labelFontColor, 0, 16)
                       .arg(v.labelColor, 0, 16)
                       .arg(v.stateImage, v.kindGlyphFile);
            out += QStringLiteral("%1|%2|%3|%4|%5|%6|%7\n")
                       .arg(v.kindVisible)
                       .arg(v.doorImage, v.startText)
                       .arg(v.startColor, 0, 16)
                       .arg(v.elapsedText)
                       .arg(v.elapsedFontColor, 0, 16)
                       .arg(v.hint);
        }
        const LeftColumn& l = g_.board().left();
        const EventLog& log = g_.board().eventLog();
        out += l.dayUseCountText + QLatin1Char(' ') + l.overnightCountText + QLatin1Char(' ') +
               log.lastEventRoom() + QLatin1Char(' ') + log.lastEventWord() + QLatin1Char(' ') +
               colourText(std::optional<LogColor>(log.lastEventWordColor())) + QLatin1Char(' ') +
               colourText(std::optional<LogColor>(log.lastEventRoomColor())) + QLatin1Char('\n');
        return out;
    }

    void trace(const QString& what) {
        trace_ += QStringLiteral("%1 %2 | ini %3 panels %4 sounds %5 log %6 boxes %7\n")
                      .arg(steps_++)
                      .arg(what, hash(readBytes(g_.desk.iniPath())), hash(panels().toUtf8()))
                      .arg(g_.desk.sound.played.size())
                      .arg(g_.board().eventLog().lines().size())
                      .arg(g_.desk.dialogs.errors.size() + g_.desk.dialogs.infos.size());
    }

    QString rows(const QString& table) {
        QString out;
        for (const QStringList& row :
             rowsOf(*g_.desk.db, QStringLiteral(R"(Select * From "%1" Order By rowid)").arg(table)))
            out += row.join(QLatin1Char('|')) + QLatin1Char('\n');
        return out;
    }

    QString result() {
        QString out = trace_;
        out += QStringLiteral("== file\n") + Cp949::decode(readBytes(g_.desk.iniPath()));
        out += QStringLiteral("== room.DB\n") + rows(QStringLiteral("room.DB"));
        out += QStringLiteral("== Cash.DB\n") + rows(QStringLiteral("Cash.DB"));
        out += QStringLiteral("== log\n");
        const EventLog& log = g_.board().eventLog();
        for (qsizetype i = 0; i < log.lines().size(); ++i)
            out += log.lines()[i] + QLatin1Char(' ') + colourText(log.lineColor(i)) +
                   QLatin1Char('\n');
        out += QStringLiteral("== sounds\n");
        for (const QString& path : g_.desk.sound.played)
            out += QFileInfo(path).fileName() + QLatin1Char('\n');
        out += QStringLiteral("== boxes\n");
        for (const QString& e : g_.desk.dialogs.errors)
            out += QStringLiteral("error ") + e + QLatin1Char('\n');
        for (const QString& i : g_.desk.dialogs.infos)
            out += QStringLiteral("info ") + i + QLatin1Char('\n');
        out += QStringLiteral("== desk log\n") +
               deskLogLines(g_.desk.dir.path()).join(QLatin1Char('\n'));
        out += QStringLiteral("\n== notice\n") + g_.board().notice() + QLatin1Char('\n') +
               g_.board().storageWarning() + QLatin1Char('\n');
        out += QStringLiteral("== panels\n") + panels();
        return out;
    }

    GoldenDesk g_;
    Happenings happen_;
    QString trace_;
    int steps_ = 0;
};

QString goldenPath(quint32 seed) {
    return QStringLiteral(TAVOLEN_SOURCE_DIR "/tests/board/golden/sequence-%1.txt").arg(seed);
}

class GoldenSequence : public ::testing::TestWithParam<quint32> {};

TEST_P(GoldenSequence, LeavesWhatWasRecorded) {
    const quint32 seed = GetParam();
    const QString actual = GoldenRun(seed).run(600);
    const QString path = goldenPath(seed);
    if (qEnvironmentVariableIsSet("TAVOLEN_REGENERATE_GOLDEN")) {
        writeBytes(path, actual.toUtf8());
        GTEST_SKIP() << "recorded " << path.toStdString();
    }
    const QByteArray recorded = readBytes(path);
    ASSERT_FALSE(recorded.isEmpty()) << "no recording at " << path.toStdString();
    const QStringList want = QString::fromUtf8(recorded).split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i) {
        if (want[i] == got[i]) continue;
        const QString whole =
            QDir::temp().filePath(QStringLiteral("golden-sequence-%1.actual").arg(seed));
        writeBytes(whole, actual.toUtf8());
        FAIL() << "line " << i + 1 << " differs (whole run in " << whole.toStdString()
               << ")\nrecorded: " << want[i].toStdString()
               << "\nnow:      " << got[i].toStdString();
    }
    EXPECT_EQ(want.size(), got.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, GoldenSequence, ::testing::Values(1u, 7u, 2024u, 90210u));

// ---- a restart changes nothing ---------------------------------------------

// A desk started again from the files that the main desk has left at one step,
// which then follows the main desk through the next steps.
struct Restarted {
    explicit Restarted(const Happenings& next) : happen(next) {}
    GoldenDesk g;
    Happenings happen;  // the main desk's generator at the restart
    QString after;      // the step after which it was started
    int stepsLeft = 0;
    // The main desk's log, boxes and highlight at the restart.
    qsizetype logLines = 0;
    qint64 logTrimmed = 0;
    qsizetype errors = 0, infos = 0;
    QString highlighted;
};

using Field = std::pair<QString, QString>;

QString colour(WinColor c) { return QString::number(c, 16); }

// A restored start shows its hour and minute with leading zeros (09:05), the
// board's own look of a restored start; a start set while the board ran
// shows 9:5. That is the one difference a restart may make.
QString withoutLeadingZeros(const QString& hourMinute) {
    const QStringList parts = hourMinute.split(QLatin1Char(':'));
    if (parts.size() != 2) return hourMinute;
    bool hour = false, minute = false;
    const int h = parts[0].toInt(&hour);
    const int m = parts[1].toInt(&minute);
    return hour && minute ? QStringLiteral("%1:%2").arg(h).arg(m) : hourMinute;
}

// Everything a clerk sees of a room, and every value of it that the next
// changes of the room go by.
std::vector<Field> roomFields(BoardModel& b, int n) {
    const SlotView& v = b.view(n);
    const RoomSlot& s = b.slot(n);
    const auto f = [&](const char* name, const QString& value) {
        return Field{QStringLiteral("slot %1 %2").arg(n).arg(QLatin1String(name)), value};
    };
    const auto number = [](qint64 value) { return QString::number(value); };
    return {f("panel shown", number(v.visible)),
            f("panel colour", colour(v.panelColor)),
            f("memo", v.hint),
            f("number", v.buttonCaption),
            f("number colour", colour(v.buttonFontColor)),
            f("label", v.labelCaption),
            f("label colour", colour(v.labelFontColor)),
            f("label background", colour(v.labelColor)),
            f("state picture", v.stateImage),
            f("kind glyph", v.kindGlyphFile),
            f("kind button shown", number(v.kindVisible)),
            f("door picture", v.doorImage),
            f("start time", withoutLeadingZeros(v.startText)),
            f("start time colour", colour(v.startColor)),
            f("elapsed time", v.elapsedText),
            f("elapsed time colour", colour(v.elapsedFontColor)),
            f("room number", s.roomName),
            f("state", storedText(s.state)),
            f("stay kind", number(storedValue(s.kind))),
            f("stay start", s.stayStart.stored()),
            f("check-out time", s.checkoutTime),
            f("fees", QStringLiteral("%1/%2").arg(s.dayUseFee).arg(s.overnightFee)),
            f("morning call", s.morningCall),
            f("morning call rung", number(s.morningCallRung)),
            f("morning call missed", number(s.morningCallMissed)),
            f("key code", number(s.keyCode)),
            f("door open", number(s.doorOpen)),
            f("guest out mark", number(s.guestOut)),
            f("last report", s.repeatKey),
            f("changed by", storedText(s.changedBy)),
            f("clock", QStringLiteral("%1 shown %2 from %3")
                           .arg(s.clockRunning)
                           .arg(s.showElapsed)
                           .arg(s.clockStart.toString(QStringLiteral("yyyyMMddHHmm")))),
            f("elapsed minutes", number(s.elapsed))};
}

std::vector<Field> boardFields(BoardModel& b) {
    std::vector<Field> fields;
    for (const Room& r : kRooms) {
        const std::vector<Field> room = roomFields(b, r.slot);
        fields.insert(fields.end(), room.begin(), room.end());
    }
    const LeftColumn& l = b.left();
    fields.push_back({QStringLiteral("business name"), l.businessName});
    fields.push_back({QStringLiteral("date"), l.date});
    fields.push_back({QStringLiteral("time"), l.time});
    fields.push_back({QStringLiteral("day-use count"), l.dayUseCountText});
    fields.push_back({QStringLiteral("overnight count"), l.overnightCountText});
    return fields;
}

// The log lines written since the restart, each with its colour.
QStringList logSince(const EventLog& log, qsizetype lines, qint64 trimmed) {
    QStringList out;
    for (qsizetype i = std::max<qsizetype>(0, lines - (log.trimmed() - trimmed));
         i < log.lines().size(); ++i)
        out << log.lines()[i] + QLatin1Char(' ') + colourText(log.lineColor(i));
    return out;
}

QString firstDifferentLine(const QStringList& ran, const QStringList& restarted) {
    for (qsizetype i = 0; i < std::max(ran.size(), restarted.size()); ++i) {
        const QString a = ran.value(i, QStringLiteral("(none)"));
        const QString b = restarted.value(i, QStringLiteral("(none)"));
        if (a != b)
            return QStringLiteral("line %1: \"%2\" / restarted \"%3\"").arg(i + 1).arg(a, b);
    }
    return {};
}

QStringList tableRows(Database& db, const QString& table) {
    QStringList out;
    for (const QStringList& row :
         rowsOf(db, QStringLiteral(R"(Select * From "%1" Order By rowid)").arg(table)))
        out << row.join(QLatin1Char('|'));
    return out;
}

// The first thing in which the restarted desk differs from the one that ran
// on: a field of the board, a line of the log since the restart, of the
// room-state file or of a table, or a box shown since the restart.
QString firstDifference(GoldenDesk& ran, Restarted& r) {
    BoardModel& a = ran.board();
    BoardModel& b = r.g.board();
    const std::vector<Field> seen = boardFields(a);
    const std::vector<Field> seenAgain = boardFields(b);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].second == seenAgain[i].second) continue;
        // The highlight of a report before the restart fades within five
        // seconds, which a restart outlasts.
        const bool fadedHighlight =
            seen[i].first == QStringLiteral("slot %1 panel colour").arg(r.highlighted) &&
            seen[i].second == colour(Colors::Red) &&
            seenAgain[i].second == colour(Colors::PanelNormal);
        if (fadedHighlight) continue;
        return QStringLiteral("%1: \"%2\" / restarted \"%3\"")
            .arg(seen[i].first, seen[i].second, seenAgain[i].second);
    }
    const QString log = firstDifferentLine(logSince(a.eventLog(), r.logLines, r.logTrimmed),
                                           logSince(b.eventLog(), 0, 0));
    if (!log.isEmpty()) return QStringLiteral("event log since the restart, ") + log;
    const QString file =
        firstDifferentLine(Cp949::decode(readBytes(ran.desk.iniPath())).split(QLatin1Char('\n')),
                           Cp949::decode(readBytes(r.g.desk.iniPath())).split(QLatin1Char('\n')));
    if (!file.isEmpty()) return QStringLiteral("room-state file, ") + file;
    for (const QString& table : {QStringLiteral("room.DB"), QStringLiteral("Cash.DB")}) {
        const QString rows =
            firstDifferentLine(tableRows(*ran.desk.db, table), tableRows(*r.g.desk.db, table));
        if (!rows.isEmpty()) return table + QStringLiteral(", row ") + rows;
    }
    const QString boxes = firstDifferentLine(
        ran.desk.dialogs.errors.mid(r.errors) + ran.desk.dialogs.infos.mid(r.infos),
        r.g.desk.dialogs.errors + r.g.desk.dialogs.infos);
    if (!boxes.isEmpty()) return QStringLiteral("boxes since the restart, ") + boxes;
    return {};
}

// Runs `steps` steps of the sequence of `seed`; after every step a second
// desk starts from the files the first has left and follows it through the
// next kFollowed steps, compared with it at the restart and after each step.
// The first difference fails, naming the step and the field.
void expectRestartsChangeNothing(quint32 seed, int steps) {
    constexpr int kFollowed = 3;
    GoldenDesk ran;
    startFurnished(ran);
    Happenings happen(seed);
    std::vector<std::unique_ptr<Restarted>> following;
    QString what = QStringLiteral("start");
    for (int step = 0; step <= steps; ++step) {
        auto r = std::make_unique<Restarted>(happen);
        r->after = QStringLiteral("step %1 (%2)").arg(step).arg(what);
        r->stepsLeft = kFollowed;
        r->logLines = ran.board().eventLog().lines().size();
        r->logTrimmed = ran.board().eventLog().trimmed();
        r->errors = ran.desk.dialogs.errors.size();
        r->infos = ran.desk.dialogs.infos.size();
        r->highlighted = ran.board().highlightTicks != 0 ? ran.board().highlightedSlot : QString();
        r->g.desk.copyFilesOf(ran.desk);
        r->g.desk.start();
        const QString atRestart = firstDifference(ran, *r);
        ASSERT_TRUE(atRestart.isEmpty())
            << "seed " << seed << ", restarted after " << r->after.toStdString() << ": "
            << atRestart.toStdString();
        following.push_back(std::move(r));
        if (step == steps) break;

        what = happen.step(ran);
        for (auto& f : following) {
            const QString followed = f->happen.step(f->g);
            ASSERT_EQ(followed, what)
                << "seed " << seed << ", restarted after " << f->after.toStdString();
        }
        for (auto& f : following) {
            const QString difference = firstDifference(ran, *f);
            ASSERT_TRUE(difference.isEmpty())
                << "seed " << seed << ", restarted after " << f->after.toStdString() << ", "
                << kFollowed - f->stepsLeft << " steps later, at step " << step + 1 << " ("
                << what.toStdString() << "): " << difference.toStdString();
            --f->stepsLeft;
        }
        std::erase_if(following, [](const auto& f) { return f->stepsLeft < 0; });
    }
}

class RestartChangesNothing : public ::testing::TestWithParam<quint32> {};

// The recorded sequences, and others from the same generator. Every step
// writes to disk at every desk, so the sequences are cut shorter than the
// recorded ones.
TEST_P(RestartChangesNothing, AfterAnyStep) {
    const bool recorded = QFile::exists(goldenPath(GetParam()));
    expectRestartsChangeNothing(GetParam(), recorded ? 200 : 150);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RestartChangesNothing,
                         ::testing::Values(1u, 7u, 2024u, 90210u, 31u, 3101u, 777u));

}  // namespace
