/*
 * Parses, checks, prints and applies rate rules. readRule turns one line's text cells into a
 * RateRule and gathers every problem; planProblems checks a set of rules against the motel's rooms
 * and against each other; ruleText and RateRule::text print rules back. A RatePlan indexes its
 * rules by kind and day, choose tries the day types of a business date from most to least
 * specific, and stayTerms, extraPeriods and priceStay turn the chosen rule into a base price, a
 * time limit and overtime.
 */
#include "money/RatePlan.h"

#include <QTime>
#include <algorithm>
#include <array>

#include "money/BusinessDay.h"

namespace {

// Monday first, so index i is weekday i + 1 as QDate::dayOfWeek counts it; parse passes i + 1 to
// RateDay::weekday, the same number choose gets from dayOfWeek.
const std::array<QString, 7> kWeekdays = {
    QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"), QStringLiteral("목"),
    QStringLiteral("금"), QStringLiteral("토"), QStringLiteral("일")};
// Serves both as the day type of a rule for any day and, in reports, as the row for days of no
// other type.
const QString kAnyDay = QStringLiteral("평일");
const QString kHolidayEve = QStringLiteral("공휴일전날");
const QString kHoliday = QStringLiteral("공휴일");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A whole number written in ASCII digits only, up to `max`; nothing for anything else.
std::optional<qint64> digitsValue(const QString& text, qint64 max) {
    // Eighteen digits at most keep value * 10 within qint64; leading zeros pass, so 0101 reads as
    // 101, while signs, spaces and non-ASCII digits are refused.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > max) return std::nullopt;
    return value;
}

// The number of a room caption made of digits; -1 for any other caption.
int roomNumber(const QString& room) {
    // Caption 101 gives 101; a caption such as A101 gives -1 and can then only be priced by a *
    // rule.
    const std::optional<qint64> n = digitsValue(room, 999999);
    return n ? int(*n) : -1;
}

// A wall-clock time without a zone and without seconds, so that minutes are counted by the
// calendar alone.
QDateTime wall(const QDateTime& moment) {
    // E.g. 13:05:40 becomes 13:05:00, so a stay that ends at 13:05:40 is counted as ending at
    // 13:05.
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()), Qt::UTC);
}

QString hhmm(int minuteOfDay) {
    // E.g. 750 minutes gives 12:30.
    return QStringLiteral("%1:%2")
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

constexpr qint64 kMaxPrice = 100'000'000;  // whole won of one rule
constexpr int kMaxExtraMinutes = 24 * 60;

}  // namespace

bool RoomList::containsNumber(int number) const {
    // Ranges include both ends.
    if (all) return true;
    for (const Range& r : ranges)
        if (number >= r.first && number <= r.last) return true;
    return false;
}

bool RoomList::contains(const QString& room) const {
    if (all) return true;
    const int number = roomNumber(room);
    return number >= 0 && containsNumber(number);
}

bool RoomList::shares(const RoomList& other) const {
    // A * list shares rooms only with another * list: choose prefers a rule naming the room over a
    // * rule, so a * rule beside ranged rules of the same kind and day is no conflict.
    if (all || other.all) return all && other.all;
    for (const Range& a : ranges)
        for (const Range& b : other.ranges)
            if (a.first <= b.last && b.first <= a.last) return true;
    return false;
}

QString RoomList::text() const {
    if (all) return QStringLiteral("*");
    QStringList parts;
    for (const Range& r : ranges)
        parts << (r.first == r.last ? QString::number(r.first)
                                    : QStringLiteral("%1-%2").arg(r.first).arg(r.last));
    return parts.join(u',');
}

std::optional<RoomList> RoomList::parse(const QString& text, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<RoomList> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    // * yields the default list; any other text is read as comma-separated numbers and ranges,
    // with all cleared.
    if (trimmed == QLatin1String("*")) return RoomList{};
    if (trimmed.isEmpty()) return fail(QStringLiteral("no rooms given (* or 101-105,201)"));
    RoomList list;
    list.all = false;
    for (const QString& raw : trimmed.split(u',')) {
        const QString part = raw.trimmed();
        // Only the first dash splits, so 101-105-110 leaves 105-110 as the last part, which
        // digitsValue refuses; a negative number such as -5 leaves an empty first part and fails
        // too.
        const qsizetype dash = part.indexOf(u'-');
        const QString firstText = dash < 0 ? part : part.left(dash).trimmed();
        const QString lastText = dash < 0 ? part : part.mid(dash + 1).trimmed();
        const std::optional<qint64> first = digitsValue(firstText, 999999);
        const std::optional<qint64> last = digitsValue(lastText, 999999);
        if (!first || !last)
            return fail(part.isEmpty()
                            ? QStringLiteral("an empty room in '%1'").arg(trimmed)
                            : QStringLiteral("'%1' is no room number or range").arg(part));
        if (*first > *last)
            return fail(
                QStringLiteral("the range '%1' names no room (it runs backwards)").arg(part));
        // Overlapping or repeated ranges are kept as given.
        list.ranges.append({int(*first), int(*last)});
    }
    return list;
}

QString RateDay::text() const {
    switch (type) {
        case DayType::Any:
            return kAnyDay;
        case DayType::HolidayEve:
            return kHolidayEve;
        case DayType::Holiday:
            return kHoliday;
        case DayType::Date:
            return date.toString(kDateFormat);
        default:
            // Weekday types follow DayType::Mon in order, so the distance from Mon indexes
            // kWeekdays.
            return kWeekdays.at(std::size_t(int(type) - int(DayType::Mon)));
    }
}

std::optional<RateDay> RateDay::parse(const QString& raw, QString* error) {
    const QString text = raw.trimmed();
    if (text == kAnyDay) return RateDay{DayType::Any, {}};
    if (text == kHolidayEve) return RateDay{DayType::HolidayEve, {}};
    if (text == kHoliday) return RateDay{DayType::Holiday, {}};
    for (std::size_t i = 0; i < kWeekdays.size(); ++i)
        if (text == kWeekdays[i]) return RateDay::weekday(int(i) + 1);
    // Exactly ten characters, so a date must be written in full as YYYY-MM-DD.
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, kDateFormat);
        if (date.isValid()) return RateDay{DayType::Date, date};
    }
    if (error)
        *error = QStringLiteral(
                     "'%1' is no day type (평일, 월 화 수 목 금 토 일, 공휴일전날, "
                     "공휴일 or a date YYYY-MM-DD)")
                     .arg(text);
    return std::nullopt;
}

QString RateRule::text() const {
    // E.g. the terms read 4시간 for day use, or 퇴실 12:00, 30분마다 5000원 for an overnight rule with
    // overtime.
    QString terms = kind == StayKind::DayUse ? QStringLiteral("%1시간").arg(dayUseHours)
                                             : QStringLiteral("퇴실 %1").arg(hhmm(checkoutMinute));
    if (extraMinutes > 0)
        terms += QStringLiteral(", %1분마다 %2원").arg(extraMinutes).arg(extraPrice);
    return QStringLiteral("%1 %2 %3 %4원 (%5)")
        .arg(rooms.text(), stayWord(kind), day.text())
        .arg(price)
        .arg(terms);
}

// Fills only the cells that apply to the rule's kind, and the overtime pair only when overtime is
// set, so write leaves the rest empty as the CSV expects.
RateRuleText ruleText(const RateRule& rule) {
    RateRuleText t;
    t.rooms = rule.rooms.text();
    t.kind = stayWord(rule.kind);
    t.day = rule.day.text();
    t.price = QString::number(rule.price);
    if (rule.kind == StayKind::DayUse)
        t.dayUseHours = QString::number(rule.dayUseHours);
    else
        t.checkout = hhmm(rule.checkoutMinute);
    if (rule.extraMinutes > 0) {
        t.extraPrice = QString::number(rule.extraPrice);
        t.extraMinutes = QString::number(rule.extraMinutes);
    }
    return t;
}

// Checks every cell and gathers all problems rather than stopping at the first; a rule comes back
// only when there is none.
RuleReading readRule(const RateRuleText& cells) {
    RuleReading reading;
    QStringList& problems = reading.problems;
    RateRule rule;
    QString why;

    if (const auto rooms = RoomList::parse(cells.rooms, &why))
        rule.rooms = *rooms;
    else
        problems << QStringLiteral("rooms: ") + why;

    const std::optional<StayKind> kind = stayKindNamed(cells.kind.trimmed());
    if (kind)
        rule.kind = *kind;
    else
        problems << QStringLiteral("kind: '%1' is neither 대실 nor 숙박").arg(cells.kind.trimmed());

    if (const auto day = RateDay::parse(cells.day, &why))
        rule.day = *day;
    else
        problems << QStringLiteral("day: ") + why;

    // On a bad cell the target keeps its default and a problem is recorded.
    const auto money = [&](const QString& cell, const char* name, qint64& into) {
        const QString text = cell.trimmed();
        if (const auto value = digitsValue(text, kMaxPrice)) {
            into = *value;
            return;
        }
        problems << QStringLiteral("%1: '%2' is not a price (whole won in digits, up to %3)")
                        .arg(QLatin1String(name), text)
                        .arg(kMaxPrice);
    };
    money(cells.price, "price", rule.price);

    const QString hours = cells.dayUseHours.trimmed();
    const QString checkout = cells.checkout.trimmed();
    // When the kind cannot be read, a filled hours cell is still checked as day use so its
    // problems show too; with neither kind nor hours, no hours or check-out check is made.
    if (kind == StayKind::DayUse || (!kind && !hours.isEmpty())) {
        if (!checkout.isEmpty())
            problems << QStringLiteral("checkout: only for 숙박; leave it empty");
        // A number up to 1,000,000 is read and reported as more than 24; a larger one is reported
        // as not a number of hours.
        const std::optional<qint64> h = digitsValue(hours, 1'000'000);
        if (hours.isEmpty())
            problems << QStringLiteral("dayuse_hours: 대실 needs its hours (1 to 24)");
        else if (!h)
            problems << QStringLiteral("dayuse_hours: '%1' is not a number of hours").arg(hours);
        else if (*h > 24)
            problems << QStringLiteral("dayuse_hours: %1 is more than 24 hours").arg(*h);
        else if (*h < 1)
            problems << QStringLiteral("dayuse_hours: 대실 covers at least 1 hour");
        else
            rule.dayUseHours = int(*h);
    } else if (kind == StayKind::Overnight) {
        if (!hours.isEmpty())
            problems << QStringLiteral("dayuse_hours: only for 대실; leave it empty");
        // Checks run in order: empty, then an hour over 23 (24:00 gets the past-24-hours message),
        // then anything QTime refuses or not exactly five characters, so 9:30 is refused and must
        // be written 09:30.
        const QTime time = QTime::fromString(checkout, QStringLiteral("HH:mm"));
        // colon > 0 keeps the hour part nonempty; without a colon the hour test is skipped.
        const qsizetype colon = checkout.indexOf(u':');
        const auto h = digitsValue(checkout.left(colon), 1'000'000);
        if (checkout.isEmpty())
            problems << QStringLiteral("checkout: 숙박 needs its check-out time (HH:MM)");
        else if (colon > 0 && h && *h > 23)
            problems
                << QStringLiteral("checkout: '%1' is past 24 hours (00:00 to 23:59)").arg(checkout);
        else if (!time.isValid() || checkout.size() != 5)
            problems << QStringLiteral("checkout: '%1' is no time (HH:MM)").arg(checkout);
        else
            rule.checkoutMinute = time.hour() * 60 + time.minute();
    }

    const QString extraPrice = cells.extraPrice.trimmed();
    const QString extraMinutes = cells.extraMinutes.trimmed();
    // Overtime needs both cells or neither; either one alone is a problem.
    if (extraPrice.isEmpty() != extraMinutes.isEmpty()) {
        problems << QStringLiteral(
            "extra_price and extra_minutes: give both for overtime, or leave both empty");
    } else if (!extraPrice.isEmpty()) {
        money(extraPrice, "extra_price", rule.extraPrice);
        const auto m = digitsValue(extraMinutes, 1'000'000);
        // E.g. 30 minutes is accepted; 0 or 1441 is refused.
        if (!m || *m < 1 || *m > kMaxExtraMinutes)
            problems << QStringLiteral("extra_minutes: '%1' is not a number of minutes (1 to %2)")
                            .arg(extraMinutes)
                            .arg(kMaxExtraMinutes);
        else
            rule.extraMinutes = int(*m);
    }
    if (problems.isEmpty()) reading.rule = rule;
    return reading;
}

// Two checks over a whole plan: ranges that name none of the motel's numbered rooms, and pairs of
// rules that could both price the same stay.
QStringList planProblems(const QList<RateRule>& rules, const QStringList& rooms,
                         const std::function<QString(int)>& numberOf) {
    const auto name = [&](int i) {
        // Without numberOf a rule is named by its 1-based place, rule 1 for index 0.
        return numberOf ? numberOf(i) : QStringLiteral("rule %1").arg(i + 1);
    };
    QStringList problems;
    if (!rooms.isEmpty()) {
        QList<int> numbers;
        // Captions that are not all digits are left out, so no range can ever name them.
        for (const QString& room : rooms)
            if (const int n = roomNumber(room); n >= 0) numbers << n;
        for (int i = 0; i < rules.size(); ++i) {
            if (rules[i].rooms.all) continue;
            for (const RoomList::Range& r : rules[i].rooms.ranges) {
                const bool named = std::any_of(numbers.cbegin(), numbers.cend(),
                                               [&](int n) { return n >= r.first && n <= r.last; });
                if (!named) {
                    // Each range is reported alone, e.g. 301-305 out of 101-105,301-305 when the
                    // motel has no room numbered 301 to 305.
                    RoomList one{false, {r}};
                    problems << QStringLiteral("%1: rooms '%2' name no room of this motel")
                                    .arg(name(i), one.text());
                }
            }
        }
    }
    // Each pair is checked once, i before j: 토 101-105 and 토 103 of one kind conflict, while a 토
    // rule and a 일 rule never do.
    for (int i = 0; i < rules.size(); ++i)
        for (int j = i + 1; j < rules.size(); ++j) {
            const RateRule& a = rules[i];
            const RateRule& b = rules[j];
            if (a.kind != b.kind || !(a.day == b.day) || !a.rooms.shares(b.rooms)) continue;
            problems << QStringLiteral("%1 and %2: both are for %3 %4 and share rooms (%5 / %6)")
                            .arg(name(i), name(j), stayWord(a.kind), a.day.text(), a.rooms.text(),
                                 b.rooms.text());
        }
    return problems;
}

quint64 RatePlan::key(StayKind kind, const RateDay& day) {
    // Kind shifted to bit 40, day type to bit 32, and for a date rule its Julian day in the low 32
    // bits; other day types put 0 there, so every rule of one kind and day type shares one key.
    const quint64 date = day.type == DayType::Date ? quint64(day.date.toJulianDay()) : 0;
    return (quint64(kind) << 40) | (quint64(day.type) << 32) | (date & 0xffffffffu);
}

RatePlan::RatePlan(QList<RateRule> rules) : rules_(std::move(rules)) {
    // Each key's list holds rule indexes in plan order, which choose relies on to take the first *
    // rule.
    for (int i = 0; i < rules_.size(); ++i) byDay_[key(rules_[i].kind, rules_[i].day)].push_back(i);
}

// True when a rule of either kind names this exact date, which makes the date a report row of its
// own.
bool RatePlan::hasDate(QDate date) const {
    const RateDay day{DayType::Date, date};
    return byDay_.contains(key(StayKind::DayUse, day)) ||
           byDay_.contains(key(StayKind::Overnight, day));
}

int RatePlan::choose(const QString& room, StayKind kind, QDate date,
                     const HolidayCalendar& holidays) const {
    // -1 means no rule; stayTerms then falls back to the caller's own fee.
    if (rules_.isEmpty() || !date.isValid()) return -1;
    const int number = roomNumber(room);
    std::array<RateDay, 5> days;
    int count = 0;
    // Candidates run from most to least specific: the date itself, holiday or holiday eve (which
    // exclude each other), its weekday, then 평일.
    days[count++] = {DayType::Date, date};
    if (holidays.isHoliday(date)) days[count++] = {DayType::Holiday, {}};
    if (holidays.isHolidayEve(date)) days[count++] = {DayType::HolidayEve, {}};
    days[count++] = RateDay::weekday(date.dayOfWeek());
    days[count++] = {DayType::Any, {}};
    for (int d = 0; d < count; ++d) {
        const auto found = byDay_.constFind(key(kind, days[d]));
        if (found == byDay_.cend()) continue;
        int anyRoom = -1;
        // Within one day type a rule naming the room by number wins at once, while the first *
        // rule is kept; room 203 on a Saturday with 토 * and 토 201-205 gets the 201-205 rule.
        for (int i : *found) {
            const RoomList& rooms = rules_[i].rooms;
            if (rooms.all) {
                if (anyRoom < 0) anyRoom = i;
            } else if (number >= 0 && rooms.containsNumber(number)) {
                return i;
            }
        }
        // A matching * rule of this day type still beats every rule of a less specific day type.
        if (anyRoom >= 0) return anyRoom;
    }
    return -1;
}

QStringList reportDayTypes() {
    // The five rows always shown, in report order; Sunday and Monday to Thursday fall under 평일.
    return {kAnyDay, kWeekdays[4], kWeekdays[5], kHolidayEve, kHoliday};
}

QString reportDayType(QDate date, const HolidayCalendar& holidays, const RatePlan& plan) {
    // Same order of precedence as choose uses: a dated rule, then holiday, then holiday eve, then
    // the weekday.
    if (plan.hasDate(date)) return date.toString(kDateFormat);
    if (holidays.isHoliday(date)) return kHoliday;
    if (holidays.isHolidayEve(date)) return kHolidayEve;
    if (date.dayOfWeek() == Qt::Friday) return kWeekdays[4];
    if (date.dayOfWeek() == Qt::Saturday) return kWeekdays[5];
    return kAnyDay;
}

StayTerms stayTerms(const RatePlan& plan, const HolidayCalendar& holidays, const QString& room,
                    StayKind kind, const QDateTime& start, int settlementHour, qint64 ownFee,
                    int* ruleIndex) {
    StayTerms terms;
    // Rules are chosen by the business date for the start and settlement hour, which is also the
    // day an overnight check-out counts from.
    const QDate date = BusinessDay::of(start, settlementHour).date;
    terms.businessDate = date;
    const int i = plan.choose(room, kind, date, holidays);
    if (ruleIndex) *ruleIndex = i;
    // With no rule, byRule stays false and the limit stays invalid, so extraPeriods adds nothing
    // and the stay costs ownFee.
    if (i < 0) {
        terms.base = ownFee;
        return terms;
    }
    const RateRule& rule = plan.rules().at(i);
    const QDateTime from = wall(start);
    terms.byRule = true;
    terms.ruleText = rule.text();
    // The day the rule was chosen by: the most specific that the business day is and that
    // the plan has a rule of this kind for, as choose() went through them.
    terms.dayText = rule.day.text();
    terms.base = rule.price;
    if (kind == StayKind::DayUse) {
        // Day use ends a fixed number of hours after the start, e.g. 4 hours from 14:10 ends at
        // 18:10.
        terms.limit = from.addSecs(qint64(rule.dayUseHours) * 3600);
    } else {
        // Overnight ends at the check-out time on the day after the business date: business date
        // March 1 with check-out 12:00 gives March 2 at 12:00.
        terms.limit = QDateTime(date.addDays(1),
                                QTime(rule.checkoutMinute / 60, rule.checkoutMinute % 60), Qt::UTC);
        // A check-out time before the settlement hour and a stay begun between the two: the
        // next day's check-out rather than one already past.
        if (terms.limit <= from) terms.limit = terms.limit.addDays(1);
    }
    // E.g. a start at 22:30 on that business date includes 810 minutes up to that limit.
    terms.includedMinutes = int(from.secsTo(terms.limit) / 60);
    terms.extraPrice = rule.extraPrice;
    terms.extraMinutes = rule.extraMinutes;
    return terms;
}

int extraPeriods(const StayTerms& terms, const QDateTime& end, int graceMinutes) {
    if (!terms.byRule || terms.extraMinutes <= 0 || !terms.limit.isValid() || !end.isValid())
        return 0;
    // Both the limit and wall(end) have zero seconds, so this is a whole number of minutes over,
    // less the grace.
    const qint64 over = terms.limit.secsTo(wall(end)) / 60 - std::max(0, graceMinutes);
    if (over <= 0) return 0;
    // Any started period counts: limit 12:00, end 13:05, grace 10 and 30-minute periods give 55
    // minutes over and 2 periods.
    return int((over + terms.extraMinutes - 1) / terms.extraMinutes);
}

StayPrice priceStay(const RatePlan& plan, const HolidayCalendar& holidays, const QString& room,
                    StayKind kind, const QDateTime& start, const QDateTime& end, int settlementHour,
                    int graceMinutes, qint64 ownFee) {
    StayPrice price;
    price.terms = stayTerms(plan, holidays, room, kind, start, settlementHour, ownFee, &price.rule);
    price.businessDate = price.terms.businessDate;
    price.extraPeriods = extraPeriods(price.terms, end, graceMinutes);
    // E.g. base 30,000 with 2 periods at 5,000 gives a total of 40,000.
    price.extraAmount = qint64(price.extraPeriods) * price.terms.extraPrice;
    price.total = price.terms.base + price.extraAmount;
    return price;
}
