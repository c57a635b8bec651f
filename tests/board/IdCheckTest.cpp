// The guest's ID check: when a panel is marked, the record in one step (table, trail, log),
// across a restart, and what the day's settlement counts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "board/IdCheck.h"
#include "board/StayTime.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "settlement/SettlementWindow.h"
#include "store/IdCheckTable.h"
#include "store/IniStore.h"
#include "store/Outbox.h"
#include "support/DeskOnDisk.h"

namespace {

// The desk's clock and every test stay start here, so a stay's stored start reads 200604011500 in
// the rows below.
const QDateTime kStart(QDate(2006, 4, 1), QTime(15, 0));

// A room 101 slot in the given state with its stay begun at kStart; `checked` marks the guest's ID
// as already seen.
RoomSlot stay(RoomState state, bool checked = false) {
    RoomSlot s;
    s.roomName = QStringLiteral("101");
    s.state = state;
    s.stayStart = StayTime::startingAt(kStart);
    s.idChecked = checked;
    return s;
}

// idCheckDue marks a day-use, overnight or guest-out stay once the minutes since its start reach
// the limit, so with a limit of 15 the stay is marked at 15 minutes and not at 14; a checked stay,
// a zero limit, a left or cleaning room and a room with no stay are never marked.
TEST(IdCheckRule, AStayUncheckedPastTheMinutesIsMarked) {
    RoomSlot noStay = stay(RoomState::Finished);
    noStay.stayStart = {};
    RoomSlot damaged = stay(RoomState::DayUse);
    // A start that cannot be read as a time counts as due at once, even zero minutes in.
    damaged.stayStart = StayTime::fromStored(QStringLiteral("2006x4011500"));
    const struct {
        const char* name;
        RoomSlot room;
        int after;    // minutes after the stay's start
        int minutes;  // [Guest] IdCheckMinutes
        bool due;
    } cases[] = {
        {"day use, not yet", stay(RoomState::DayUse), 14, 15, false},
        {"day use, due", stay(RoomState::DayUse), 15, 15, true},
        {"overnight, long after", stay(RoomState::Overnight), 600, 15, true},
        {"guest out", stay(RoomState::GuestOut), 20, 15, true},
        {"checked", stay(RoomState::Overnight, true), 600, 15, false},
        {"check turned off", stay(RoomState::DayUse), 600, 0, false},
        {"guest has left", stay(RoomState::CheckedOut), 600, 15, false},
        {"cleaning", stay(RoomState::Cleaning), 600, 15, false},
        {"no stay", noStay, 600, 15, false},
        {"damaged start", damaged, 0, 15, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idCheckDue(c.room, kStart.addSecs(60 * c.after), c.minutes), c.due) << c.name;
    // A negative setting turns the check off, like zero.
    EXPECT_EQ(idCheckMinutes(-5), 0);
    EXPECT_EQ(idCheckMinutes(30), 30);
}

TEST(IdCheckRule, MethodsAndBirthYears) {
    // Every method's text reads back to that method; text naming no method gives an empty result.
    for (IdMethod m : kIdMethods) EXPECT_EQ(idMethodFromText(idMethodText(m)), m);
    EXPECT_EQ(idMethodText(IdMethod::MobileId), QStringLiteral("모바일 신분증"));
    EXPECT_FALSE(idMethodFromText(QStringLiteral("주민등록번호")));
    const struct {
        const char* typed;
        bool ok;
        std::optional<int> year;
    } cases[] = {{"", true, {}},      {" 1990 ", true, 1990}, {"2026", true, 2026},
                 {"2027", false, {}}, {"1899", false, {}},    {"90", false, {}},
                 {"19a0", false, {}}, {"900101", false, {}}};
    for (const auto& c : cases) {
        // 2026 is the current year here, so 2026 is the highest year accepted; an empty entry is
        // fine and leaves the year unset, spaces around it are ignored, and anything but four
        // digits from 1900 on is refused.
        const BirthYearInput in = readBirthYear(QString::fromUtf8(c.typed), 2026);
        EXPECT_EQ(in.ok, c.ok) << c.typed;
        EXPECT_EQ(in.year, c.year) << c.typed;
    }
}

// Keeps each popup's offer for the test to inspect, runs `whileOpen` while the popup is open and
// answers with `choice`; room setup changes nothing.
class CheckingWindows : public RoomModalWindows {
public:
    PopupChoice runPopup(const RoomOffer& offer, const QString&) override {
        offers.push_back(offer);
        if (whileOpen) whileOpen();
        return choice;
    }
    RoomSetupResult runRoomSetup(int, const QString&, Query&) override { return {}; }
    PopupChoice choice;
    std::function<void()> whileOpen;
    std::vector<RoomOffer> offers;
};

// Room 101 in slot 1 (key code 129).
struct CheckRig {
    // Without `minutes` the file has no IdCheckMinutes, and the stay falls due after 15 minutes,
    // as the first test below shows.
    explicit CheckRig(const char* minutes = nullptr) {
        desk.clock.set(kStart);
        IniStore ini(desk.iniPath());
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName1"), QStringLiteral("101"));
        ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P1"), 1);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rd1"), 30000);
        ini.writeInteger(QStringLiteral("RoomKey"), QStringLiteral("r1"), 129);
        if (minutes)
            ini.writeString(QStringLiteral("Guest"), QStringLiteral("IdCheckMinutes"),
                            QString::fromLatin1(minutes));
        desk.start();
    }
    void report(int code) {
        // Key code 129 followed by the report code, the two bytes the controller sends for room
        // 101.
        desk.board->onControllerBlock(QByteArray{"\x81"} + static_cast<char>(code));
    }
    // One minute tick per minute, so the due mark is checked at every minute boundary, not only at
    // the end.
    void pass(int minutes) {
        for (int i = 0; i < minutes; ++i) {
            desk.clock.advanceMinutes(1);
            desk.board->onMinuteTick();
        }
    }
    void check(IdMethod method, std::optional<int> year = {}) {
        // No state action, only the ID check, so clicking the label records the check and nothing
        // else.
        windows.choice = PopupChoice(std::nullopt, IdCheck{method, year});
        desk.actions->onStateLabelClicked(1);
    }
    bool marked() const { return desk.board->view(1).idCheckDue; }
    std::vector<QStringList> rows(const char* sql) {
        return rowsOf(*desk.db, QString::fromUtf8(sql));
    }

    CheckingWindows windows;
    DeskOnDisk desk{windows};
};

TEST(IdCheck, RecordedInOneClickKeptAcrossARestartAndCountedByTheDay) {
    CheckRig r;
    // 14 minutes in the room is not marked; at the 15th it is, in both the view and the snapshot.
    r.report(3);  // a day-use stay begins at 15:00
    r.pass(14);
    EXPECT_FALSE(r.marked());
    r.pass(1);
    EXPECT_TRUE(r.marked());
    ASSERT_TRUE(r.desk.board->snapshot()->rooms.at(0).idCheckDue);

    // The session's grade is written into the record and the trail.
    r.desk.session.grade = 1;
    // Installed before the check, so the audit row of the check also lands in the outbox.
    outbox::install(r.desk.db->connection());  // the central ledger is on
    r.check(IdMethod::DriverLicence, 1990);
    EXPECT_TRUE(r.windows.offers.back().idCheck);
    EXPECT_FALSE(r.marked());
    // `stay` is the stay's stored start and `at` the clock at the check, 15 minutes later.
    EXPECT_EQ(r.rows("Select room, stay, at, grade, method, birth_year From tavolen_id_check"),
              (std::vector<QStringList>{
                  {"101", "200604011500", "2006-04-01 15:15:00", "1", "운전면허증", "1990"}}));
    // The trail: who, when and how; the year of birth stays in the desk's table.
    const auto trail =
        r.rows("Select at, grade, detail From tavolen_audit Where action = 'id_checked'");
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_EQ(trail[0][0], "2006-04-01 15:15:00");
    EXPECT_EQ(trail[0][1], "1");
    EXPECT_EQ(QJsonDocument::fromJson(trail[0][2].toUtf8()).object(),
              (QJsonObject{{"room", "101"}, {"stay", "200604011500"}, {"method", "운전면허증"}}));
    EXPECT_EQ(r.desk.board->eventLog().lines().last(), QStringLiteral("101호 신분확인"));
    // The central ledger receives the trail's row, as every other.
    EXPECT_EQ(r.rows("Select json_extract(payload, '$.action') From tavolen_outbox "
                     "Where kind = 'audit' And json_extract(payload, '$.action') = 'id_checked'")
                  .size(),
              1u);

    // 60 minutes after restarting the mark stays off, so the check was read back from storage.
    r.desk.restart();
    r.pass(60);
    EXPECT_FALSE(r.marked()) << "the check outlives the restart";

    // The day's settlement: this stay checked, the next one not.
    r.report(4);
    r.report(5);
    r.report(6);
    r.report(3);
    r.pass(15);
    EXPECT_TRUE(r.marked()) << "a new stay is checked anew";
    // Both stays of 2006-04-01, oldest first: only the first carries the check.
    const auto stays = ledger::readStays(
        r.desk.db->connection(), settlementDayFrom(QDate(2006, 4, 1), 0), StayOrder::ByTime);
    ASSERT_EQ(stays.size(), 2u);
    EXPECT_TRUE(stays[0].idChecked);
    EXPECT_FALSE(stays[1].idChecked);
    DailySettlement day;
    day.fill(stays);
    EXPECT_TRUE(day.figures(1).endsWith(QStringLiteral("신분확인 1건  미확인 1건")))
        << day.figures(1).toStdString();

    // The check goes with its stay's ledger row, not before.
    sqlite3* db = r.desk.db->connection();
    const auto checks = [&] { return r.rows("Select room From tavolen_id_check").size(); };
    // A later cutoff still keeps the check while its stay's ledger row exists; with the row gone a
    // cutoff equal to the stay's start keeps it, and only a later one removes it.
    idCheckTable::purge(db, QStringLiteral("200605010000"));
    EXPECT_EQ(checks(), 1u);
    sqlite3_exec(db, R"(Delete From "Cash.DB")", nullptr, nullptr, nullptr);
    idCheckTable::purge(db, QStringLiteral("200604011500"));
    EXPECT_EQ(checks(), 1u);
    idCheckTable::purge(db, QStringLiteral("200605010000"));
    EXPECT_EQ(checks(), 0u);
}

TEST(IdCheck, TurnedOffAndNotForAStayThatChangedMeanwhile) {
    {
        // A limit of 0 leaves even a 600-minute stay unmarked.
        CheckRig off("0");
        off.report(3);
        off.pass(600);
        EXPECT_FALSE(off.marked());
    }
    CheckRig r;
    r.report(3);
    r.pass(20);
    // The guest left and another came while the popup was open: the check was for the other.
    r.windows.whileOpen = [&] {
        r.report(4);
        r.report(5);
        r.report(6);
        r.report(3);
    };
    r.check(IdMethod::IdCard);
    EXPECT_TRUE(r.rows("Select * From tavolen_id_check").empty());
    EXPECT_EQ(r.desk.dialogs.infos.size(), 1u);
    // A finished room offers no check; recording one there is refused.
    r.windows.whileOpen = nullptr;
    // Codes 4, 5 and 6 leave the room finished, where the popup offers no check and recording one
    // directly throws.
    r.report(4);
    r.report(5);
    r.report(6);
    r.desk.actions->onStateLabelClicked(1);
    EXPECT_FALSE(r.windows.offers.back().idCheck);
    EXPECT_THROW(r.desk.board->recordIdCheck(1, {IdMethod::Passport, {}}), TavolenError);
}

}  // namespace
