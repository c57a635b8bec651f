#include "settlement/SettlementWindow.h"

#include "money/BusinessDay.h"
#include "platform/StoredTime.h"

QString SettlementWindow::startStamp() const { return stampText(start); }
QString SettlementWindow::endStamp() const { return stampText(end); }

SettlementWindow settlementWindow(QDate day, int hour, int currentHour) {
    if (currentHour < hour) {
        const SettlementWindow w = settlementDayFrom(day.addDays(-1), hour);
        return {w.start, w.end, true};
    }
    return settlementDayFrom(day, hour);
}

SettlementWindow settlementDayFrom(QDate day, int hour) {
    const BusinessDay business{day, hour};
    return {business.start(), business.end(), false};
}
