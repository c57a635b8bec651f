#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// A public holiday: a date and its name ("설날", "대체공휴일(개천절)").
struct Holiday {
    QDate date;
    QString name;

    friend bool operator==(const Holiday&, const Holiday&) = default;
};

// The public holidays the program ships with: the Korean holidays of 2026 to 2030, the lunar
// ones by the Korean calendar (reckoned in Korean time) and the substitute holidays included.
// Election days and other one-off holidays are not among them; the owner adds those.
const QList<Holiday>& shippedHolidays();

// The holidays the desk prices by: the shipped ones as the owner has added to them and
// removed from them (tavolen_holiday).
class HolidayCalendar {
public:
    HolidayCalendar() = default;
    explicit HolidayCalendar(const QList<Holiday>& holidays);

    bool isHoliday(QDate date) const { return names_.contains(date); }
    // The day before a holiday that is not a holiday itself.
    bool isHolidayEve(QDate date) const { return !isHoliday(date) && isHoliday(date.addDays(1)); }
    QString name(QDate date) const { return names_.value(date); }
    int size() const { return int(names_.size()); }

private:
    QHash<QDate, QString> names_;
};
