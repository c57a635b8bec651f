#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

#include "money/RatePlan.h"

// A month's takings by day type (평일, 금, 토, 공휴일전날, 공휴일, then each special date of the
// plan), from the sums of its business days: what the month settlement and the live view show
// beside the days, so that Saturdays can be compared with Saturdays.
struct DayTypeTakings {
    QString dayType;
    int days = 0;
    qint64 dayUse = 0;
    qint64 overnight = 0;
    qint64 total() const { return dayUse + overnight; }
};

// `dayUse[i]` and `overnight[i]` are the sums of the business day year-month-(i+1). The five
// day types come first, each even without a day; special dates follow in date order.
QList<DayTypeTakings> takingsByDayType(int year, int month, const std::vector<qint64>& dayUse,
                                       const std::vector<qint64>& overnight,
                                       const HolidayCalendar& holidays, const RatePlan& plan);
