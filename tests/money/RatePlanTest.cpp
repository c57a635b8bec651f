/*
 * Covers the rate plan from single rules up. It checks reading a rule from its eight text cells,
 * overlap and unknown-room problems, choosing the rule for a room, kind and day, and pricing a
 * stay with grace and overtime periods. It also checks CSV round trips and the sorting of a
 * month's takings by day type. `yearPlan` and `expectedTerms` form a second, hand-written model of
 * the same pricing. That model is compared with `priceStay` at several start times on every day of
 * 2027 and at several end times around each limit. The `rule` helper is the usual way rules are
 * built, and it fails the current test if `readRule` refuses the cells.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "money/RateCsv.h"
#include "money/RatePlan.h"

namespace {

// `EXPECT_TRUE` rather than `ASSERT` lets a test go on with a default `RateRule` after a refusal.
// The joined problems explain the refusal.
RateRule rule(const QString& rooms, const QString& kind, const QString& day, const QString& price,
              const QString& hours, const QString& checkout, const QString& extraPrice = {},
              const QString& extraMinutes = {}) {
    const RuleReading r =
        readRule({rooms, kind, day, price, hours, checkout, extraPrice, extraMinutes});
    EXPECT_TRUE(r.rule) << r.problems.join(QStringLiteral("; ")).toStdString();
    return r.rule.value_or(RateRule{});
}

QDateTime at(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The check looks for a substring of all problems joined by '|', so each message must start with
// the name of its column. Prices here are bare digits, unlike `parseWon`: commas, units and minus
// signs are all refused.
TEST(RateRules, BadCellsAreRefusedNamingTheCell) {
    struct Case {
        RateRuleText cells;
        const char* problem;
    };
    // The cells, in order, are: rooms, kind, day, price, day-use hours, check-out, extra price and
    // extra minutes. Hours belong only to 대실 and check-out only to 숙박. The two overtime cells must
    // come together, with minutes above zero.
    const Case cases[] = {
        {{"*", "대실", "평일", "3만원", "4", "", "", ""}, "price: '3만원' is not a price"},
        {{"*", "대실", "평일", "30,000", "4", "", "", ""}, "price: '30,000' is not a price"},
        {{"*", "대실", "평일", "-5000", "4", "", "", ""}, "price: '-5000' is not a price"},
        {{"*", "대실", "주말", "30000", "4", "", "", ""}, "day: '주말' is no day type"},
        {{"*", "대실", "2027-02-30", "30000", "4", "", "", ""}, "day: '2027-02-30' is no day"},
        {{"*", "대실", "평일", "30000", "25", "", "", ""}, "dayuse_hours: 25 is more than 24"},
        {{"*", "대실", "평일", "30000", "", "", "", ""}, "dayuse_hours: 대실 needs its hours"},
        {{"*", "대실", "평일", "30000", "4", "12:00", "", ""}, "checkout: only for 숙박"},
        {{"*", "숙박", "평일", "50000", "", "25:00", "", ""}, "checkout: '25:00' is past 24"},
        {{"*", "숙박", "평일", "50000", "", "12시", "", ""}, "checkout: '12시' is no time"},
        {{"*", "숙박", "평일", "50000", "", "", "", ""}, "checkout: 숙박 needs its check-out"},
        {{"*", "숙박", "평일", "50000", "3", "12:00", "", ""}, "dayuse_hours: only for 대실"},
        {{"*", "쉼", "평일", "50000", "", "12:00", "", ""}, "kind: '쉼' is neither"},
        {{"", "대실", "평일", "30000", "4", "", "", ""}, "rooms: no rooms given"},
        {{"101-a", "대실", "평일", "30000", "4", "", "", ""}, "rooms: '101-a' is no room"},
        {{"105-101", "대실", "평일", "30000", "4", "", "", ""}, "rooms: the range '105-101'"},
        {{"101,,102", "대실", "평일", "30000", "4", "", "", ""}, "rooms: an empty room"},
        {{"*", "대실", "평일", "30000", "4", "", "5000", ""}, "give both for overtime"},
        {{"*", "대실", "평일", "30000", "4", "", "5000", "0"}, "extra_minutes: '0'"},
    };
    for (const Case& c : cases) {
        const RuleReading r = readRule(c.cells);
        EXPECT_FALSE(r.rule) << c.problem;
        EXPECT_TRUE(r.problems.join(u'|').contains(QString::fromUtf8(c.problem)))
            << c.problem << " / got: " << r.problems.join(u'|').toStdString();
    }
}

TEST(RateRules, AGoodRuleReadsBackFromItsCells) {
    // The rooms cell is trimmed, and its spaces dropped, when read back as text.
    const RateRule r =
        rule(" 101-105, 201 ", "숙박", "2027-12-24", "90000", "", "11:30", "10000", "60");
    EXPECT_EQ(r.rooms.text(), QStringLiteral("101-105,201"));
    EXPECT_TRUE(r.rooms.contains(QStringLiteral("103")));
    // 106 lies outside the range 101-105. A room named with no number falls in no range.
    EXPECT_FALSE(r.rooms.contains(QStringLiteral("106")));
    EXPECT_FALSE(r.rooms.contains(QStringLiteral("호수")));
    EXPECT_EQ(r.day.type, DayType::Date);
    // "11:30" becomes minutes after midnight: 11×60 + 30 = 690.
    EXPECT_EQ(r.checkoutMinute, 11 * 60 + 30);
    const RateRuleText t = ruleText(r);
    // Writing the rule back to cells and reading it again must give an equal rule.
    EXPECT_EQ(readRule(t).rule, r);
}

TEST(RatePlanProblems, OverlapsNameBothRulesAndUnknownRoomsAreNamed) {
    // Two rules overlap only when kind and day are equal and their rooms share a room. "*" never
    // overlaps a room list, but two "*" rules do.
    const QList<RateRule> rules = {
        rule("101-105", "숙박", "토", "60000", "", "11:00"),
        rule("*", "숙박", "토", "55000", "", "11:00"),        // * and rooms do not overlap
        rule("105,201", "숙박", "토", "70000", "", "11:00"),  // shares 105 with the first
        rule("105", "대실", "토", "30000", "3", ""),          // another kind
        rule("105", "숙박", "금", "50000", "", "11:00"),      // another day
        rule("*", "숙박", "토", "56000", "", "11:00"),        // a second * for 숙박 토
        rule("901-905", "대실", "평일", "20000", "4", ""),
    };
    const QStringList problems =
        planProblems(rules, {QStringLiteral("101"), QStringLiteral("105"), QStringLiteral("201")});
    // Exactly three problems are expected. Rule numbers count from 1. Rule 7 is named because none
    // of 901-905 is among the known rooms 101, 105 and 201.
    ASSERT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(
        problems.join(u'\n').contains(QStringLiteral("rule 7: rooms '901-905' name no room")));
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("rule 1 and rule 3")));
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("rule 2 and rule 6")));
}

TEST(RatePlanChoice, TheMostSpecificDayFirstThenTheRoomsOwnRule) {
    // The calendar holds only 10-04 and 10-09, so 10-03, a Sunday, counts only as an eve.
    const HolidayCalendar holidays(
        {{QDate(2027, 10, 4), "대체공휴일(개천절)"}, {QDate(2027, 10, 9), "한글날"}});
    // `choose` returns an index into this list, or -1.
    const RatePlan plan({
        rule("*", "숙박", "평일", "40000", "", "12:00"),        // 0
        rule("101", "숙박", "평일", "35000", "", "12:00"),      // 1
        rule("*", "숙박", "토", "60000", "", "11:00"),          // 2
        rule("101", "숙박", "토", "65000", "", "11:00"),        // 3
        rule("*", "숙박", "공휴일전날", "62000", "", "12:00"),  // 4
        rule("*", "숙박", "공휴일", "45000", "", "13:00"),      // 5
        rule("*", "숙박", "2027-10-09", "80000", "", "12:00"),  // 6
        rule("201", "대실", "일", "22000", "4", ""),            // 7
    });
    struct Case {
        const char* room;
        StayKind kind;
        QDate date;
        int rule;
    };
    // The day types rank from most specific: date, then 공휴일, then 공휴일전날, then a weekday name, then
    // 평일. Within one day type, a room's own rule beats "*". That is why the eve's "*" wins over
    // room 101's 평일 on 10-03.
    const Case cases[] = {
        {"101", StayKind::Overnight, QDate(2027, 9, 29), 1},  // Wednesday: the room's 평일
        {"102", StayKind::Overnight, QDate(2027, 9, 29), 0},
        {"101", StayKind::Overnight, QDate(2027, 10, 2), 3},  // Saturday: the room's 토
        {"102", StayKind::Overnight, QDate(2027, 10, 2), 2},
        // Sunday before the substitute Monday: the eve's * outranks the room's own 평일.
        {"101", StayKind::Overnight, QDate(2027, 10, 3), 4},
        {"101", StayKind::Overnight, QDate(2027, 10, 4), 5},  // the substitute holiday
        {"101", StayKind::Overnight, QDate(2027, 10, 8), 4},  // Friday before 한글날
        {"101", StayKind::Overnight, QDate(2027, 10, 9), 6},  // a special date on a holiday
        {"201", StayKind::DayUse, QDate(2027, 10, 3), 7},
        {"202", StayKind::DayUse, QDate(2027, 10, 3), -1},     // no day-use rule for it
        {"호수", StayKind::Overnight, QDate(2027, 9, 29), 0},  // no number: only * fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan.choose(QString::fromUtf8(c.room), c.kind, c.date, holidays), c.rule)
            << c.room << " " << c.date.toString(Qt::ISODate).toStdString();
}

TEST(StayPricing, NoRuleMeansTheRoomsOwnFeeAndNoOvertime) {
    // With an empty plan, `byRule` is false and the total is the last argument. There are no extra
    // periods even though the stay runs a full day.
    const StayPrice p =
        priceStay(RatePlan(), HolidayCalendar(), QStringLiteral("101"), StayKind::DayUse,
                  at(2027, 3, 6, 10, 0), at(2027, 3, 7, 10, 0), 9, 0, 25000);
    EXPECT_FALSE(p.terms.byRule);
    EXPECT_EQ(p.total, 25000);
    EXPECT_EQ(p.extraPeriods, 0);
}

TEST(StayPricing, GraceComesBeforeTheFirstPeriod) {
    // The stay is three hours, with 5000 for each 30 minutes over. The 10 passed below is a grace
    // period before the first period.
    const RatePlan plan({rule("*", "대실", "평일", "20000", "3", "", "5000", "30")});
    const QDateTime start = at(2027, 3, 3, 14, 0);  // the limit is 17:00
    struct Case {
        QTime end;
        int periods;
    };
    // Periods are counted from limit + 10 minutes, and a period once begun is owed in full. 17:10
    // is in grace, 17:11 and 17:40 owe one, and 17:41 owes two.
    for (const Case& c : {Case{QTime(17, 10), 0}, Case{QTime(17, 11), 1}, Case{QTime(17, 40), 1},
                          Case{QTime(17, 41), 2}}) {
        const StayPrice p = priceStay(plan, {}, "101", StayKind::DayUse, start,
                                      QDateTime(start.date(), c.end), 9, 10, 0);
        EXPECT_EQ(p.extraPeriods, c.periods) << c.end.toString().toStdString();
        EXPECT_EQ(p.total, 20000 + 5000 * c.periods);
    }
}

// ---- every day of 2027, priced plainly ----------------------------------------------------

// The holidays of 2027, written out here.
const QList<Holiday>& holidays2027() {
    // Built once on first call. Every entry carries the same name, since `expectedTerms` looks
    // only at dates.
    static const QList<Holiday> list = [] {
        QList<Holiday> l;
        for (const char* d : {"2027-01-01", "2027-02-06", "2027-02-07", "2027-02-08", "2027-02-09",
                              "2027-03-01", "2027-05-05", "2027-05-13", "2027-06-06", "2027-08-15",
                              "2027-08-16", "2027-09-14", "2027-09-15", "2027-09-16", "2027-10-03",
                              "2027-10-04", "2027-10-09", "2027-10-11", "2027-12-25", "2027-12-27"})
            l.append({QDate::fromString(QLatin1String(d), Qt::ISODate), QStringLiteral("휴일")});
        return l;
    }();
    return list;
}

struct Expected {
    qint64 price;
    QDateTime limit;
    qint64 extraPrice;
    int extraMinutes;
};

// The year's plan, as the table below prices it.
RatePlan yearPlan() {
    // The holiday 대실 rule has no overtime cells, so holiday day use never owes extra. Friday and
    // Sunday day use fall to 평일, since no 금 or 일 대실 rule exists.
    return RatePlan({
        rule("*", "대실", "평일", "20000", "4", "", "5000", "60"),
        rule("*", "대실", "토", "25000", "3", "", "6000", "30"),
        rule("*", "대실", "공휴일", "25000", "3", ""),
        rule("*", "대실", "2027-12-24", "30000", "2", "", "10000", "60"),
        rule("*", "숙박", "평일", "40000", "", "12:00", "10000", "60"),
        rule("101", "숙박", "평일", "35000", "", "12:00", "10000", "60"),
        rule("*", "숙박", "금", "50000", "", "11:00", "10000", "60"),
        rule("*", "숙박", "토", "60000", "", "11:00", "10000", "60"),
        rule("*", "숙박", "공휴일전날", "60000", "", "12:00", "10000", "60"),
        rule("*", "숙박", "공휴일", "45000", "", "13:00", "10000", "60"),
        rule("*", "숙박", "2027-12-24", "90000", "", "11:00", "20000", "60"),
        rule("*", "숙박", "2027-10-09", "70000", "", "12:00", "10000", "60"),
    });
}

// What the plan above charges, worked out without the pricing code. The settlement hour is 9.
Expected expectedTerms(const QString& room, StayKind kind, const QDateTime& start) {
    // The business day changes at 09:00. A start at 08:59 on Saturday 03-06 belongs to Friday
    // 03-05.
    const QDate day = start.time().hour() < 9 ? start.date().addDays(-1) : start.date();
    QSet<QDate> holidays;
    for (const Holiday& h : holidays2027()) holidays.insert(h.date);
    const bool holiday = holidays.contains(day);
    // A holiday is never also an eve. Of 02-06 to 02-09, only 02-05 is an eve.
    const bool eve = !holiday && holidays.contains(day.addDays(1));
    const int weekday = day.dayOfWeek();
    const auto after = [&](int hours) { return start.addSecs(hours * 3600); };
    // Check-out is a fixed hour on the day after the business day, not a span from the start.
    const auto checkout = [&](int hour) { return QDateTime(day.addDays(1), QTime(hour, 0)); };
    // Day use is checked in the order date, holiday, Saturday, weekday. Eves are not checked,
    // since no 공휴일전날 대실 rule exists.
    if (kind == StayKind::DayUse) {
        if (day == QDate(2027, 12, 24)) return {30000, after(2), 10000, 60};
        if (holiday) return {25000, after(3), 0, 0};
        if (weekday == 6) return {25000, after(3), 6000, 30};
        return {20000, after(4), 5000, 60};
    }
    // Overnight stays are checked in the order date, holiday, eve, Saturday, Friday, room 101,
    // then "*" 평일. 12-24 is both a Friday and the eve of 12-25, but its date rule comes first.
    if (day == QDate(2027, 12, 24)) return {90000, checkout(11), 20000, 60};
    if (day == QDate(2027, 10, 9)) return {70000, checkout(12), 10000, 60};
    if (holiday) return {45000, checkout(13), 10000, 60};
    if (eve) return {60000, checkout(12), 10000, 60};
    if (weekday == 6) return {60000, checkout(11), 10000, 60};
    if (weekday == 5) return {50000, checkout(11), 10000, 60};
    if (room == QLatin1String("101")) return {35000, checkout(12), 10000, 60};
    return {40000, checkout(12), 10000, 60};
}

TEST(StayPricing, EveryDayOf2027AtSeveralStartsForBothKinds) {
    const RatePlan plan = yearPlan();
    const HolidayCalendar holidays(holidays2027());
    const QTime starts[] = {QTime(0, 30), QTime(8, 59), QTime(9, 0), QTime(14, 30), QTime(23, 59)};
    int checked = 0;
    // Starting at 01-02 keeps a 00:30 start's business day inside 2027. A 00:30 start on 01-01
    // would belong to 2026-12-31, which is outside the holiday list.
    for (QDate date(2027, 1, 2); date <= QDate(2027, 12, 31); date = date.addDays(1))
        for (const QTime& time : starts)
            for (StayKind kind : {StayKind::DayUse, StayKind::Overnight})
                for (const char* room : {"101", "305"}) {
                    const QDateTime start(date, time);
                    const Expected e = expectedTerms(QLatin1String(room), kind, start);
                    // At the limit, a minute past, a period past and a minute after that.
                    const int period = e.extraMinutes;
                    const std::pair<int, int> ends[] = {
                        {0, 0}, {1, 1}, {period, 1}, {period + 1, 2}, {-30, 0}};
                    for (const auto& [past, periods] : ends) {
                        const QDateTime end = e.limit.addSecs(qint64(past) * 60);
                        const StayPrice p = priceStay(plan, holidays, QLatin1String(room), kind,
                                                      start, end, 9, 0, 12345);
                        // A rule with no overtime cells owes nothing, however late the stay ends.
                        const int owed = e.extraMinutes > 0 ? periods : 0;
                        SCOPED_TRACE(start.toString(Qt::ISODate).toStdString() + " " + room +
                                     (kind == StayKind::DayUse ? " 대실" : " 숙박") + " +" +
                                     std::to_string(past));
                        ASSERT_TRUE(p.terms.byRule);
                        ASSERT_EQ(p.terms.base, e.price);
                        ASSERT_EQ(p.terms.limit.date(), e.limit.date());
                        ASSERT_EQ(p.terms.limit.time(), e.limit.time());
                        ASSERT_EQ(p.extraPeriods, owed);
                        ASSERT_EQ(p.total, e.price + owed * e.extraPrice);
                        ++checked;
                    }
                }
    // 364 days × 5 starts × 2 kinds × 2 rooms × 5 ends = 36400 checks, so no iteration was
    // skipped.
    EXPECT_EQ(checked, 364 * 5 * 2 * 2 * 5);
}

// The cases the table goes through, spelled out.
TEST(StayPricing, TheYearsEdgesSpelledOut) {
    const RatePlan plan = yearPlan();
    const HolidayCalendar holidays(holidays2027());
    struct Case {
        QDateTime start;
        StayKind kind;
        qint64 price;
        const char* day;
        QDateTime limit;
    };
    // 08:59 on Saturday 03-06 is priced as Friday, with check-out 11:00 on 03-06 itself. Day use
    // at 01:00 the same morning is Friday 평일, with its limit four hours on at 05:00.
    const Case cases[] = {
        // 08:59 on Saturday belongs to Friday; 09:00 to Saturday.
        {at(2027, 3, 6, 8, 59), StayKind::Overnight, 50000, "금", at(2027, 3, 6, 11, 0)},
        {at(2027, 3, 6, 9, 0), StayKind::Overnight, 60000, "토", at(2027, 3, 7, 11, 0)},
        {at(2027, 3, 6, 1, 0), StayKind::DayUse, 20000, "평일", at(2027, 3, 6, 5, 0)},
        // Sunday before 삼일절 on Monday.
        {at(2027, 2, 28, 20, 0), StayKind::Overnight, 60000, "공휴일전날", at(2027, 3, 1, 12, 0)},
        // The substitute holiday for 광복절.
        {at(2027, 8, 16, 22, 0), StayKind::Overnight, 45000, "공휴일", at(2027, 8, 17, 13, 0)},
        // 한글날, a Saturday holiday with a date of its own.
        {at(2027, 10, 9, 22, 0), StayKind::Overnight, 70000, "2027-10-09", at(2027, 10, 10, 12, 0)},
    };
    for (const Case& c : cases) {
        // The end equals the start, so only the terms matter. `dayText` reports the day cell of
        // the chosen rule.
        const StayPrice p = priceStay(plan, holidays, "305", c.kind, c.start, c.start, 9, 0, 0);
        EXPECT_EQ(p.terms.base, c.price) << c.start.toString().toStdString();
        EXPECT_EQ(p.terms.dayText, QString::fromUtf8(c.day));
        EXPECT_EQ(p.terms.limit.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                  c.limit.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
}

TEST(RateCsv, ExportThenImportGivesTheSamePlan) {
    // The added rule has a comma inside its rooms cell.
    const QList<RateRule> rules =
        yearPlan().rules() +
        QList<RateRule>{rule("101-105,201", "숙박", "일", "38000", "", "12:30")};
    const QByteArray file = rateCsv::write(rules);
    EXPECT_TRUE(file.startsWith(rateCsv::kHeader));
    // A cell containing a comma is quoted, and empty cells stay empty between commas.
    EXPECT_TRUE(file.contains("\"101-105,201\",숙박,일,38000,,12:30,,\n"));
    const rateCsv::Reading back = rateCsv::read(file);
    ASSERT_TRUE(back.ok()) << back.problems.join(u'\n').toStdString();
    EXPECT_EQ(back.rules, rules);
}

TEST(RateCsv, EveryBadLineIsNamedAndNothingIsTaken) {
    const QByteArray file = QByteArray(rateCsv::kHeader) +
                            "\n*,대실,평일,20000,4,,,\n"
                            "*,숙박,평일,3만원,,12:00,,\n"
                            "\n"
                            "101,숙박,토,60000,,11:00,,\n"
                            "101-102,숙박,토,61000,,11:00,,\n"
                            "*,대실,월\n";
    const rateCsv::Reading r = rateCsv::read(file);
    EXPECT_TRUE(r.rules.isEmpty());
    const QString all = r.problems.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("line 3: price: '3만원' is not a price")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("line 5 and line 6"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("line 7: 3 cells where 8 belong")))
        << all.toStdString();
    EXPECT_EQ(r.problems.size(), 3);
    // A header that is not `kHeader` is refused on its own.
    EXPECT_FALSE(rateCsv::read("rooms,kind\n").ok());
}

}  // namespace

#include "money/DayTypeTakings.h"

namespace {

// Rows are split by day type for a month. Most day types come from the weekday and the calendar.
// Here the plan supplies only the 2027-12-24 date type, yet 금 and 토 rows still appear.
TEST(DayTypeTakings, AMonthsDaysFallIntoTheirTypes) {
    // December 2027: 24th a special date, 25th a holiday (Saturday), 26th the eve of the
    // substitute 27th; Fridays 3, 10, 17, 31 (the 31st is no eve: 2028 is not in the calendar).
    const HolidayCalendar holidays(
        {{QDate(2027, 12, 25), "기독탄신일"}, {QDate(2027, 12, 27), "대체공휴일"}});
    const RatePlan plan({rule("*", "숙박", "2027-12-24", "90000", "", "11:00")});
    // The vectors are indexed by day of the month minus one, so index 23 is the 24th.
    std::vector<qint64> dayUse(31, 1000), overnight(31, 10000);
    overnight[23] = 90000;
    const QList<DayTypeTakings> rows =
        takingsByDayType(2027, 12, dayUse, overnight, holidays, plan);
    ASSERT_EQ(rows.size(), 6);
    const auto find = [&](const char* type) {
        for (const DayTypeTakings& r : rows)
            if (r.dayType == QString::fromUtf8(type)) return r;
        return DayTypeTakings{};
    };
    // There are five Fridays, 3, 10, 17, 24 and 31, but the 24th goes to its date type.
    EXPECT_EQ(find("금").days, 4);
    EXPECT_EQ(find("토").days, 3);  // 4, 11, 18; the 25th is a holiday
    EXPECT_EQ(find("공휴일").days, 2);
    // The 26th is the eve. The 24th is also the day before a holiday, but it goes to its date type
    // instead.
    EXPECT_EQ(find("공휴일전날").days, 1);
    EXPECT_EQ(find("2027-12-24").overnight, 90000);
    // This leaves 20 days. The Sundays other than the 26th fall into 평일, since no 일 row exists.
    EXPECT_EQ(find("평일").days, 31 - 4 - 3 - 2 - 1 - 1);
    qint64 total = 0;
    for (const DayTypeTakings& r : rows) total += r.total();
    EXPECT_EQ(total, 31 * 1000 + 30 * 10000 + 90000);
    // 평일 comes first among the rows.
    EXPECT_EQ(rows.at(0).dayType, QStringLiteral("평일"));
}

}  // namespace
