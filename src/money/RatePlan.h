#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

#include "board/RoomState.h"
#include "money/Holidays.h"

// A rate plan: rules of (rooms, kind, day, price, day-use hours, check-out, extra price, extra
// minutes), kept in the desk's database (tavolen_rate_rule), and the one function that prices a
// stay by them. Everything here is a value; nothing reads a file or a clock.

// The rooms a rule is for: every room (`*`) or room numbers and ranges ("101-105,201").
struct RoomList {
    struct Range {
        int first = 0;
        int last = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    bool all = true;
    QList<Range> ranges;

    // A room caption of digits within a range; any room for `*`.
    bool contains(const QString& room) const;
    bool containsNumber(int number) const;
    // Two lists naming a room in common; `*` shares none with a list of rooms.
    bool shares(const RoomList& other) const;
    // "*" or "101-105,201"
    QString text() const;

    // Nothing, and why in `error`, for a text that is no list of rooms.
    static std::optional<RoomList> parse(const QString& text, QString* error = nullptr);

    friend bool operator==(const RoomList&, const RoomList&) = default;
};

// The day a rule is for, the most specific last: 평일 (any day), a weekday's name, 공휴일전날
// (the day before a holiday that is no holiday itself), 공휴일, or one date.
enum class DayType : quint8 { Any, Mon, Tue, Wed, Thu, Fri, Sat, Sun, HolidayEve, Holiday, Date };

struct RateDay {
    DayType type = DayType::Any;
    QDate date;  // for DayType::Date

    // "평일", "월" ... "일", "공휴일전날", "공휴일", "2027-12-24"
    QString text() const;
    static std::optional<RateDay> parse(const QString& text, QString* error = nullptr);
    static RateDay weekday(int dayOfWeek) {  // 1 Monday .. 7 Sunday
        return {DayType(int(DayType::Mon) + dayOfWeek - 1), {}};
    }

    friend bool operator==(const RateDay&, const RateDay&) = default;
};

struct RateRule {
    RoomList rooms;
    StayKind kind = StayKind::DayUse;
    RateDay day;
    qint64 price = 0;        // whole won
    int dayUseHours = 0;     // day-use: the hours the price covers, 1..24
    int checkoutMinute = 0;  // overnight: the check-out time, minutes after midnight
    qint64 extraPrice = 0;   // each started period past the included time; with extraMinutes
    int extraMinutes = 0;    // 0: no overtime

    // "101-105 숙박 토 50000원 (퇴실 11:00, 60분마다 10000원)"
    QString text() const;
    friend bool operator==(const RateRule&, const RateRule&) = default;
};

// One rule as written (the CSV's cells, the plan window's cells). A cell that does not apply
// is empty.
struct RateRuleText {
    QString rooms, kind, day, price, dayUseHours, checkout, extraPrice, extraMinutes;
};
RateRuleText ruleText(const RateRule& rule);

// The rule the cells describe, or every reason they do not ("'3만원' is not a price"),
// each naming its cell.
struct RuleReading {
    std::optional<RateRule> rule;
    QStringList problems;
};
RuleReading readRule(const RateRuleText& cells);

// What is wrong with a plan as a whole: two rules of one kind and day whose rooms share a room
// (each pair named by both rules' numbers, `numberOf(index)`), and, when `rooms` (the motel's
// room captions) is given, a rule whose list names none of them.
QStringList planProblems(const QList<RateRule>& rules, const QStringList& rooms = {},
                         const std::function<QString(int)>& numberOf = {});

// A plan ready to price by: its rules indexed by kind and day.
class RatePlan {
public:
    RatePlan() = default;
    explicit RatePlan(QList<RateRule> rules);

    const QList<RateRule>& rules() const { return rules_; }
    bool isEmpty() const { return rules_.isEmpty(); }
    bool hasDate(QDate date) const;

    // The rule for a stay of `kind` in `room` on the business day `date`: the most specific day
    // first (that date, 공휴일, 공휴일전날, the weekday, 평일); within the first day with a rule
    // that covers the room, the room's own before `*`. -1 when none.
    int choose(const QString& room, StayKind kind, QDate date,
               const HolidayCalendar& holidays) const;

private:
    static quint64 key(StayKind kind, const RateDay& day);
    QList<RateRule> rules_;
    QHash<quint64, std::vector<int>> byDay_;
};

// The day type a business day is reported under: a date the plan names, 공휴일, 공휴일전날,
// 금, 토, or 평일 for every other day.
QString reportDayType(QDate date, const HolidayCalendar& holidays, const RatePlan& plan);
// The report's day types in the order the reports show them; dates come after them.
QStringList reportDayTypes();

// What a stay was priced by, kept with the stay from its start (tavolen_stay_price): a later
// change of the plan does not change it.
struct StayTerms {
    bool byRule = false;  // false: the room's own fee, no overtime
    QDate businessDate;   // the business day the stay began in
    QString dayText;      // the day type the rule was chosen by ("토", "2027-12-24")
    QString ruleText;     // the rule as text
    qint64 base = 0;      // the price
    QDateTime limit;      // the end of the included time (wall clock); by rule only
    int includedMinutes = 0;
    qint64 extraPrice = 0;
    int extraMinutes = 0;  // 0: no overtime

    friend bool operator==(const StayTerms&, const StayTerms&) = default;
};

// What a stay owes at a moment.
struct StayPrice {
    StayTerms terms;
    QDate businessDate;  // the business day that priced it
    int rule = -1;       // the rule's index in the plan; -1 for the room's own fee
    int extraPeriods = 0;
    qint64 extraAmount = 0;
    qint64 total = 0;
};

// The stay's terms: the business day it begins in (BusinessDay::of with the settlement hour)
// chooses the rule. Day-use covers the rule's hours from the start; overnight until the
// check-out time of the day after the business day. No rule: `ownFee`, no limit.
StayTerms stayTerms(const RatePlan& plan, const HolidayCalendar& holidays, const QString& room,
                    StayKind kind, const QDateTime& start, int settlementHour, qint64 ownFee,
                    int* ruleIndex = nullptr);

// The started periods past the limit, after `graceMinutes`, at `end`.
int extraPeriods(const StayTerms& terms, const QDateTime& end, int graceMinutes);

// THE pricing of a stay from `start` to `end` (or now): its terms, the extra periods and their
// amount, the total. Times are the desk's wall-clock times; seconds are left out.
StayPrice priceStay(const RatePlan& plan, const HolidayCalendar& holidays, const QString& room,
                    StayKind kind, const QDateTime& start, const QDateTime& end, int settlementHour,
                    int graceMinutes, qint64 ownFee);
