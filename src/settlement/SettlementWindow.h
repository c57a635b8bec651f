#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The span of one settlement day: from the settlement hour of one day to the
// same hour of the next, start included, end excluded.
struct SettlementWindow {
    QDateTime start;
    QDateTime end;

    // Ledger stamps of the two ends, stored time texts (platform/StoredTime.h).
    QString startStamp() const;
    QString endStamp() const;
};

// The business day `day` cut at `hour` (BusinessDay), whatever the time now.
SettlementWindow settlementDayFrom(QDate day, int hour);
