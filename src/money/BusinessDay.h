#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// One business day of the desk. Day D is named by the date on which it begins
// and runs from D at the settlement hour to D+1 at the same hour, start
// included, end excluded. A stay belongs to the day in which it began; a month
// is the business days named in it. Every face that names a day or a month
// (the desk's views, printing, exports, reports, the live view, the central
// ledger, pricing) asks here, so that no figure depends on the hour at which
// someone looks.
//
// Times are the desk's wall-clock times, as the ledger's stamps hold them: the
// cut is a matter of dates and hours, never of time zones or clock changes.
struct BusinessDay {
    QDate date;    // the day's name: the date on which it begins
    int hour = 0;  // the settlement hour it is cut with, 0..23

    bool isValid() const { return date.isValid() && hour >= 0 && hour <= 23; }

    QDateTime start() const;
    QDateTime end() const;
    // Ledger stamps of the two ends, "yyyyMMddHHmm".
    QString startStamp() const;
    QString endStamp() const;
    // "2026-12-12 09:00 ~ 2026-12-13 09:00"
    QString periodText() const;

    bool contains(const QDateTime& moment) const;
    bool containsStamp(const QString& stamp) const;

    BusinessDay next() const { return {date.addDays(1), hour}; }
    BusinessDay previous() const { return {date.addDays(-1), hour}; }

    // The day a moment falls in: before the settlement hour, the day named by
    // the date before.
    static BusinessDay of(const QDateTime& moment, int hour);
    // The day of a ledger stamp ("yyyyMMddHHmm", anything after the twelve
    // digits ignored); an invalid day when the text is not a stamp.
    static BusinessDay ofStamp(const QString& stamp, int hour);

    friend bool operator==(const BusinessDay&, const BusinessDay&) = default;
};

// The business days named in one calendar month.
struct BusinessMonth {
    int year = 0;
    int month = 0;  // 1..12
    int hour = 0;

    bool isValid() const;
    int dayCount() const;
    // Day `n` of the month, 1..dayCount().
    BusinessDay day(int n) const { return {QDate(year, month, n), hour}; }
    BusinessDay firstDay() const { return day(1); }
    BusinessDay lastDay() const { return day(dayCount()); }
    QString startStamp() const { return firstDay().startStamp(); }
    QString endStamp() const { return lastDay().endStamp(); }
    // "2026-12-01 09:00 ~ 2027-01-01 09:00"
    QString periodText() const;
    // The number (1..dayCount()) of the day a stamp belongs to; 0 when the
    // stamp falls outside the month or is not a stamp.
    int dayOfStamp(const QString& stamp) const;

    // The month a business day is named in.
    static BusinessMonth of(const BusinessDay& day) {
        return {day.date.year(), day.date.month(), day.hour};
    }
};
