/*
 * Exercises ClerkActions, the desk side of the room board: the popup behind a room's state label,
 * the stay kind button, the room number button with its setup window, and payments taken in the
 * popup, plus the board's morning-call handling. ScriptedWindows answers every modal window with
 * preset results and records what it was shown; its `whileOpen` hook runs code in the middle of a
 * popup, so events can reach the board between the offer and the action. DeskRig wires one room
 * into slot 1 with a copied database, an ini file and the scripted windows, and restores it in a
 * chosen state. Each case builds a fresh rig, so cases share no state. Checks read back the view,
 * the slot, the ini keys, the history and ledger tables, the event log, the played sounds and the
 * fake dialogs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audit/AuditTrail.h"
#include "board/ClerkActions.h"
#include "board/RoomModalWindows.h"
#include "board/StayTime.h"
#include "board/StoredRoomState.h"
#include "store/Database.h"
#include "store/PaymentStore.h"
#include "store/IniStore.h"
#include "store/Query.h"
#include "store/RoomRecords.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

using A = RoomAction;
const std::optional<RoomAction> kNone;  // 취 소, or the popup's close box
// The text stored in rStatus for a ready room. start() compares against it to decide whether to
// seed a running stay, and the checks use it to tell a finished room from any other.
const QString kReady = storedText(RoomState::Finished);

// The popup and the room setup answer from the test. `whileOpen` runs while
// the window would be shown, as reports and ticks do in the real event loop.
class ScriptedWindows : public RoomModalWindows {
public:
    // Records the offer and the room, then runs `whileOpen` before answering. Anything the hook
    // does therefore falls between the board building its offer and ClerkActions acting on the
    // answer, which is how the tests stage a room that changes while the popup is up.
    PopupChoice runPopup(const RoomOffer& offer, const QString& room) override {
        offers.push_back(offer);
        rooms.push_back(room);
        if (whileOpen) whileOpen();
        return result;
    }
    PopupAnswer runPopup(const RoomOffer& offer, const QString& room,
                         const PaymentAsk& pay) override {
        // Kept so a test can check the open and paid amounts the popup was given; each call
        // overwrites it.
        asked = pay;
        // Delegating to the plain overload means offers, rooms and `whileOpen` are recorded here
        // too.
        const PopupChoice choice = runPopup(offer, room);
        // When a payment button is scripted, the action is dropped, so one answer never carries
        // both a payment and an action.
        return {payment ? std::nullopt : choice.action, payment, choice.idCheck};
    }
    RoomSetupResult runRoomSetup(int slot, const QString& room, Query& history) override {
        ++setups;
        // The rows are copied while the call runs, so a test can inspect the history the setup
        // window was handed after the call returns.
        historyRows = history.rows();
        setupSlot = slot;
        setupRoom = room;
        RoomSetupResult r;
        // Without a `setup` hook the result stays default-constructed, which
        // RoomSetupClosedWithoutResultsChangesNothing relies on to mean "closed without results".
        if (setup) setup(r);
        return r;
    }

    std::optional<RoomAction> result;  // none: cancelled or closed
    std::optional<PaymentChoice> payment;  // a method's button pressed instead
    // The PaymentAsk from the most recent payment-aware popup.
    PaymentAsk asked;
    // Called once per popup, including popups opened by the choose() calls it makes.
    std::function<void()> whileOpen;
    std::function<void(RoomSetupResult&)> setup;
    // One entry for each popup shown; empty means the board never opened one.
    std::vector<RoomOffer> offers;
    QStringList rooms;
    // How many times the setup window was opened.
    int setups = 0;
    int setupSlot = 0;
    QString setupRoom;
    // The history rows of the most recent setup call only.
    std::vector<QStringList> historyRows;
};

const QString kStayKey = QStringLiteral("200604011500");  // the stay that runs before each test
const QString kNow = QStringLiteral("200604011735");      // the fixture's clock

// Room 101 in slot 1, day-use fee 30000 and overnight fee 50000, on a board
// with a real database for its history and ledger.
struct DeskRig {
    // Copies a fresh database into the fixture's data directory before opening it, so every rig
    // starts with the same tables. The ledger is attached to the board before any key is written.
    // The ini writes give slot 1 the room name 101, panel 1, fees of 30000 and 50000, and key code
    // 129.
    DeskRig() {
        copyFreshDatabase(f.dataDir());
        db.open();
        f.board.setRecords(&ledger);
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName1"), QStringLiteral("101"));
        ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P1"), 1);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rd1"), 30000);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rs1"), 50000);
        ini.writeInteger(QStringLiteral("RoomKey"), QStringLiteral("r1"), 129);
    }

    // The room as the board restores it; a room that is not `Finish` has a
    // stay that began at 15:00 with its open ledger row.
    void start(const QString& state, int sleep) {
        // rStatus and Sleep are written for every state, including a ready room, so the restore
        // always reads both.
        ini.writeString(QStringLiteral("rStatus"), QStringLiteral("r1"), state);
        ini.writeInteger(QStringLiteral("Sleep"), QStringLiteral("r1"), sleep);
        // Only a room that is not ready gets a stay: Time from a 15:00 start, TimeEnd 16:10, a
        // morning call at 07:00 the next day, and an open ledger row keyed by kStayKey.
        if (state != kReady) {
            ini.writeString(
                QStringLiteral("Time"), QStringLiteral("r1"),
                StayTime::startingAt(QDateTime(QDate(2006, 4, 1), QTime(15, 0))).stored());
            ini.writeString(QStringLiteral("TimeEnd"), QStringLiteral("r1"),
                            QStringLiteral("16:10"));
            ini.writeString(QStringLiteral("Alram"), QStringLiteral("r1"),
                            QStringLiteral("2006-04-02 07:00"));
            // The row's kind and amount follow `sleep`: 1 gives 숙박 and 50000, anything else 대실 and
            // 30000. The empty third value leaves the row open.
            execSql(db,
                    QStringLiteral(R"(Insert Into "Cash.DB" Values('101','%1','','%2','%3'))")
                        .arg(kStayKey, sleep == 1 ? QStringLiteral("숙박") : QStringLiteral("대실"),
                             sleep == 1 ? QStringLiteral("50000") : QStringLiteral("30000")));
        }
        // Has to come after the ini keys and the ledger row are written, because the board
        // restores the slot from them.
        f.start();
        f.board.onSecondTick();  // the board's clock reads 17:35
        // A dialog error raised during the restore fails the case here, before it can be confused
        // with one raised by the action under test.
        EXPECT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join(';').toStdString();
    }

    // The "?" default makes a missing key show up as "?", so a check that expects an empty string
    // proves the key was written empty.
    QString stored(const QString& section, const QString& key = QStringLiteral("r1")) {
        return ini.readString(section, key, QStringLiteral("?"));
    }
    std::vector<QStringList> history() {
        // Rows come back in insertion order, so index 0 is the first row written.
        return rowsOf(db, QStringLiteral(R"(Select * From "room.DB" Order By rowid)"));
    }
    std::vector<QStringList> ledgerRows() {
        // Insertion order again: a row inserted before start() is index 0 and the running stay
        // comes after it.
        return rowsOf(db, QStringLiteral(R"(Select * From "Cash.DB" Order By rowid)"));
    }
    // Sets the scripted answer, then clicks slot 1's state label. The answer is only used if the
    // board actually opens the popup.
    void choose(std::optional<RoomAction> result) {
        windows.result = result;
        actions.onStateLabelClicked(1);
    }
    // Minutes pass, each with its tick.
    void pass(int minutes) {
        // One-minute steps with a tick after each, so any logic that runs per minute sees every
        // minute and not just the final time.
        for (int i = 0; i < minutes; ++i) {
            f.clock.advanceMinutes(1);
            f.board.onMinuteTick();
        }
    }
    QStringList historyWords() {
        QStringList words;
        // Joins column 3 (the action word) with column 4 (the Comm flag). For example, a
        // controller check-out reads "퇴실1" and a desk check-out reads "퇴실0".
        for (const auto& row : history()) words << row[3] + row[4];
        return words;
    }

    // Declaration order matters: the members below are built in this order, and `ini` and `db`
    // take their paths from `f`, so `f` has to come first.
    BoardFixture f;
    IniStore ini{f.iniPath()};
    Database db{f.dataDir()};
    RoomRecords ledger{db, f.clock, f.dialogs};
    ScriptedWindows windows;
    // Acts on the same board and database the checks read, with the scripted windows answering its
    // popups.
    ClerkActions actions{f.board, db, windows};
};

// Each action of the popup from each state where it is offered.
struct ActionCase {
    const char* from;
    int sleep;
    std::optional<RoomAction> result;  // what the clerk picks
    const char* label;
    // The Sleep value expected afterwards, both on the slot and in the ini.
    int sleepAfter;
    // 1 when the slot's guestOut flag must be set afterwards.
    int outMark;
    const char* time;  // "new", "kept" or "" (emptied)
    // The view's start text afterwards; empty when the room is ready.
    const char* startText;
    // The view's elapsed text afterwards. "2:35" is 17:35 minus the 15:00 start, "17:35" is the
    // check-out time, and "16:10" is the seeded TimeEnd.
    const char* elapsedText;
    const char* word;          // log and history; empty for no change
    const char* logWord;       // when the log says otherwise
    const char* ledgerEnd;     // the stay's ODateTime afterwards ("open" if the row is open)
    const char* ledgerAction;  // and its kind and amount
    const char* ledgerCash;
    // The file name the last played sound must end with; an empty string means no sound at all.
    const char* sound;
};

// For each row: restore the room, click its label with the scripted choice, then check the popup
// offer, label, kind, times, history, log, ledger, sound and morning call.
TEST(ClerkActions, EveryPopupActionFromEveryState) {
    const ActionCase cases[] = {
        // A new stay.
        {"완 료", 0, A::StartDayUse, "대 실", 0, 0, "new", "17:35", "0:00", "대실", "", "open",
         "대실", "30000", "bell.wav"},
        {"완 료", 1, A::StartOvernight, "숙 박", 1, 0, "new", "17:35", "0:00", "숙박", "", "open",
         "숙박", "50000", "bell.wav"},
        // A running stay.
        {"대 실", 0, A::CheckOut, "퇴 실", 0, 0, "kept", "15:00", "17:35", "퇴실", "", "open",
         "대실", "30000", "Bell2.Wav"},
        {"대 실", 0, A::CancelDayUse, "완 료", 0, 0, "", "", "0:00", "대실취소", "",
         "200604011735대실취소", "대실", "30000", ""},
        {"대 실", 0, A::ToOvernight, "숙 박", 1, 0, "kept", "15:00", "", "숙박전환", "", "open",
         "숙박", "50000", ""},
        {"숙 박", 1, A::CheckOut, "퇴 실", 1, 0, "kept", "15:00", "17:35", "퇴실", "", "open",
         "숙박", "50000", "Bell2.Wav"},
        {"숙 박", 1, A::CancelOvernight, "완 료", 0, 0, "", "", "0:00", "숙박취소", "",
         "200604011735숙박취소", "숙박", "50000", ""},
        {"숙 박", 1, A::ToDayUse, "대 실", 0, 0, "kept", "15:00", "", "대실전환", "", "open",
         "대실", "30000", ""},
        // The guest has left.
        {"퇴 실", 0, A::GoOut, "외 출", 0, 1, "kept", "15:00", "16:10", "외출", "", "open", "대실",
         "30000", ""},
        {"퇴 실", 0, A::DayUseGoesOn, "대 실", 0, 0, "kept", "15:00", "2:35", "대실유지", "",
         "open", "대실", "30000", "bell.wav"},
        {"퇴 실", 1, A::OvernightGoesOn, "숙 박", 1, 0, "kept", "15:00", "2:35", "숙박유지", "",
         "open", "숙박", "50000", "bell.wav"},
        {"퇴 실", 0, A::Clean, "청 소", 0, 0, "kept", "17:35", "0:00", "청소", "", "open", "대실",
         "30000", ""},
        {"퇴 실", 1, A::MoveRoom, "완 료", 0, 0, "", "", "0:00", "객실교체", "완료",
         "200604011735객실교체", "숙박", "50000", ""},
        // Gone out.
        {"외 출", 1, A::CheckOut, "퇴 실", 1, 0, "kept", "15:00", "17:35", "퇴실", "", "open",
         "숙박", "50000", "Bell2.Wav"},
        {"외 출", 0, A::DayUseGoesOn, "대 실", 0, 0, "kept", "15:00", "2:35", "대실유지", "",
         "open", "대실", "30000", "bell.wav"},
        {"외 출", 1, A::OvernightGoesOn, "숙 박", 1, 0, "kept", "15:00", "2:35", "숙박유지", "",
         "open", "숙박", "50000", "bell.wav"},
        // Cleaned.
        {"청 소", 0, A::Finish, "완 료", 0, 0, "", "", "0:00", "완료", "", "200604011735", "대실",
         "30000", ""},
        // Cancelled, or closed without a choice (the popup still holds its mode).
        {"대 실", 0, kNone, "대 실", 0, 0, "kept", "15:00", "", "", "", "open", "대실", "30000",
         ""},
        {"퇴 실", 1, kNone, "퇴 실", 1, 0, "kept", "15:00", "16:10", "", "", "open", "숙박",
         "50000", ""},
    };
    for (const ActionCase& c : cases) {
        const QString from = QString::fromUtf8(c.from);
        // Labels any failure with the starting state, the Sleep value and the chosen caption,
        // because the loop shares one test name.
        SCOPED_TRACE(QStringLiteral("%1 (Sleep %2) -> %3")
                         .arg(from)
                         .arg(c.sleep)
                         .arg(c.result ? actionCaption(*c.result) : QStringLiteral("-"))
                         .toStdString());
        // A fresh rig per case keeps each case's database, ini and log apart.
        DeskRig d;
        auto& f = d.f;
        d.start(from, c.sleep);
        // Snapshots taken after the restore and before the click, so "kept" and "unchanged" are
        // measured against the restored room.
        const QString timeBefore = f.board.slot(1).stayStart.stored();
        const QString alramBefore = f.board.slot(1).morningCall;
        const auto logBefore = f.board.eventLog().lines().size();

        d.choose(c.result);

        // Exactly one popup per click; a second one would mean the action reopened it.
        ASSERT_EQ(d.windows.offers.size(), 1u);
        if (c.result) {
            // The scripted choice must be among the offered actions, so no case passes by picking
            // something the popup never shows.
            EXPECT_TRUE(std::ranges::count(d.windows.offers[0].actions, *c.result));
        }
        EXPECT_EQ(d.windows.rooms, QStringList{QStringLiteral("101")});
        const SlotView& v = f.board.view(1);
        const RoomSlot& s = f.board.slot(1);
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(v.labelCaption, label);
        EXPECT_EQ(d.stored(QStringLiteral("rStatus")), label);
        EXPECT_EQ(storedValue(s.kind), c.sleepAfter);
        EXPECT_EQ(d.stored(QStringLiteral("Sleep")), QString::number(c.sleepAfter));
        EXPECT_EQ(v.kindGlyphFile,
                  c.sleepAfter == 1 ? QStringLiteral("moon.bmp") : QStringLiteral("imp.bmp"));
        EXPECT_EQ(s.guestOut, c.outMark == 1);
        const QString time = QString::fromUtf8(c.time);
        // "new" expects a stay started at the clock's 17:35, "kept" expects the seeded 15:00
        // start, and "" expects the start to be emptied.
        const QString timeAfter = time == QStringLiteral("new")
                                      ? StayTime::startingAt(f.clock.now()).stored()
                                  : time == QStringLiteral("kept") ? timeBefore
                                                                   : QString();
        EXPECT_EQ(s.stayStart.stored(), timeAfter);
        // The ini's Time key always mirrors the slot's stay start, whatever the case expects.
        EXPECT_EQ(d.stored(QStringLiteral("Time")), s.stayStart.stored());
        EXPECT_EQ(v.startText, QString::fromUtf8(c.startText));
        EXPECT_EQ(v.elapsedText, QString::fromUtf8(c.elapsedText));
        if (c.result == A::CheckOut) {
            // Check-out overwrites the seeded 16:10 with the clock's 17:35.
            EXPECT_EQ(d.stored(QStringLiteral("TimeEnd")), QStringLiteral("17:35"));
        }

        const QString word = QString::fromUtf8(c.word);
        // The log word differs from the history word only where the case says so. Room change, for
        // example, logs "완료" while history records "객실교체".
        const QString logWord = *c.logWord ? QString::fromUtf8(c.logWord) : word;
        const auto rows = d.history();
        // No word means nothing happened: no history row, no new log line, the button font stays
        // navy and rStatus keeps the starting state.
        if (word.isEmpty()) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(f.board.eventLog().lines().size(), logBefore);
            EXPECT_EQ(v.buttonFontColor, Colors::Navy);
            EXPECT_EQ(d.stored(QStringLiteral("rStatus")), from);
        } else {
            ASSERT_EQ(rows.size(), 1u);
            // A desk action writes one history row at 1735 with its word and a Comm of "0"; the
            // controller's rows carry "1" instead.
            EXPECT_EQ(rows[0], (QStringList{"101", "20060401", "1735", word, "0"}));
            // Every logged line is the room number, "호 " and the word.
            EXPECT_EQ(f.board.eventLog().lines().last(), QStringLiteral("101호 ") + logWord);
            EXPECT_EQ(v.buttonFontColor, Colors::Maroon);
        }

        const QString end = QString::fromUtf8(c.ledgerEnd);
        const auto cash = d.ledgerRows();
        // Every case ends with the one ledger row. A new stay replaces no row because a ready room
        // had none.
        ASSERT_EQ(cash.size(), 1u);
        // The key is kNow for a stay begun in this case and kStayKey otherwise. An ended stay
        // carries the 17:35 stamp followed by the ending word, or the bare stamp when it is
        // finished through 청소.
        EXPECT_EQ(cash[0], (QStringList{"101", time == QStringLiteral("new") ? kNow : kStayKey,
                                        end == QStringLiteral("open") ? QString() : end,
                                        QString::fromUtf8(c.ledgerAction),
                                        QString::fromUtf8(c.ledgerCash)}));

        if (*c.sound) {
            ASSERT_FALSE(f.sound.played.isEmpty());
            // Only the file name is compared, not the directory the sound was played from.
            EXPECT_TRUE(
                f.sound.played.last().endsWith(QLatin1Char('/') + QString::fromUtf8(c.sound)));
        } else {
            EXPECT_TRUE(f.sound.played.isEmpty());
        }
        // A finished room forgets its morning call; every other keeps it.
        if (label == kReady) {
            // The call is cleared both on the slot and in the ini key.
            EXPECT_EQ(s.morningCall, QString());
            EXPECT_EQ(d.stored(QStringLiteral("Alram")), QString());
            EXPECT_EQ(v.startColor, Colors::Black);
            EXPECT_EQ(v.elapsedFontColor, Colors::White);
            EXPECT_EQ(v.labelColor, Colors::Green);
            EXPECT_EQ(s.clockRunning, 1);
        } else {
            EXPECT_EQ(s.morningCall, alramBefore);
        }
        EXPECT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join(';').toStdString();
    }
}

TEST(ClerkActions, RoomChangeChargesNothingUnderFifteenMinutes) {
    const struct {
        // The minutes between starting the stay and the room change.
        int minutes;
        // The amount expected on the ledger row after the room change.
        const char* cash;
    } cases[] = {{14, "0"}, {15, "30000"}};
    // With the stay started at 17:35, 14 minutes put the check-out and room change at 17:49 and
    // charge 0; 15 minutes put them at 17:50 and charge the full 30000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        DeskRig d;
        d.start(kReady, 0);
        d.choose(A::StartDayUse);  // 대 실
        d.pass(c.minutes);
        d.choose(A::CheckOut);  // 퇴 실
        d.choose(A::MoveRoom);  // 객실교체
        // The ledger's end value is the clock's stamp at the moment of the change, followed by the
        // word.
        const QString moved = stampText(d.f.clock.now()) + QStringLiteral("객실교체");
        EXPECT_EQ(d.ledgerRows(), (std::vector<QStringList>{{"101", kNow, moved, "대실", c.cash}}));
    }
}

TEST(ClerkActions, TicksDuringThePopupCountForTheChosenAction) {
    DeskRig d;
    d.start(kReady, 0);
    d.choose(A::StartDayUse);  // 대 실
    // One minute short of the 15 that make a room change chargeable.
    d.pass(14);
    d.choose(A::CheckOut);  // 퇴 실

    // The fifteenth minute passes while the popup is shown: the room change
    // chosen afterwards charges the stay.
    d.windows.whileOpen = [&] { d.pass(1); };
    // The tick inside the popup leaves the room checked out, so the choice is carried out, and the
    // elapsed time is taken when the action runs, not when the popup opened.
    d.choose(A::MoveRoom);
    EXPECT_EQ(d.ledgerRows()[0][4], QStringLiteral("30000"));
    // No "state changed" notice: a tick alone does not void the clerk's choice.
    EXPECT_TRUE(d.f.dialogs.infos.isEmpty());
}

TEST(ClerkActions, ChoiceForAStateTheRoomNoLongerHasIsNotCarriedOut) {
    using Ledger = std::vector<std::pair<QString, QString>>;  // IDateTime, ODateTime
    const QString k = kStayKey;
    // While the popup is open: a controller event of room 101 (key 129), or
    // "kind" (the stay kind button), "renumber" or "tick".
    const struct {
        // A one-byte controller event, or one of the words "kind", "renumber" or "tick".
        const char* meanwhile;
        const char* from;
        int sleep;
        std::optional<RoomAction> result;
        // Whether the chosen action went ahead despite the interruption.
        bool carriedOut;
        // The label and stored state expected afterwards, whether the change came from the
        // interruption or from the choice.
        const char* labelAfter;
        QStringList historyAfter;  // Action + Comm
        Ledger ledgerAfter;
    } cases[] = {
        {"\x03", "완 료", 0, A::StartDayUse, false, "대 실", {"대실1"}, {{kNow, ""}}},  // stay
                                                                                        // started
        {"\x04", "대 실", 0, A::CancelDayUse, false, "퇴 실", {"퇴실1"}, {{k, ""}}},  // checked out
        {"\x06", "청 소", 0, A::Finish, false, "완 료", {"완료1"}, {{k, kNow}}},      // finished
        {"\x05", "퇴 실", 1, A::MoveRoom, false, "청 소", {"청소1"}, {{k, ""}}},      // cleaned
        {"kind", "완 료", 0, A::StartDayUse, false, "완 료", {}, {}},
        {"renumber", "대 실", 0, A::CheckOut, false, "대 실", {}, {{k, ""}}},
        // Changes that leave the room in its state: the choice stands.
        {"\x01", "대 실", 0, A::CheckOut, true, "퇴 실", {"문열림1", "퇴실0"}, {{k, ""}}},
        {"\x03", "숙 박", 1, A::ToDayUse, true, "대 실", {"숙박유지1", "대실전환0"}, {{k, ""}}},
        {"tick", "대 실", 0, A::ToOvernight, true, "숙 박", {"숙박전환0"}, {{k, ""}}},
        // Nothing chosen: nothing to tell.
        {"\x04", "대 실", 0, kNone, true, "퇴 실", {"퇴실1"}, {{k, ""}}},
    };
    // Each case opens the popup, lets the interruption happen inside it, then answers with the
    // scripted choice. An action is refused whenever the room's state, kind or number has moved
    // on.
    for (const auto& c : cases) {
        // The events are single bytes below 0x80, so Latin-1 maps each one to the same code point.
        const QString meanwhile = QString::fromLatin1(c.meanwhile);
        SCOPED_TRACE(
            QStringLiteral("%1 from %2, choice %3")
                .arg(meanwhile.size() == 1 ? QString::number(meanwhile[0].unicode()) : meanwhile,
                     QString::fromUtf8(c.from))
                .arg(c.result ? actionCaption(*c.result) : QStringLiteral("-"))
                .toStdString());
        DeskRig d;
        d.start(QString::fromUtf8(c.from), c.sleep);
        d.windows.whileOpen = [&] {
            if (meanwhile == QStringLiteral("kind")) {
                // Toggling the kind of a ready room swaps the offered start action, so the
                // StartDayUse picked afterwards no longer fits.
                d.actions.toggleStayKind(1);
            } else if (meanwhile == QStringLiteral("renumber")) {
                // Renumbers the slot directly, without the setup window, and reports the view
                // change the way the board does.
                d.f.board.slot(1).roomName = QStringLiteral("109");
                d.f.board.editView(1).buttonCaption = QStringLiteral("109");
                d.f.board.viewChanged(1);
            } else if (meanwhile == QStringLiteral("tick")) {
                d.f.board.onMinuteTick();
            } else {
                // The event is sent as a block of "\x81" followed by the case's byte, the same
                // form the other tests use for controller events.
                d.f.board.onControllerBlock(QByteArray("\x81", 1) + c.meanwhile);
            }
        };
        d.choose(c.result);

        EXPECT_EQ(d.f.board.view(1).labelCaption, QString::fromUtf8(c.labelAfter));
        EXPECT_EQ(d.stored(QStringLiteral("rStatus")), QString::fromUtf8(c.labelAfter));
        EXPECT_EQ(d.historyWords(), c.historyAfter);
        Ledger ledger;
        // Only the start and end keys are compared, as (IDateTime, ODateTime) pairs.
        for (const QStringList& row : d.ledgerRows()) ledger.emplace_back(row[1], row[2]);
        EXPECT_EQ(ledger, c.ledgerAfter);
        const QStringList told{QStringLiteral(
            "101호의 상태가 바뀌어 선택하신 작업을 하지 않았습니다. 다시 선택하여 주십시오")};
        // The notice appears exactly once for a refused choice and never otherwise. With no choice
        // made (the last case) there is nothing to refuse, even though the controller moved the
        // room on.
        EXPECT_EQ(d.f.dialogs.infos, c.carriedOut ? QStringList() : told);
        EXPECT_TRUE(d.f.dialogs.errors.isEmpty()) << d.f.dialogs.errors.join(';').toStdString();
    }
}

TEST(ClerkActions, NoPopupForASlotWithoutARoomNumber) {
    DeskRig d;
    // A two-character name: the board treats the slot as having no room number, so the label click
    // opens nothing.
    d.ini.writeString(QStringLiteral("Name"), QStringLiteral("LName1"), QStringLiteral("10"));
    d.start(kReady, 0);
    d.choose(A::StartDayUse);
    EXPECT_TRUE(d.windows.offers.empty());
    EXPECT_TRUE(d.history().empty());
}

TEST(ClerkActions, PictureThatCannotBeLoadedEndsTheActionWithItsError) {
    DeskRig d;
    d.start(kReady, 0);
    // A file that is not a bitmap under the picture's name, so loading it fails with a dialog
    // error.
    writeBytes(QDir(d.f.dataDir()).filePath(QStringLiteral("bed.bmp")), "not a picture");
    d.choose(A::StartDayUse);
    ASSERT_EQ(d.f.dialogs.errors.size(), 1);
    // The pictures are loaded before anything of the change is done.
    EXPECT_TRUE(d.f.board.eventLog().lines().isEmpty());
    // The room stays ready in memory, on the label and in the ini, so a failed load leaves nothing
    // half applied.
    EXPECT_EQ(d.f.board.slot(1).state, RoomState::Finished);
    EXPECT_EQ(d.f.board.view(1).labelCaption, kReady);
    EXPECT_EQ(d.stored(QStringLiteral("rStatus")), kReady);
    EXPECT_TRUE(d.history().empty());
    EXPECT_TRUE(d.ledgerRows().empty());
}

// ---- the stay kind button ------------------------------------------------

TEST(ClerkActions, StayKindButtonSwitchesTheKindInEveryState) {
    const struct {
        const char* state;
        int sleep;
        // The label expected after the toggle.
        const char* label;  // afterwards
        // For a ready room this colour is the only visible sign of the kind: Green for day use,
        // LightPink for overnight.
        WinColor labelColor;
        // The kind word the running stay is converted to, which is also the ledger row's new kind.
        const char* kind;  // of the converted stay; "" when none runs
        // The converted stay's fee expected on the ledger row.
        const char* cash;
    } cases[] = {
        {"완 료", 0, "완 료", Colors::LightPink, "", ""},
        {"완 료", 1, "완 료", Colors::Green, "", ""},
        {"대 실", 0, "숙 박", Colors::Red, "숙박", "50000"},
        {"숙 박", 1, "대 실", Colors::Blue, "대실", "30000"},
        // The label and the stored state keep showing the room's state.
        {"청 소", 0, "청 소", Colors::Gray, "숙박", "50000"},
        {"퇴 실", 1, "퇴 실", Colors::Purple, "대실", "30000"},
        {"외 출", 0, "외 출", Colors::Yellow, "숙박", "50000"},
    };
    // Runs the toggle once per case and checks both what changes (the kind) and what must not (the
    // label of a stay that is not running, the start text, the button font, the sound).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        DeskRig d;
        auto& f = d.f;
        d.start(QString::fromUtf8(c.state), c.sleep);
        const QString startText = f.board.view(1).startText;

        d.actions.toggleStayKind(1);

        // The toggle flips Sleep between 0 and 1.
        const int sleep = 1 - c.sleep;
        const QString label = QString::fromUtf8(c.label);
        const SlotView& v = f.board.view(1);
        EXPECT_EQ(storedValue(f.board.slot(1).kind), sleep);
        EXPECT_EQ(d.stored(QStringLiteral("Sleep")), QString::number(sleep));
        EXPECT_EQ(v.kindGlyphFile,
                  sleep == 1 ? QStringLiteral("moon.bmp") : QStringLiteral("imp.bmp"));
        EXPECT_EQ(v.labelCaption, label);
        EXPECT_EQ(v.labelColor, c.labelColor);
        EXPECT_EQ(d.stored(QStringLiteral("rStatus")), label);
        // Stays navy even when the toggle writes history, unlike the popup actions that turn it
        // maroon.
        EXPECT_EQ(v.buttonFontColor, Colors::Navy);
        EXPECT_EQ(v.startText, startText);
        EXPECT_TRUE(f.sound.played.isEmpty());
        const QString kind = QString::fromUtf8(c.kind);
        if (kind.isEmpty()) {
            EXPECT_TRUE(d.history().empty());
            EXPECT_TRUE(d.ledgerRows().empty());
            // The popup now offers the other kind of stay.
            EXPECT_EQ(offeredActions(f.board.slot(1).state, f.board.slot(1).kind).actions,
                      std::vector<RoomAction>{sleep == 1 ? A::StartOvernight : A::StartDayUse});
        } else {
            // A running stay's conversion is logged with Comm "0", and its ledger row keeps its
            // start key and open end while taking the new kind and fee.
            EXPECT_EQ(d.historyWords(), QStringList{kind + QStringLiteral("전환0")});
            EXPECT_EQ(f.board.eventLog().lines().last(), QStringLiteral("101호 %1전환").arg(kind));
            EXPECT_EQ(
                d.ledgerRows(),
                (std::vector<QStringList>{{"101", kStayKey, "", kind, QString::fromUtf8(c.cash)}}));
        }
    }
}

// ---- the room number button ----------------------------------------------

TEST(ClerkActions, RoomSetupGetsTheRoomsHistory) {
    DeskRig d;
    d.start(kReady, 0);
    // Two rows of 101, one of 102 and two of "호수", written at 09:00 through 09:04.
    const std::pair<const char*, int> rows[] = {
        {"101", 0}, {"102", 1}, {"101", 2}, {"호수", 3}, {"호수", 4}};
    for (const auto& [room, minute] : rows) {
        // A distinct minute per row, so column 2 (HHMM) shows which row is which.
        d.f.clock.set(QDateTime(QDate(2006, 4, 1), QTime(9, minute)));
        d.ledger.addHistory(QString::fromUtf8(room), QStringLiteral("청소"), QStringLiteral("0"));
    }
    // The setup window receives only room 101's history; 102 and "호수" are filtered out.
    d.actions.onRoomButtonClicked(1);
    EXPECT_EQ(d.windows.setupRoom, QStringLiteral("101"));
    EXPECT_EQ(d.windows.setupSlot, 1);
    ASSERT_EQ(d.windows.historyRows.size(), 2u);  // newest first
    EXPECT_EQ(d.windows.historyRows[0][2], QStringLiteral("0902"));
    EXPECT_EQ(d.windows.historyRows[1][2], QStringLiteral("0900"));

    // A slot without a number sees the rows of "호수", oldest first.
    d.actions.onRoomButtonClicked(2);
    EXPECT_EQ(d.windows.setupRoom, QStringLiteral("호수"));
    EXPECT_EQ(d.windows.setupSlot, 2);
    ASSERT_EQ(d.windows.historyRows.size(), 2u);
    EXPECT_EQ(d.windows.historyRows[0][2], QStringLiteral("0903"));
}

TEST(ClerkActions, RoomSetupResultsAreAppliedAndSaved) {
    const struct {
        const char* name;
        // The key code the setup window returns.
        int key;
        // Whether the window reports fees as saved; the hook sets the slot's fees to 25000 and
        // 45000 when it does.
        bool fees;
        const char* caption;  // afterwards, as shown and stored
        // The RoomKey value expected in the ini afterwards.
        const char* storedKey;
    } cases[] = {
        {"305", 133, false, "305", "133"},
        {"30", 133, false, "101", "129"},    // fewer than three characters
        {"3055", 133, false, "101", "129"},  // more
        {"", 0, true, "101", "129"},
        {"306", 0x10085, true, "306", "133"},  // the key code's low 16 bits
    };
    // A name is taken only when it has exactly three characters; a rejected or empty name leaves
    // both the caption and the stored key at 101 and 129, even when a key code is returned.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskRig d;
        d.start(kReady, 0);
        // The hook writes the new fees onto the slot itself, as the setup window would.
        // ClerkActions only writes them to the ini when feesSaved is true.
        d.windows.setup = [&](RoomSetupResult& r) {
            r.newRoomName = QString::fromUtf8(c.name);
            r.newKeyCode = c.key;
            r.feesSaved = c.fees;
            if (c.fees) {
                d.f.board.slot(1).dayUseFee = 25000;
                d.f.board.slot(1).overnightFee = 45000;
            }
        };
        d.actions.onRoomButtonClicked(1);
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(d.f.board.view(1).buttonCaption, caption);
        EXPECT_EQ(d.stored(QStringLiteral("Name"), QStringLiteral("LName1")), caption);
        // 0x10085 keeps its low 16 bits, 0x0085, which is 133.
        EXPECT_EQ(d.stored(QStringLiteral("RoomKey")), QString::fromUtf8(c.storedKey));
        EXPECT_EQ(d.stored(QStringLiteral("Money"), QStringLiteral("rd1")),
                  c.fees ? "25000" : "30000");
        EXPECT_EQ(d.stored(QStringLiteral("Money"), QStringLiteral("rs1")),
                  c.fees ? "45000" : "50000");
    }
}

TEST(ClerkActions, RenumberedRoomTakesItsRunningStayAlong) {
    // Three events in one block. From each starting state below they close the running stay with
    // the bare 17:35 stamp, as the two kNone cases expect.
    const auto finishByController = [](DeskRig& d) {
        d.f.board.onControllerBlock(QByteArray("\x81\x04\x81\x05\x81\x06", 6));
    };
    const struct {
        const char* from;
        int sleep;
        // The popup action that ends the stay; when empty, the controller ends it instead.
        std::optional<RoomAction>
            result;  // the stay's end chosen in the popup; none: by the controller
        // The running stay's ODateTime expected once it has ended.
        const char* end;
    } cases[] = {
        {"대 실", 0, A::CancelDayUse, "200604011735대실취소"},
        {"숙 박", 1, A::CancelOvernight, "200604011735숙박취소"},
        {"퇴 실", 1, A::MoveRoom, "200604011735객실교체"},
        {"청 소", 0, A::Finish, "200604011735"},
        {"숙 박", 1, kNone, "200604011735"},
        {"대 실", 0, kNone, "200604011735"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " +
                     (c.result ? actionCaption(*c.result).toStdString() : std::string("-")));
        DeskRig d;
        // An earlier, settled stay of 101, inserted before start() so it becomes row 0 and the
        // running stay row 1.
        execSql(
            d.db,
            QStringLiteral(
                R"(Insert Into "Cash.DB" Values('101','200603311000','200603311200','대실','30000'))"));
        d.start(QString::fromUtf8(c.from), c.sleep);
        d.windows.setup = [](RoomSetupResult& r) {
            r.newRoomName = QStringLiteral("201");
            // The same key code as before, so only the name changes.
            r.newKeyCode = 129;
        };
        d.actions.onRoomButtonClicked(1);
        ASSERT_EQ(d.f.board.view(1).buttonCaption, QStringLiteral("201"));
        // Renumbered in the same step, before anything else can happen.
        EXPECT_EQ(d.ledgerRows()[1][0], QStringLiteral("201"));

        if (c.result)
            d.choose(c.result);
        else
            finishByController(d);
        const auto rows = d.ledgerRows();
        ASSERT_EQ(rows.size(), 2u);
        // The settled stay keeps its number; the running one ended under the new.
        EXPECT_EQ(rows[0][0], QStringLiteral("101"));
        // The settled stay keeps its own end as well as its number.
        EXPECT_EQ(rows[0][2], QStringLiteral("200603311200"));
        EXPECT_EQ(rows[1][0], QStringLiteral("201"));
        EXPECT_EQ(rows[1][1], kStayKey);
        // The running stay ends under 201 with the ending the case expects.
        EXPECT_EQ(rows[1][2], QString::fromUtf8(c.end));
        EXPECT_TRUE(d.f.dialogs.errors.isEmpty()) << d.f.dialogs.errors.join(';').toStdString();
    }

    // A ready room has no running stay to take along.
    DeskRig d;
    // An open row with an earlier start. The slot is ready and has no running stay, so renumbering
    // leaves this row under 101.
    execSql(d.db, QStringLiteral(
                      R"(Insert Into "Cash.DB" Values('101','200603311000','','대실','30000'))"));
    d.start(kReady, 0);
    d.windows.setup = [](RoomSetupResult& r) { r.newRoomName = QStringLiteral("201"); };
    d.actions.onRoomButtonClicked(1);
    EXPECT_EQ(d.ledgerRows()[0][0], QStringLiteral("101"));
}

TEST(ClerkActions, NumberGivenToASlotWithoutOneShowsItsStayKindButton) {
    DeskRig d;
    // A one-character name: the slot has no number and hides its kind button.
    d.ini.writeString(QStringLiteral("Name"), QStringLiteral("LName1"), QStringLiteral("1"));
    d.start(kReady, 0);
    ASSERT_FALSE(d.f.board.view(1).kindVisible);
    d.windows.setup = [](RoomSetupResult& r) { r.newRoomName = QStringLiteral("201"); };
    d.actions.onRoomButtonClicked(1);
    EXPECT_EQ(d.f.board.view(1).buttonCaption, QStringLiteral("201"));
    EXPECT_TRUE(d.f.board.view(1).kindVisible);
    d.choose(A::StartDayUse);
    // The popup now names the new room.
    EXPECT_EQ(d.windows.rooms, QStringList{QStringLiteral("201")});
}

TEST(ClerkActions, ResetForgetsTheRoom) {
    DeskRig d;
    // Memo and DoorStatus are seeded only to prove that the reset empties them too.
    d.ini.writeString(QStringLiteral("Memo"), QStringLiteral("r1"), QStringLiteral("창가 방"));
    d.ini.writeInteger(QStringLiteral("DoorStatus"), QStringLiteral("r1"), 1);
    // A checked-out overnight stay, so there is a running stay, a call and a check-out time for
    // the reset to clear.
    d.start(storedText(RoomState::CheckedOut), 1);
    d.windows.setup = [](RoomSetupResult& r) { r.resetRequested = true; };
    d.actions.onRoomButtonClicked(1);

    const SlotView& v = d.f.board.view(1);
    EXPECT_EQ(v.buttonCaption, QStringLiteral("호수"));
    EXPECT_EQ(v.labelCaption, kReady);
    EXPECT_EQ(v.labelColor, Colors::Green);
    EXPECT_FALSE(v.kindVisible);
    EXPECT_EQ(v.kindGlyphFile, QStringLiteral("imp.bmp"));
    EXPECT_EQ(v.startText, QString());
    EXPECT_EQ(v.elapsedText, QString());
    EXPECT_TRUE(v.visible);
    // The panel shows what the file keeps now, as it would after a restart.
    EXPECT_EQ(v.doorImage, QString());
    EXPECT_EQ(v.hint, QString());

    const RoomSlot& s = d.f.board.slot(1);
    // The ini keeps "1" as the name while the button shows "호수", the same way a slot without a
    // number is shown after a restart.
    EXPECT_EQ(s.roomName, QStringLiteral("1"));
    EXPECT_EQ(s.keyCode, 0);
    EXPECT_EQ(s.clockRunning, 0);
    EXPECT_EQ(s.kind, StayKind::DayUse);
    EXPECT_EQ(s.dayUseFee + s.overnightFee, 0);
    EXPECT_TRUE(s.stayStart.isEmpty() && s.morningCall.isEmpty() && s.checkoutTime.isEmpty() &&
                s.repeatKey.isEmpty());

    EXPECT_EQ(d.stored(QStringLiteral("Name"), QStringLiteral("LName1")), QStringLiteral("1"));
    EXPECT_EQ(d.stored(QStringLiteral("Sleep")), QStringLiteral("0"));
    const std::pair<const char*, const char*> emptied[] = {
        {"rStatus", "r1"},    {"RoomKey", "r1"}, {"TimeEnd", "r1"},
        {"Money", "rd1"},     {"Money", "rs1"},  {"Time", "r1"},
        {"DoorStatus", "r1"}, {"Alram", "r1"},   {"Memo", "r1"}};
    // Every key listed has to read back as empty rather than "?", so each is written empty and
    // none is removed.
    for (const auto& [section, key] : emptied)
        EXPECT_EQ(d.stored(QString::fromLatin1(section), QString::fromLatin1(key)), QString())
            << section;

    // The clock is off, the controller no longer finds the room, and the
    // label offers no popup.
    d.f.board.onMinuteTick();
    EXPECT_EQ(d.f.board.view(1).elapsedText, QString());
    // A controller event for the room no longer reaches this slot, so its label stays ready.
    d.f.board.onControllerBlock(QByteArray("\x81\x03", 2));
    EXPECT_EQ(d.f.board.view(1).labelCaption, kReady);
    d.choose(A::StartDayUse);
    EXPECT_TRUE(d.windows.offers.empty());
}

// With no setup hook, the scripted window returns a default result.
TEST(ClerkActions, RoomSetupClosedWithoutResultsChangesNothing) {
    DeskRig d;
    d.start(storedText(RoomState::DayUse), 0);
    const SlotView before = d.f.board.view(1);
    const QByteArray file = readBytes(d.f.iniPath());
    d.actions.onRoomButtonClicked(1);
    EXPECT_EQ(d.windows.setups, 1);
    // The whole view compares equal to the snapshot taken before the click.
    EXPECT_EQ(d.f.board.view(1), before);
    // The ini file is byte for byte the same, so nothing was rewritten.
    EXPECT_EQ(readBytes(d.f.iniPath()), file);
}

// A stay is cancelled or changes its kind only after a yes to a question that
// names the room and the amounts; a no leaves everything as it was. 퇴실 and a
// finished room's kind ask nothing.
TEST(ClerkActions, CancelOrKindChangeOfAStayAsksFirst) {
    const struct {
        const char* state;
        int sleep;
        // With no popup action, the case presses the stay kind button instead.
        std::optional<RoomAction> popup;  // none: the stay kind button
        // The exact question expected, with the fees written with a thousands separator (30000 as
        // "30,000").
        const char* question;             // "" for none
    } cases[] = {
        {"대 실", 0, A::CancelDayUse,
         "101호 대실 30,000원을 취소하시겠습니까?\n취소한 요금은 정산에 들어가지 않습니다."},
        {"숙 박", 1, A::CancelOvernight,
         "101호 숙박 50,000원을 취소하시겠습니까?\n취소한 요금은 정산에 들어가지 않습니다."},
        {"숙 박", 1, A::ToDayUse, "101호 숙박 50,000원을 대실 30,000원으로 바꾸시겠습니까?"},
        {"퇴 실", 0, std::nullopt, "101호 대실 30,000원을 숙박 50,000원으로 바꾸시겠습니까?"},
        {"대 실", 0, A::CheckOut, ""},
        {"완 료", 0, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Each case runs twice, once for each answer, on fresh rigs.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.state) + (yes ? " yes" : " no") +
                         (c.popup ? " popup" : " kind button"));
            DeskRig d;
            auto& f = d.f;
            d.start(QString::fromUtf8(c.state), c.sleep);
            const RoomSlot before = f.board.slot(1);
            const auto ledgerBefore = d.ledgerRows();
            // The fake dialog answers the next question with `yes`.
            f.dialogs.answers = {yes};
            if (c.popup)
                d.choose(c.popup);
            else
                d.actions.toggleStayKind(1);
            const QString question = QString::fromUtf8(c.question);
            if (question.isEmpty()) {
                EXPECT_TRUE(f.dialogs.questions.isEmpty());
                // For the cases that ask nothing, the only check is that no question was asked.
                continue;
            }
            EXPECT_EQ(f.dialogs.questions, QStringList{question});
            if (yes) {
                EXPECT_FALSE(d.history().empty());
                // A yes lets the change through, so history and ledger both move.
                EXPECT_NE(d.ledgerRows(), ledgerBefore);
            } else {
                // On a no, the whole slot compares equal to its snapshot.
                EXPECT_EQ(f.board.slot(1), before);
                EXPECT_TRUE(d.history().empty());
                EXPECT_EQ(d.ledgerRows(), ledgerBefore);
            }
        }
    }
}


// A morning call that sounds blinks its panel until the clerk confirms it;
// the confirmation and a call left unconfirmed for ten minutes go to the log
// and the trail, and a call without a sound device is said on the board.
TEST(DueMorningCall, BlinksUntilConfirmedAndGoesToTheLogAndTrail) {
    DeskRig d;
    auto& f = d.f;
    // An overnight stay whose seeded morning call is at 07:00 the next day.
    d.start(QStringLiteral("숙 박"), 1);  // a call at 2006-04-02 07:00
    // No sound device, so the board shows a notice instead of playing the call.
    f.sound.device = false;
    // Ten seconds past the call time; the minute tick that follows finds the call due.
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 0, 10)));
    f.board.onMinuteTick();
    ASSERT_EQ(f.board.dueCalls.size(), 1);
    EXPECT_EQ(f.board.dueCalls[0].room, QStringLiteral("101"));
    EXPECT_TRUE(f.board.view(1).callDue);
    // The notice starts with the time it was raised and names the room and the call time.
    EXPECT_EQ(f.board.notice(),
              QStringLiteral("07:00 소리 장치가 없어 모닝콜 소리가 나지 않습니다 (101호 07:00). "
                             "스피커 연결을 확인해 주십시오"));
    const QString unconfirmed = QStringLiteral("101호 모닝콜미확인");
    // Nine minutes on, it is 07:09:10: not yet ten minutes unconfirmed.
    d.pass(9);
    EXPECT_FALSE(f.board.eventLog().lines().contains(unconfirmed));
    // The tenth minute, 07:10:10, logs the unconfirmed call.
    d.pass(1);
    EXPECT_EQ(f.board.eventLog().lines().last(), unconfirmed);
    d.pass(5);
    // Five more minutes add no second line: the call is logged as unconfirmed only once.
    EXPECT_EQ(f.board.eventLog().lines().count(unconfirmed), 1);  // told once
    EXPECT_TRUE(f.board.view(1).callDue);                         // still blinking

    // Confirming logs the confirmation, drops the call from the due list and stops the blinking.
    f.board.confirmMorningCall(1);
    EXPECT_EQ(f.board.eventLog().lines().last(), QStringLiteral("101호 모닝콜확인"));
    EXPECT_TRUE(f.board.dueCalls.isEmpty());
    EXPECT_FALSE(f.board.view(1).callDue);
    // With nothing due, a second confirmation writes nothing.
    f.board.confirmMorningCall(1);  // nothing due: nothing more
    EXPECT_EQ(f.board.eventLog().lines().count(QStringLiteral("101호 모닝콜확인")), 1);

    QStringList trail;
    // The newest trail rows are prepended, which puts the morning-call entries back in the order
    // they were written.
    for (const audit::Row& row : audit::newest(d.db.connection(), 10))
        if (row.action.startsWith(QStringLiteral("morning_call"))) trail.prepend(row.action);
    EXPECT_EQ(trail, (QStringList{"morning_call_unconfirmed", "morning_call_confirmed"}));
    EXPECT_TRUE(f.dialogs.questions.isEmpty());  // nothing waited for anyone
}

// A call changed or cleared while it waits is no longer waited for.
TEST(DueMorningCall, ChangedCallIsNoLongerDue) {
    DeskRig d;
    auto& f = d.f;
    d.start(QStringLiteral("숙 박"), 1);
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 0, 10)));
    f.board.onMinuteTick();
    ASSERT_EQ(f.board.dueCalls.size(), 1);
    // Moving the waiting call to 07:01 takes it off the due list at once, without waiting for a
    // tick.
    f.board.setMorningCall(1, QString(), QStringLiteral("2006-04-02 07:01"));
    EXPECT_TRUE(f.board.dueCalls.isEmpty());
    EXPECT_FALSE(f.board.view(1).callDue);
}

}  // namespace

namespace {

// The payments of the stay in the ledger: method, amount, grade, reason.
std::vector<QStringList> paymentRows(Database& db) {
    // Columns in order: room, stayStart, method, amount, grade, approval, reason; the tests index
    // them 0 to 6.
    return rowsOf(db, QStringLiteral("SELECT room, stayStart, method, amount, grade, approval, "
                                     "reason FROM tavolen_payment ORDER BY id"));
}

TEST(ClerkActions, APaymentFromThePopupSplitsAndTheOpenAmountFollowsIt) {
    DeskRig d;
    d.start(storedText(RoomState::DayUse), 0);
    // The running stay began after payments were first recorded: unpaid, it is all 미수.
    payments::setSince(d.db.connection(), QStringLiteral("200601010000"));
    // A card payment of 20000 with an approval number; the popup returns it instead of an action.
    d.windows.payment = PaymentChoice{PayMethod::Card, 20000, QStringLiteral("30012345"), {}};
    d.actions.onStateLabelClicked(1);
    EXPECT_TRUE(d.windows.asked.hasStay);
    EXPECT_EQ(d.windows.asked.open, 30000) << "the popup fills in the stay's 미수";
    // 30000 open minus 20000 paid leaves 10,000.
    EXPECT_EQ(d.f.board.view(1).openText, QStringLiteral("미수 10,000"));
    // A payment does not end or change the stay.
    EXPECT_EQ(d.f.board.view(1).labelCaption, QStringLiteral("대 실")) << "the stay goes on";

    d.windows.payment = PaymentChoice{PayMethod::Cash, 10000, {}, {}};
    d.actions.onStateLabelClicked(1);
    // The second popup is given the remaining 10000 as open and the 20000 already paid.
    EXPECT_EQ(d.windows.asked.open, 10000);
    EXPECT_EQ(d.windows.asked.paid, 20000);
    // Once the open amount reaches zero, no open text is shown.
    EXPECT_EQ(d.f.board.view(1).openText, QString()) << "paid in full";
    // Each payment is its own row, in order, with grade 0 and the approval number only where one
    // was given.
    EXPECT_EQ(paymentRows(d.db),
              (std::vector<QStringList>{
                  {"101", kStayKey, "카드", "20000", "0", "30012345", ""},
                  {"101", kStayKey, "현금", "10000", "0", "", ""},
              }));
    EXPECT_TRUE(d.f.dialogs.errors.isEmpty());

    // Converted to an overnight stay: the new price against what was paid.
    d.windows.payment.reset();
    d.choose(A::ToOvernight);
    // The overnight fee of 50000 minus the 30000 paid leaves 20,000 open.
    EXPECT_EQ(d.f.board.view(1).openText, QStringLiteral("미수 20,000"));
}

TEST(ClerkActions, ARefundNeedsGradeTwoAReasonAndNoMoreThanWasPaid) {
    DeskRig d;
    d.start(storedText(RoomState::DayUse), 0);
    payments::setSince(d.db.connection(), QStringLiteral("200601010000"));
    // A card payment of the full 30000, the ceiling for the refunds below.
    d.windows.payment = PaymentChoice{PayMethod::Card, 30000, {}, {}};
    d.actions.onStateLabelClicked(1);

    // The attempts run in order on the same rig; only the last one meets every condition and is
    // recorded.
    const struct {
        int grade;
        qint64 amount;
        const char* reason;
        const char* error;  // "" when recorded
    } cases[] = {
        {1, -10000, "불만", "환불은 2등급 이상"},
        {2, -10000, "", "환불 사유"},
        {2, -40000, "불만", "받은 금액(30000원)보다 큽니다"},
        {2, -10000, "불만", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        // Cleared before each attempt, so each attempt is judged only by the errors it raised
        // itself.
        d.f.dialogs.errors.clear();
        // The clerk's grade is read from the session when the payment is taken.
        d.f.board.context().session.grade = c.grade;
        d.windows.payment =
            PaymentChoice{PayMethod::Card, c.amount, {}, QString::fromUtf8(c.reason)};
        d.actions.onStateLabelClicked(1);
        if (*c.error) {
            ASSERT_EQ(d.f.dialogs.errors.size(), 1);
            EXPECT_TRUE(d.f.dialogs.errors[0].contains(QString::fromUtf8(c.error)))
                << d.f.dialogs.errors[0].toStdString();
        } else {
            EXPECT_TRUE(d.f.dialogs.errors.isEmpty());
        }
    }
    const auto rows = paymentRows(d.db);
    // The payment plus the one allowed refund; the refused refunds wrote no rows.
    ASSERT_EQ(rows.size(), 2u) << "the refused refunds left nothing behind";
    EXPECT_EQ(rows[1], (QStringList{"101", kStayKey, "카드", "-10000", "2", "", "불만"}));
    // 30000 paid minus the 10000 refunded leaves 10000 open against the 30000 fee.
    EXPECT_EQ(d.f.board.view(1).openText, QStringLiteral("미수 10,000"));
    // The refund is in the trail, written with it.
    const auto trail = rowsOf(d.db, QStringLiteral("SELECT grade, action, detail FROM "
                                                   "tavolen_audit WHERE action = "
                                                   "'payment_refunded'"));
    // A single trail row for the recorded refund, with the session's grade and the reason in its
    // detail.
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_EQ(trail[0][0], QStringLiteral("2"));
    EXPECT_TRUE(trail[0][2].contains(QStringLiteral("불만")));
}

TEST(ClerkActions, PayDefaultPaysTheStaysTheControllerBeginsAndNotTheDesks) {
    // Both ways of starting a day-use stay, on fresh rigs, with PayDefault set to card.
    for (const bool byController : {true, false}) {
        SCOPED_TRACE(byController);
        DeskRig d;
        // A default payment method for the Money section.
        d.ini.writeString(QStringLiteral("Money"), QStringLiteral("PayDefault"),
                          QStringLiteral("카드"));
        d.start(kReady, 0);
        payments::setSince(d.db.connection(), QStringLiteral("200601010000"));
        if (byController)
            d.f.board.onControllerBlock(QByteArray("\x81\x03", 2));
        else
            d.choose(A::StartDayUse);
        EXPECT_EQ(d.f.board.view(1).labelCaption, QStringLiteral("대 실"));
        const auto rows = paymentRows(d.db);
        if (byController) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][2], QStringLiteral("카드"));
            EXPECT_EQ(rows[0][3], QStringLiteral("30000"));
            // The automatic payment carries the reason payDefaultReason() returns, which sets it
            // apart from one the clerk entered.
            EXPECT_EQ(rows[0][6], payDefaultReason());
            EXPECT_EQ(d.f.board.view(1).openText, QString());
        } else {
            EXPECT_TRUE(rows.empty());
            // The desk-started stay stays fully open at 30,000.
            EXPECT_EQ(d.f.board.view(1).openText, QStringLiteral("미수 30,000"));
        }
    }
}

}  // namespace
