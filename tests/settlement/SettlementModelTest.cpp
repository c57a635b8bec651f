/*
 * Tests the settlement model without widgets: number formatting, the settlement time window,
 * building and marking the daily grid, ledger reads and deletes against a fixture database,
 * monthly sums and the settings reads. Most ledger tests insert stays through a LedgerFixture,
 * read them back with ledger::readStays or ledger::readMonth over a window from settlementDayFrom,
 * and pass the stays to DailySettlement::fill before checking grid(), the marks or the figures.
 * The grid tests index model rows, where row 0 holds the titles and the stays follow from row 1.
 */
#include <gtest/gtest.h>

#include "settlement/NumberFormat.h"
#include "settlement/Settlement.h"
#include "settlement/SettlementFixture.h"
#include "settlement/SettlementWindow.h"

namespace {

// Action labels stored in the ledger; stays with any other action are left out of the monthly
// sums.
const QString kDayUse = QStringLiteral("대실");
const QString kOvernight = QStringLiteral("숙박");

// Pure digit strings are grouped in threes, a digit string that already has commas loses them, and
// any text with other characters comes back unchanged.
TEST(NumberFormat, GroupsAmountsAndLeavesTextsAlone) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234567", "1,234,567"},
        {"123", "123"},
        {"1000", "1,000"},
        {"0", "0"},
        {"1,234", "1234"},
        {"101호", "101호"},
        {"교체금액: 5000", "교체금액: 5000"},
        {"2006년04월01일17시35분", "2006년04월01일17시35분"},
        {"12,a", "12,a"},
        {"", ""},
    };
    // Streaming c.in names the failing input in the gtest message.
    for (const auto& c : cases)
        EXPECT_EQ(numberFormat(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Unlike numberFormat, which maps an empty string to an empty string, commaInsert maps a null
    // string to "0".
    EXPECT_EQ(commaInsert(QString()), QStringLiteral("0"));
}

// The window runs from the settlement hour on the given day to the same hour on the next day,
// unless the current hour is still before it. Then it starts a day earlier: day 04-02, hour 3, now
// 1 gives 04-01 03:00 to 04-02 03:00 with startsDayBefore set, while now 3 counts as already past.
// The cases also cross a year boundary and reach a leap day.
TEST(SettlementWindow, FollowsTheCurrentHourAndTheDayBoundaries) {
    const struct {
        QDate day;
        // hour is the settlement hour and now is the current hour, both 0 to 23.
        int hour, now;
        const char *start, *end;
        bool dayBefore;
    } cases[] = {
        {QDate(2006, 4, 2), 3, 1, "200604010300", "200604020300", true},
        {QDate(2006, 4, 2), 3, 9, "200604020300", "200604030300", false},
        {QDate(2006, 4, 2), 3, 3, "200604020300", "200604030300", false},
        {QDate(2006, 4, 2), 0, 0, "200604020000", "200604030000", false},
        {QDate(2006, 1, 1), 5, 4, "200512310500", "200601010500", true},
        {QDate(2004, 2, 28), 0, 12, "200402280000", "200402290000", false},
    };
    for (const auto& c : cases) {
        const SettlementWindow w = settlementWindow(c.day, c.hour, c.now);
        EXPECT_EQ(w.startStamp(), QString::fromLatin1(c.start));
        EXPECT_EQ(w.endStamp(), QString::fromLatin1(c.end));
        EXPECT_EQ(w.startsDayBefore, c.dayBefore);
    }
    // settlementDayFrom never moves back a day, whatever the clock says.
    EXPECT_EQ(settlementDayFrom(QDate(2006, 4, 2), 3).startStamp(), QStringLiteral("200604020300"));
}

// The window 04-02 03:00 to 04-03 03:00 includes its start and excludes its end, so the 02:59 and
// next-day 03:00 stays drop out and four remain. Sums: day-use 30000 + 30000 = 60000 (the
// cancelled stay counts), overnight 5000 + 50000 = 55000, grand total 115000. The moved
// overnight's 5000 and the cancelled 30000 also appear separately in the 총합 row.
TEST(DailySettlement, SumsCancelledAndMovedStaysApartAndInTheTotals) {
    LedgerFixture f;
    f.addStay("101", "200604020259", "200604020400", kDayUse, "99999");  // before the window
    f.addStay("101", "200604020300", "200604020500", kDayUse, "30000");  // at its start
    // A status suffix after the end stamp survives into the end cell, after the formatted date.
    f.addStay("102", "200604021000", "200604021200대실취소", kDayUse, "30000");
    // Ends after midnight yet still belongs to this day, because its start lies inside the window.
    f.addStay("103", "200604022200", "200604030101객실교체", kOvernight, "5000");
    // An empty end means the stay is still running, so its end cell stays empty.
    f.addStay("104", "200604022300", "", kOvernight, "50000");
    f.addStay("105", "200604030300", "", kDayUse, "77777");  // at its end
    DailySettlement day;
    day.fill(ledger::readStays(f.db.connection(), settlementDayFrom(QDate(2006, 4, 2), 3),
                               StayOrder::ByRoom));
    // Grid rows: titles, stays 101 to 104, then 합계 and 총합, seven in all.
    ASSERT_EQ(day.stays().size(), 4u);
    const SettlementGrid& g = day.grid();
    ASSERT_EQ(g.size(), 7u);
    // Columns: index, room with 호, formatted start and end, day-use amount, overnight amount.
    EXPECT_EQ(g[1], (QStringList{"1", "101호", "2006년04월02일03시00분", "2006년04월02일05시00분",
                                 "30000", "0"}));
    EXPECT_EQ(g[2][3], QStringLiteral("2006년04월02일12시00분대실취소"));
    EXPECT_EQ(g[3][5], QStringLiteral("5000"));
    EXPECT_EQ(g[4][3], QString());
    EXPECT_EQ(g[5], (QStringList{"합계", "", "", "", "60000", "55000"}));
    EXPECT_EQ(g[6], (QStringList{"총합", "교체금액:", "5000", "취소금액:", "30000", "115000"}));
    // totalRow is the grid index of the 합계 row.
    EXPECT_EQ(day.totalRow(), 5);

    // An empty fill keeps the title row plus one blank six-column row, and totalRow becomes 0.
    day.fill({});
    EXPECT_EQ(day.grid().size(), 2u);
    EXPECT_EQ(day.grid()[1], QStringList(6));
    EXPECT_EQ(day.totalRow(), 0);
}

// Room 102 starts an hour earlier than 101, so the two orders put different rooms first.
TEST(DailySettlement, OrdersByRoomOrByTime) {
    LedgerFixture f;
    f.addStay("102", "200604021000", "", kDayUse, "1");
    f.addStay("101", "200604021100", "", kDayUse, "2");
    const auto window = settlementDayFrom(QDate(2006, 4, 2), 0);
    EXPECT_EQ(ledger::readStays(f.db.connection(), window, StayOrder::ByRoom)[0].room, "101");
    EXPECT_EQ(ledger::readStays(f.db.connection(), window, StayOrder::ByTime)[0].room, "102");
}

// press takes a model grid row and whether the press is a plain left one. A running stay answers
// Running, modified presses and the title and 합계 rows answer Ignored, and only finished stays
// toggle.
TEST(DailySettlement, MarksOnlyFinishedRowsWithAPlainLeftPress) {
    DailySettlement day;
    day.fill({{1, "101", "200604021000", "200604021200", kDayUse, 1},
              {2, "102", "200604021000", "", kDayUse, 1}});
    using R = DailySettlement::MarkResult;
    EXPECT_EQ(day.press(2, true), R::Running);
    EXPECT_EQ(day.press(1, false), R::Ignored);
    EXPECT_EQ(day.markCount(), 0);
    EXPECT_EQ(day.press(1, true), R::Toggled);
    EXPECT_TRUE(day.isMarked(1));
    EXPECT_EQ(day.press(3, true), R::Ignored);  // 합계
    EXPECT_EQ(day.press(0, true), R::Ignored);  // titles
    EXPECT_EQ(day.markCount(), 1);
    EXPECT_EQ(day.press(1, true), R::Toggled);
    EXPECT_EQ(day.markCount(), 0);

    day.press(1, true);
    // A refill drops every mark, even one on a row that the new stays would still cover.
    day.fill({{3, "201", "200604031000", "200604031200", kDayUse, 1}});
    EXPECT_EQ(day.markCount(), 0) << "a refill clears the marks";
    EXPECT_TRUE(day.markedStays().empty());
}

// Grid row 1999 maps to the 1999th stay, whose rowId is 1999 because the ids run i + 1.
TEST(DailySettlement, MarksCoverMoreThanTwoHundredRows) {
    std::vector<LedgerStay> stays;
    for (int i = 0; i < 2000; ++i)
        stays.push_back(
            {i + 1, QString::number(100 + i % 72), "200604021000", "200604021100", kDayUse, 1});
    DailySettlement day;
    day.fill(stays);
    day.press(1999, true);
    ASSERT_EQ(day.markedStays().size(), 1u);
    EXPECT_EQ(day.markedStays()[0].rowId, 1999);
}

// The first two stays share room and start time, so only the row id tells them apart. Pressing
// grid row 2 must delete the moved one alone.
TEST(Ledger, DeletesExactlyTheMarkedRowsEvenWhenTwoStaysShareAKey) {
    LedgerFixture f;
    f.addStay("101", "200604021000", "200604021200", kDayUse, "30000");
    f.addStay("101", "200604021000", "200604021300객실교체", kDayUse, "0");
    f.addStay("102", "200604021000", "200604021200", kDayUse, "30000");
    const auto window = settlementDayFrom(QDate(2006, 4, 2), 0);
    DailySettlement day;
    day.fill(ledger::readStays(f.db.connection(), window, StayOrder::ByTime));
    day.press(2, true);
    // deleteStays returns the number of ledger rows removed.
    EXPECT_EQ(ledger::deleteStays(f.db.connection(), day.markedStays(), 1, QDateTime()), 1);
    day.fill(ledger::readStays(f.db.connection(), window, StayOrder::ByTime));
    ASSERT_EQ(day.stays().size(), 2u);
    EXPECT_EQ(day.stays()[0].end, "200604021200");
    EXPECT_EQ(day.stays()[1].room, "102");
}

// A non-numeric amount, NULL (shown as an empty amount), the largest 64-bit integer, amounts
// beyond ±100000000 and a malformed start stamp must each make both readers throw a
// SettlementError that names the value and the room.
TEST(Ledger, DamagedRowsGiveAClearMessageNamingTheRoom) {
    // Each case: the row's start and amount as SQL literals, what the message names.
    const struct {
        const char* start;
        const char* cash;
        const char* says;
    } cases[] = {
        {"'200604021000'", "'3만원'", "3만원"},
        {"'200604021000'", "NULL", "금액 ''"},
        {"'200604021000'", "9223372036854775807", "9223372036854775807"},
        {"'200604021000'", "'100000001'", "너무 큰 값"},
        {"'200604021000'", "'-100000001'", "너무 큰 값"},
        {"'20060402x000'", "'100'", "20060402x000"},
    };
    const auto window = settlementDayFrom(QDate(2006, 4, 2), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash);
        LedgerFixture f;
        // A valid neighbour at exactly the limit shows the limit itself is accepted, so every
        // error comes from room 101.
        f.addStay("102", "200604021100", "", kDayUse, "100000000");  // the most a stay may cost
        // A raw insert stores values that addStay would not write, straight into the "Cash.DB"
        // table.
        execSql(f.db, QStringLiteral(R"(INSERT INTO "Cash.DB" (roomNum, IDateTime, Action, Cash)
                                         VALUES ('101', %1, '대실', %2))")
                          .arg(QString::fromUtf8(c.start), QString::fromUtf8(c.cash)));
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader == 0)
                    ledger::readStays(f.db.connection(), window, StayOrder::ByRoom);
                else
                    ledger::readMonth(f.db.connection(), 2006, 4, 0, false);
                // Reached only when the reader returned without throwing.
                ADD_FAILURE() << "no error from reader " << reader;
            } catch (const SettlementError& e) {
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.says))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains("101호")) << e.text().toStdString();
            }
        }
    }
    // Two stays at the per-stay limit still sum, to 200000000 on the 2nd, so the limit bounds each
    // amount and not the day's total.
    LedgerFixture f;
    f.addStay("101", "200604021000", "", kDayUse, "100000000");
    f.addStay("102", "200604021100", "", kDayUse, "100000000");
    EXPECT_EQ(ledger::readMonth(f.db.connection(), 2006, 4, 0, false).dayUse[1], 200000000);
}

// With hour 3 a stay before 03:00 belongs to the previous day: 02-29 01:00 goes to the 28th (index
// 27), 03-01 02:00 to the 29th (index 28), and 03-01 03:00 falls in March. Index d - 1 holds day
// d.
TEST(MonthlySettlement, CountsEveryDayOfTheMonthIncludingLeapDays) {
    LedgerFixture f;
    f.addStay("101", "200402291000", "", kDayUse, "30000");
    f.addStay("101", "200402290100", "", kOvernight, "50000");  // before 03:00: the 28th
    f.addStay("101", "200403010200", "", kOvernight, "40000");  // the 29th, up to 03:00 on March 1
    f.addStay("101", "200403010300", "", kOvernight, "99999");  // March's
    f.addStay("101", "200402011000", "", QStringLiteral("기타"), "12345");
    const MonthSums leap = ledger::readMonth(f.db.connection(), 2004, 2, 3, false);
    ASSERT_EQ(leap.days(), 29);
    EXPECT_EQ(leap.dayUse[28], 30000);
    EXPECT_EQ(leap.overnight[28], 40000);
    EXPECT_EQ(leap.overnight[27], 50000);
    EXPECT_EQ(leap.dayUse[0], 0) << "other actions are not counted";
    // The grid has the title row, 29 day rows and 총합: 31 rows. The last day reads 30000 + 40000 =
    // 70000, and the overnight total is 50000 + 40000 = 90000.
    const SettlementGrid g = monthlySettlement::grid(leap);
    ASSERT_EQ(g.size(), 31u);
    EXPECT_EQ(g[29], (QStringList{"29일", "30000", "40000", "70000"}));
    EXPECT_EQ(g[30], (QStringList{"총합", "30000", "90000", "120000"}));

    // Before the settlement hour each day runs up to its own hour.
    const MonthSums early = ledger::readMonth(f.db.connection(), 2004, 2, 3, true);
    EXPECT_EQ(early.overnight[28], 50000);
    EXPECT_EQ(early.overnight[27], 0);

    // Gregorian leap rules: 2000 is divisible by 400 and has 29 days in February, while 1900 is a
    // century year and has 28.
    EXPECT_EQ(ledger::readMonth(f.db.connection(), 2006, 2, 0, false).days(), 28);
    EXPECT_EQ(ledger::readMonth(f.db.connection(), 2000, 2, 0, false).days(), 29);
    EXPECT_EQ(ledger::readMonth(f.db.connection(), 1900, 2, 0, false).days(), 28);
}

// The list starts with the current month and then goes back the kept count, unpadded as
// year-month, and it crosses into the previous year. A count of 2 yields three entries.
TEST(MonthlySettlement, MonthListAndMonthsKept) {
    EXPECT_EQ(
        monthlySettlement::monthList(QDate(2006, 4, 9), 6),
        (QStringList{"2006-4", "2006-3", "2006-2", "2006-1", "2005-12", "2005-11", "2005-10"}));
    EXPECT_EQ(monthlySettlement::monthList(QDate(2006, 4, 9), 2).size(), 3);
    int y = 0, m = 0;
    EXPECT_TRUE(monthlySettlement::parseMonth("2005-12", y, m));
    EXPECT_EQ(m, 12);
    EXPECT_FALSE(monthlySettlement::parseMonth("2005-13", y, m));

    LedgerFixture f;
    const struct {
        const char* stored;
        int read;
    } cases[] = {{"0", 1}, {"-3", 1}, {"4", 4}, {"9", 6}, {"x", 1}};
    for (const auto& c : cases) {
        f.ini.writeString("CashTime", "SaveMonth", c.stored);
        EXPECT_EQ(settlementSettings::ledgerMonths(f.ini), c.read) << c.stored;
    }
    f.ini.writeString("CashTime", "start", "03");
    EXPECT_EQ(settlementSettings::hour(f.ini), 3);
    // An hour outside 0 to 23 reads as 0.
    f.ini.writeString("CashTime", "start", "31");
    EXPECT_EQ(settlementSettings::hour(f.ini), 0);
}

// The day-use average leaves out the cancelled stay: (120 + 90) / 2 = 105 minutes, shown as 1시간
// 45분. Unchecked counts the two stays that are not cancelled and lack the flag. With 0 as the
// argument the turnover shows a dash instead of a number.
TEST(DailySettlement, FiguresOfTheDay) {
    DailySettlement day;
    // ID-checked: 101, and the cancelled 103, which had no guest to count.
    day.fill({{1, "101", "200604021000", "200604021200", kDayUse, 1, true},
              {2, "102", "200604021000", "200604021130", kDayUse, 1},
              {3, "103", "200604021000", "200604021100대실취소", kDayUse, 1, true},
              {4, "104", "200604022200", "", kOvernight, 1}});
    EXPECT_EQ(day.figures(2),
              QStringLiteral("대실 3건  숙박 1건  취소 1건  교체 0건  회전율 2.00  대실 평균 1시간 "
                             "45분  신분확인 1건  미확인 2건"));
    EXPECT_TRUE(day.figures(0).contains(QStringLiteral("회전율 -")));
}

}  // namespace
