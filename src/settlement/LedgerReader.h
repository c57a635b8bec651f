#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

#include "money/BusinessDay.h"
#include "money/StayMoney.h"
#include "platform/Errors.h"
#include "settlement/SettlementWindow.h"
#include "store/LedgerStatus.h"

struct sqlite3;

// A ledger row the settlement cannot count (a start or an amount that is not
// a number) or a refusal of the database; the text says which.
class SettlementError : public TavolenError {
public:
    using TavolenError::TavolenError;
};

// One row of "Cash.DB" as the settlement reads it.
struct LedgerStay {
    qint64 rowId = 0;
    QString room;    // roomNum
    QString start;   // IDateTime, a stored time text (platform/StoredTime.h)
    QString end;     // ODateTime, as stored: see status()
    QString action;  // Action, as stored: "대실", "숙박"; see kind()
    qint64 cash = 0;
    bool idChecked = false;  // the guest's ID check is recorded for the stay (tavolen_id_check)

    LedgerStatus status() const { return LedgerStatus::read(end); }
    StayKind kind() const { return stayKindOfWord(action); }
    bool isOpen() const { return status().isOpen(); }
    bool isCancelled() const { return status().isCancelled(); }
    bool isMoved() const { return status().isMoved(); }
    bool isDayUse() const { return kind() == StayKind::DayUse; }
    PricedStay priced() const { return {room, start, cash}; }
};

// A stay whose price is not (wholly) paid, as the settlements list them.
struct OpenStay {
    QString room;
    QString start;   // IDateTime
    qint64 amount = 0;  // 미수
};

enum class StayOrder { ByRoom, ByTime };

// A change at the desk that moves money (a cancellation, a move, a conversion), from the room
// history: its room, "yyyyMMddHHmm" and the stored action; `fromController` when the
// controller made it (`Comm` "1"), not the desk.
struct MoneyChange {
    QString room;
    QString at;
    QString action;
    bool fromController = false;
};

// The day-use and overnight sums of each business day of a month, and how each day's stays were
// paid; index 0 is day 1.
struct MonthSums {
    int year = 0;
    int month = 0;
    std::vector<qint64> dayUse;
    std::vector<qint64> overnight;
    std::vector<MethodColumns> money;
    std::vector<OpenStay> open;  // the month's stays with 미수, in start order
    int hour = 0;                // the settlement hour the days were cut with
    int days() const { return static_cast<int>(dayUse.size()); }
    BusinessMonth businessMonth() const { return {year, month, hour}; }
    // An empty month (all days zero).
    static MonthSums empty(const BusinessMonth& month);
};

// The payments of the stays of a period, and the moment payments began (PaymentStore.h).
struct StayPayments {
    PaymentBook book;
    QString since = QStringLiteral("999999999999");
};

// The settlement's reads and its deletion, straight on the connection with
// bound parameters. All raise SettlementError.
namespace ledger {

std::vector<LedgerStay> readStays(sqlite3* db, const SettlementWindow& window, StayOrder order);
std::vector<LedgerStay> readStays(sqlite3* db, const BusinessDay& day, StayOrder order);
// The payments of the stays begun in the span.
StayPayments readPayments(sqlite3* db, const QString& startStamp, const QString& endStamp);
inline StayPayments readPayments(sqlite3* db, const BusinessDay& day) {
    return readPayments(db, day.startStamp(), day.endStamp());
}

// The changes of the window that move money, oldest first, at most `limit` of them.
std::vector<MoneyChange> readChanges(sqlite3* db, const SettlementWindow& window, int limit);

// One query for the whole month: each row falls into the business day in which it began
// (BusinessDay), whatever the time now; with the payments of the month's stays.
MonthSums readMonth(sqlite3* db, const BusinessMonth& month);

// Deletes exactly these rows (matched by row id and their stored values), all
// or none, and records which went and their amounts in the trail of desk
// actions, under `grade`, in the same transaction. Returns how many went.
int deleteStays(sqlite3* db, const std::vector<LedgerStay>& stays, int grade, const QDateTime& now);

}  // namespace ledger
