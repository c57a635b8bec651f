#pragma once

#include <QDateTime>
#include <vector>

#include "money/Payment.h"

struct sqlite3;

// Looked at every minute: once a business day has ended, the owner is told of the cash payments
// of its stays that needed a cash receipt number and have none (money/CashReceipt.h). Each day
// is looked at once (`tavolen_day_end` keeps the days done), the first time only the day that
// ended last; a day without such payments raises nothing.
namespace dayEndWatch {

// Checks the business day that ended last before `now`, unless it was checked before; returns
// the payments named in the alert (none when there was nothing to tell or it was told before).
// The alert and the mark that the day is done are written together. Raises DatabaseError.
std::vector<Payment> check(sqlite3* db, const QDateTime& now, int settlementHour);

}  // namespace dayEndWatch
