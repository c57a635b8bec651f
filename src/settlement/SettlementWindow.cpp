#include "settlement/SettlementWindow.h"

#include "money/BusinessDay.h"

namespace {
const QString kStamp = QStringLiteral("yyyyMMddHHmm");
}

QString SettlementWindow::startStamp() const { return start.toString(kStamp); }
QString SettlementWindow::endStamp() const { return end.toString(kStamp); }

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
