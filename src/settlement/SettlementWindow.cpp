/*
 * Builds a settlement day's span from BusinessDay's start and end, and gives both ends as ledger
 * stamp text through stampText.
 */
#include "settlement/SettlementWindow.h"

#include "money/BusinessDay.h"
#include "platform/StoredTime.h"

QString SettlementWindow::startStamp() const { return stampText(start); }
QString SettlementWindow::endStamp() const { return stampText(end); }

SettlementWindow settlementDayFrom(QDate day, int hour) {
    const BusinessDay business{day, hour};
    return {business.start(), business.end()};
}
