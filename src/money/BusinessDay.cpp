/*
 * Implements the business-day cut. Start and end are the settlement hour on the named date and on
 * the next date, built as zone-free UTC wall times. A moment or a ledger stamp maps to a day by
 * stepping back one date when its hour is before the settlement hour. Containment maps the moment
 * and compares the result, and the month helpers reuse the same mapping.
 */
#include "money/BusinessDay.h"

#include "platform/StoredTime.h"

namespace {
const QString kShown = QStringLiteral("yyyy-MM-dd HH:mm");

// A wall-clock time without a zone, so that a time a clock change skips still
// makes a valid stamp.
QDateTime wallTime(QDate date, int hour) { return QDateTime(date, QTime(hour, 0), Qt::UTC); }

// The date and hour of a stamp's first twelve digits; false when they are not a stamp.
bool readStamp(const QString& stamp, QDate& date, int& hour) {
    // Text shorter than twelve characters is rejected before any digit is read.
    if (stamp.size() < 12) return false;
    int digits[12];
    for (int i = 0; i < 12; ++i) {
        const char16_t c = stamp.at(i).unicode();
        if (c < u'0' || c > u'9') return false;
        digits[i] = c - u'0';
    }
    const auto number = [&](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) n = n * 10 + digits[i];
        return n;
    };
    date = QDate(number(0, 4), number(4, 2), number(6, 2));
    hour = number(8, 2);
    // QDate rejects impossible dates such as month 13; the minutes are range-checked but play no
    // part in the cut.
    return date.isValid() && hour <= 23 && number(10, 2) <= 59;
}
}  // namespace

QDateTime BusinessDay::start() const { return wallTime(date, hour); }
QDateTime BusinessDay::end() const { return wallTime(date.addDays(1), hour); }
QString BusinessDay::startStamp() const { return stampText(start()); }
QString BusinessDay::endStamp() const { return stampText(end()); }

QString BusinessDay::periodText() const {
    return start().toString(kShown) + QStringLiteral(" ~ ") + end().toString(kShown);
}

bool BusinessDay::contains(const QDateTime& moment) const { return of(moment, hour) == *this; }

bool BusinessDay::containsStamp(const QString& stamp) const {
    return ofStamp(stamp, hour) == *this;
}

BusinessDay BusinessDay::of(const QDateTime& moment, int hour) {
    const QDate date = moment.date();
    // With hour 9, a moment at 08:59 on date D belongs to day D-1, and one at 09:00 belongs to day
    // D.
    return {moment.time().hour() < hour ? date.addDays(-1) : date, hour};
}

BusinessDay BusinessDay::ofStamp(const QString& stamp, int hour) {
    QDate date;
    int stampHour = 0;
    // An unreadable stamp gives a day with an invalid date, which never equals a valid day, so
    // containsStamp is false for it.
    if (!readStamp(stamp, date, stampHour)) return {QDate(), hour};
    return {stampHour < hour ? date.addDays(-1) : date, hour};
}

bool BusinessMonth::isValid() const {
    return month >= 1 && month <= 12 && QDate(year, month, 1).isValid() && hour >= 0 && hour <= 23;
}

int BusinessMonth::dayCount() const { return QDate(year, month, 1).daysInMonth(); }

QString BusinessMonth::periodText() const {
    return firstDay().start().toString(kShown) + QStringLiteral(" ~ ") +
           lastDay().end().toString(kShown);
}

int BusinessMonth::dayOfStamp(const QString& stamp) const {
    const BusinessDay day = BusinessDay::ofStamp(stamp, hour);
    // With hour 9, a stamp at 08:00 on the 1st belongs to the last day of the previous month, so
    // it returns 0 here.
    if (!day.isValid() || day.date.year() != year || day.date.month() != month) return 0;
    return day.date.day();
}
