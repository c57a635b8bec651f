#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "money/Holidays.h"
#include "money/RatePlan.h"
#include "store/StepJournal.h"

struct sqlite3;

// The plan, the holidays and the terms each stay was priced by, in the desk's database:
//   tavolen_rate_rule   the plan's rules, one row each, as their cells (see RateRuleText)
//   tavolen_holiday     the holidays priced by, the shipped ones put in when it is made
//   tavolen_stay_price  a stay priced by a rule: the rule, its included time, its overtime;
//                       keyed by the stay's ledger row (`roomNum`, `IDateTime` of "Cash.DB")
// Every call raises DatabaseError with SQLite's message.
namespace rateStore {

// Makes the tables that are missing; the holiday table is filled with the shipped holidays
// when it is made. Runs inside the caller's transaction, if any.
void createTables(sqlite3* db);

// The plan's rules in their order; a row that cannot be read (written by another hand) is left
// out and named in `problems`.
QList<RateRule> rules(sqlite3* db, QStringList* problems = nullptr);
// The whole plan replaced in one transaction.
void replaceRules(sqlite3* db, const QList<RateRule>& rules);

// Every holiday, or those of one year, by date.
QList<Holiday> holidays(sqlite3* db, int year = 0);
// False when the date already is a holiday (its name is then changed) / was none.
bool addHoliday(sqlite3* db, QDate date, const QString& name);
bool removeHoliday(sqlite3* db, QDate date);

// A stay's stored terms and what it owes beyond them.
struct StayRecord {
    QString room;
    QString stayStart;  // "yyyyMMddHHmm"
    StayKind kind = StayKind::DayUse;
    QDate businessDate;
    QString dayType;  // the business day's type for the reports (reportDayType)
    StayTerms terms;
    int extraPeriods = 0;
    qint64 extraAmount = 0;
};
std::optional<StayRecord> stayRecord(sqlite3* db, const QString& room, const QString& stayStart);

// Statements for a board step (bound to :N1, :N2, ...).
StepStatement keepStay(const StayRecord& record);
StepStatement forgetStay(const QString& room, const QString& stayStart);
StepStatement settleOvertime(const QString& room, const QString& stayStart, int periods,
                             qint64 amount);
StepStatement setBase(const QString& room, const QString& stayStart, qint64 base);
StepStatement renumberStay(const QString& room, const QString& newRoom, const QString& stayStart);

}  // namespace rateStore

// The plan and the holidays as the desk prices by them, read from the database.
struct RateBook {
    RatePlan plan;
    HolidayCalendar holidays;
    // Reads both; on failure leaves the book as it was and raises DatabaseError.
    void load(sqlite3* db);
};
