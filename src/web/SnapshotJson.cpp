/*
 * Turns a board snapshot into one compact JSON object for the live pages: an object per room, the
 * log tail with its colours, the controller's and the central ledger's state, and the desk's
 * messages with its data folder hidden.
 */
#include "web/SnapshotJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString cssColor(WinColor c) { return toQColor(c).name(); }

// An invalid time becomes an empty string rather than a placeholder date.
QString minute(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QString withoutDataDir(QString text, const QString& dataDir) {
    if (dataDir.isEmpty()) return text;
    // Both the cleaned path and its canonical form, with links resolved, are hidden; an empty form
    // (canonicalFilePath gives one for a path that does not exist) and the root are skipped, since
    // replacing "/" would change every path.
    for (const QString& dir : {QDir::cleanPath(dataDir), QFileInfo(dataDir).canonicalFilePath()}) {
        if (dir.isEmpty() || dir == QLatin1String("/")) continue;
        // Stripping "dir/" first makes file paths relative, so "/srv/desk/log.txt" becomes
        // "log.txt"; only a bare mention of the folder is then replaced by the label.
        text.replace(dir + u'/', QString());
        text.replace(dir, QStringLiteral("데이터 폴더"));
    }
    return text;
}

}  // namespace

QByteArray snapshotJson(const BoardSnapshot& s, const QString& dataDir) {
    QJsonArray rooms;
    for (const BoardSnapshot::Room& r : s.rooms)
        rooms.append(QJsonObject{
            {"slot", r.slot},
            {"number", r.number},
            {"state", roomStateKey(r.state)},
            {"kind", stayKindKey(r.kind)},
            {"door", r.doorOpen},
            {"start", minute(r.stayStart)},
            {"elapsed", r.elapsedMinutes},
            {"checkout", r.checkoutTime},
            {"call", r.morningCall},
            {"idCheck", r.idCheckDue},
            {"back", cssColor(r.labelColor)},
            {"fore", cssColor(r.labelFontColor)},
        });
    QJsonArray log;
    for (const BoardSnapshot::LogLine& l : s.logTail)
        log.append(QJsonObject{{"text", l.text}, {"color", cssColor(l.color)}});
    // The sequence goes as text, which keeps every digit where a JSON number would be read as a
    // double; an invalid takenAt is sent as 0.
    const QJsonObject o{
        {"type", "snapshot"},
        {"sequence", QString::number(s.sequence)},
        {"takenAt", s.takenAt.isValid() ? double(s.takenAt.toMSecsSinceEpoch()) : 0.0},
        {"business", s.businessName},
        {"rooms", rooms},
        {"log", log},
        {"controller", QJsonObject{{"connected", s.controllerConnected},
                                   {"port", QFileInfo(s.controllerPort).fileName()},
                                   {"lastReport", s.lastControllerReport.isValid()
                                                      ? s.lastControllerReport.toString(
                                                            QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                      : QString()}}},
        {"storageWarning", withoutDataDir(s.storageWarning, dataDir)},
        {"notice", withoutDataDir(s.notice, dataDir)},
        {"central", s.centralLink.isEmpty()
                        ? QJsonValue()
                        : QJsonObject{{"text", s.centralLink}, {"healthy", s.centralLinkHealthy}}},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
