#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "money/RatePlan.h"

// The plan's prices day by day, as the 요금표 window's week view shows them: for one room, each
// business day from `from`, the price of each kind and why (the rule, or the room's own fee).
struct RateWeekDay {
    QDate date;
    QString dayType;  // reportDayType: "평일", "금", "토", "공휴일전날", "공휴일" or the date
    QString holiday;  // the holiday's name, when it is one
    struct Price {
        qint64 amount = 0;
        QString why;  // the rule's text, or "객실 기본요금"
    };
    Price dayUse, overnight;
};

QList<RateWeekDay> rateWeek(const RatePlan& plan, const HolidayCalendar& holidays,
                            const QString& room, QDate from, int days, qint64 ownDayUseFee,
                            qint64 ownOvernightFee);
