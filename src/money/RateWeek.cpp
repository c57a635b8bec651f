/*
 * Builds the week view for one room: for each of `days` consecutive days from `from`, its report
 * day type and holiday name, and for day-use and overnight the price of the rule the plan chooses
 * with its text, or the room's own fee labelled 객실 기본요금 when no rule covers the room. With `days`
 * of zero or less the list is empty.
 */
#include "money/RateWeek.h"

QList<RateWeekDay> rateWeek(const RatePlan& plan, const HolidayCalendar& holidays,
                            const QString& room, QDate from, int days, qint64 ownDayUseFee,
                            qint64 ownOvernightFee) {
    QList<RateWeekDay> week;
    for (int i = 0; i < days; ++i) {
        RateWeekDay day;
        day.date = from.addDays(i);
        day.dayType = reportDayType(day.date, holidays, plan);
        day.holiday = holidays.name(day.date);
        const auto price = [&](StayKind kind, qint64 ownFee) {
            const int rule = plan.choose(room, kind, day.date, holidays);
            if (rule < 0) return RateWeekDay::Price{ownFee, QStringLiteral("객실 기본요금")};
            const RateRule& r = plan.rules().at(rule);
            return RateWeekDay::Price{r.price, r.text()};
        };
        day.dayUse = price(StayKind::DayUse, ownDayUseFee);
        day.overnight = price(StayKind::Overnight, ownOvernightFee);
        week << day;
    }
    return week;
}
