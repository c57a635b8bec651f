#include "web/WebLedger.h"

#include <QDir>
#include <QJsonArray>

#include "platform/StoredTime.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "settlement/SettlementWindow.h"
#include "store/IniStore.h"
#include "store/SideConnection.h"

namespace {

QString settingsPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("TavolenConfig.ini"));
}

QString shown(const QString& stamp) {
    const QDateTime t = momentOfStamp(QStringView(stamp).left(12));
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : stamp;
}

// The desk's changes that move money, with who made them.
QJsonArray changes(sqlite3* db, const SettlementWindow& window) {
    QJsonArray rows;
    for (const MoneyChange& c : ledger::readChanges(db, window, 500))
        rows.append(QJsonObject{{"room", c.room},
                                {"time", shown(c.at)},
                                {"action", c.action},
                                {"source", c.fromController ? "controller" : "desk"}});
    return rows;
}

// The money columns as the live view draws them: every column, in the settlement's order, with
// `shown` telling which the desk's settlement shows (a method only where not zero).
QJsonObject moneyJson(const MethodColumns& c) {
    QJsonObject o;
    for (PayMethod m : kPayMethods) o.insert(payMethodWord(m), double(c.paidBy(m)));
    o.insert(QStringLiteral("미수"), double(c.open));
    o.insert(QStringLiteral("합계"), double(c.total));
    return o;
}

QJsonArray moneyTitles(const MethodColumns& sum) {
    return QJsonArray::fromStringList(moneyColumns::titles(moneyColumns::shown(sum)));
}

QJsonArray openJson(const std::vector<OpenStay>& open) {
    QJsonArray rows;
    for (const OpenStay& o : open)
        rows.append(QJsonObject{{"room", o.room}, {"start", shown(o.start)},
                                {"amount", double(o.amount)}});
    return rows;
}

}  // namespace

namespace webLedger {

QJsonObject today(const QString& dataDir, const QDateTime& now) {
    const IniStore ini(settingsPath(dataDir));
    const int hour = settlementSettings::hour(ini);
    // The business day in progress, cut as every other settlement cuts it.
    const BusinessDay business = BusinessDay::of(now, hour);
    const SettlementWindow window{business.start(), business.end()};
    const SideConnection db(dataDir);
    DailySettlement day;
    day.fill(ledger::readStays(db.get(), business, StayOrder::ByTime),
             ledger::readPayments(db.get(), business));

    QJsonArray stays;
    int dayUse = 0, overnight = 0, cancelled = 0, moved = 0;
    for (size_t k = 0; k < day.stays().size(); ++k) {
        const LedgerStay& s = day.stays()[k];
        ++(s.isDayUse() ? dayUse : overnight);
        cancelled += s.isCancelled();
        moved += s.isMoved();
        stays.append(QJsonObject{
            {"room", s.room},
            {"start", shown(s.start)},
            {"end", s.isOpen() ? QString() : shown(s.end)},
            {"note", s.status().note()},
            {"action", s.action},
            {"cash", double(s.cash)},
            {"money", moneyJson(day.stayMoney()[k])},
        });
    }
    const int rooms = settlementSettings::roomsOnBoard(ini);
    return QJsonObject{
        {"from", window.start.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {"to", window.end.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {"reportDate", business.date.toString(Qt::ISODate)},
        {"hour", hour},
        {"heading", settlementHeading(settlementSettings::businessName(ini),
                                      business.periodText(), hour)},
        {"money", moneyJson(day.money())},
        {"moneyTitles", moneyTitles(day.money())},
        {"open", openJson(day.openStays())},
        {"stays", stays},
        {"dayUseSum", double(day.dayUseSum())},
        {"overnightSum", double(day.overnightSum())},
        {"total", double(day.dayUseSum() + day.overnightSum())},
        {"cancelledSum", double(day.cancelledSum())},
        {"movedSum", double(day.movedSum())},
        {"dayUseCount", dayUse},
        {"overnightCount", overnight},
        {"cancelledCount", cancelled},
        {"movedCount", moved},
        {"turnover",
         rooms > 0 ? QString::number(double(stays.size()) / rooms, 'f', 2) : QStringLiteral("-")},
        {"figures", day.figures(rooms)},
        {"changes", changes(db.get(), window)},
    };
}

QJsonObject month(const QString& dataDir, const QString& monthText, const QDateTime& now) {
    const IniStore ini(settingsPath(dataDir));
    const int hour = settlementSettings::hour(ini);
    const QStringList offered =
        monthlySettlement::monthList(BusinessDay::of(now, hour).date,
                                      settlementSettings::ledgerMonths(ini));
    // "2026-09" and "2026-9" name the same month; one not offered is the current one.
    int year = 0, month = 0;
    QString chosen = offered.first();
    if (monthlySettlement::parseMonth(monthText, year, month)) {
        const QString asOffered = QStringLiteral("%1-%2").arg(year).arg(month);
        if (offered.contains(asOffered)) chosen = asOffered;
    }
    monthlySettlement::parseMonth(chosen, year, month);
    const SideConnection db(dataDir);
    // The business days named in the month, whatever the hour now.
    const BusinessMonth business{year, month, hour};
    const MonthSums sums = ledger::readMonth(db.get(), business);
    QJsonArray days, dayMoney;
    qint64 dayUse = 0, overnight = 0;
    MethodColumns money;
    for (int d = 0; d < sums.days(); ++d) {
        days.append(QJsonArray{d + 1, double(sums.dayUse[d]), double(sums.overnight[d])});
        dayMoney.append(moneyJson(sums.money[d]));
        dayUse += sums.dayUse[d];
        overnight += sums.overnight[d];
        money += sums.money[d];
    }
    return QJsonObject{
        {"month", chosen},
        {"reportMonth", QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'))},
        {"months", QJsonArray::fromStringList(offered)},
        {"days", days},
        {"hour", hour},
        {"heading", settlementHeading(settlementSettings::businessName(ini),
                                      business.periodText(), hour)},
        {"dayMoney", dayMoney},
        {"money", moneyJson(money)},
        {"moneyTitles", moneyTitles(money)},
        {"open", openJson(sums.open)},
        {"dayUseSum", double(dayUse)},
        {"overnightSum", double(overnight)},
        {"total", double(dayUse + overnight)},
    };
}

}  // namespace webLedger
