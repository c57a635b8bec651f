/*
 * Builds the JSON answers for the web view's day and month ledger pages. Each call reads the
 * settlement hour and the board's room count from the settings file in the data directory and
 * opens its own side connection to the database. It then turns the stays, the changes or the
 * monthly sums into a QJsonObject. Nothing is kept between calls, so every answer reads the
 * settings afresh.
 */
#include "web/WebLedger.h"

#include <QDir>
#include <QJsonArray>

#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "settlement/SettlementWindow.h"
#include "store/IniStore.h"
#include "store/SideConnection.h"

namespace {

QString settingsPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("TavolenConfig.ini"));
}

// Only the first twelve characters are read, as yyyyMMddHHmm; a stamp that does not parse is shown
// unchanged rather than blank.
QString shown(const QString& stamp) {
    const QDateTime t = QDateTime::fromString(stamp.left(12), QStringLiteral("yyyyMMddHHmm"));
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : stamp;
}

// The desk's changes that move money, with who made them.
QJsonArray changes(sqlite3* db, const SettlementWindow& window) {
    QJsonArray rows;
    // At most 500 changes are read for the window, so a busy day's list may be cut short.
    for (const MoneyChange& c : ledger::readChanges(db, window, 500))
        rows.append(QJsonObject{{"room", c.room},
                                {"time", shown(c.at)},
                                {"action", c.action},
                                {"source", c.fromController ? "controller" : "desk"}});
    return rows;
}

}  // namespace

namespace webLedger {

QJsonObject today(const QString& dataDir, const QDateTime& now) {
    const IniStore ini(settingsPath(dataDir));
    const int hour = settlementSettings::hour(ini);
    // The window comes from now's date, the settlement hour and the current hour, so the stays
    // read are those of the settlement window the settings and clock place now in.
    const SettlementWindow window = settlementWindow(now.date(), hour, now.time().hour());
    const SideConnection db(dataDir);
    DailySettlement day;
    day.fill(ledger::readStays(db.get(), window, StayOrder::ByTime));

    QJsonArray stays;
    int dayUse = 0, overnight = 0, cancelled = 0, moved = 0;
    for (const LedgerStay& s : day.stays()) {
        // Each stay counts as either day use or overnight; cancelled and moved are counted on top,
        // each bool adding 0 or 1.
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
        });
    }
    // Turnover is stays per room to two decimals, e.g. 30 stays over 12 rooms gives "2.50"; with
    // no rooms it is "-" rather than a division by zero.
    const int rooms = settlementSettings::roomsOnBoard(ini);
    return QJsonObject{
        {"from", window.start.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {"to", window.end.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {"reportDate", window.start.date().toString(Qt::ISODate)},
        {"hour", hour},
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
        monthlySettlement::monthList(now.date(), settlementSettings::ledgerMonths(ini));
    // "2026-09" and "2026-9" name the same month; one not offered is the current one.
    int year = 0, month = 0;
    QString chosen = offered.first();
    if (monthlySettlement::parseMonth(monthText, year, month)) {
        // The parsed numbers are written back without padding before being looked up among the
        // offered months.
        const QString asOffered = QStringLiteral("%1-%2").arg(year).arg(month);
        if (offered.contains(asOffered)) chosen = asOffered;
    }
    // Parsed again so that year and month hold the chosen month even when the requested one was
    // rejected.
    monthlySettlement::parseMonth(chosen, year, month);
    const SideConnection db(dataDir);
    // The last argument tells whether the current hour is still before the settlement hour.
    const MonthSums sums = ledger::readMonth(db.get(), year, month, hour, now.time().hour() < hour);
    QJsonArray days;
    qint64 dayUse = 0, overnight = 0;
    for (int d = 0; d < sums.days(); ++d) {
        // Each day goes out as [day number, day-use sum, overnight sum]; the totals add up in
        // qint64.
        days.append(QJsonArray{d + 1, double(sums.dayUse[d]), double(sums.overnight[d])});
        dayUse += sums.dayUse[d];
        overnight += sums.overnight[d];
    }
    return QJsonObject{
        {"month", chosen},
        {"reportMonth", QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'))},
        {"months", QJsonArray::fromStringList(offered)},
        {"days", days},
        {"dayUseSum", double(dayUse)},
        {"overnightSum", double(overnight)},
        {"total", double(dayUse + overnight)},
    };
}

}  // namespace webLedger
