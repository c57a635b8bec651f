/*
 * Sums a month's per-day takings into rows by the day type that reportDayType gives each date. The
 * five fixed types are seeded first, and a special date gets its own row when it is first met;
 * because days run in order, those rows end up in date order.
 */
#include "money/DayTypeTakings.h"

#include <algorithm>

QList<DayTypeTakings> takingsByDayType(int year, int month, const std::vector<qint64>& dayUse,
                                       const std::vector<qint64>& overnight,
                                       const HolidayCalendar& holidays, const RatePlan& plan) {
    QList<DayTypeTakings> rows;
    for (const QString& type : reportDayTypes()) rows.append({type, 0, 0, 0});
    // Days beyond the shorter vector are ignored.
    const std::size_t days = std::min(dayUse.size(), overnight.size());
    for (std::size_t i = 0; i < days; ++i) {
        const QDate date(year, month, int(i) + 1);
        // Indexes past the month's end, e.g. i = 28 in February 2027, make no valid date and are
        // skipped.
        if (!date.isValid()) continue;
        const QString type = reportDayType(date, holidays, plan);
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const DayTypeTakings& r) { return r.dayType == type; });
        if (row == rows.end()) {
            rows.append({type, 0, 0, 0});
            row = rows.end() - 1;
        }
        ++row->days;
        row->dayUse += dayUse[i];
        row->overnight += overnight[i];
    }
    return rows;
}
