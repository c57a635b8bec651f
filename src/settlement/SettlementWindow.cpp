#include "settlement/SettlementWindow.h"

#include "money/BusinessDay.h"

namespace {
const QString kStamp = QStringLiteral("yyyyMMddHHmm");
}

QString SettlementWindow::startStamp() const { return start.toString(kStamp); }
QString SettlementWindow::endStamp() const { return end.toString(kStamp); }

SettlementWindow settlementDayFrom(QDate day, int hour) {
    const BusinessDay business{day, hour};
    return {business.start(), business.end()};
}
