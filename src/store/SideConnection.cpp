/*
 * Opens its own sqlite handle on DB/motel.db with read-only or read-write flags and without the
 * create flag, sets the busy timeout, and closes the handle in the destructor.
 */
#include "store/SideConnection.h"

#include <sqlite3.h>

#include <QDir>

SideConnection::SideConnection(const QString& dataDir, int busyMs, Mode mode) {
    const QByteArray path = QDir(dataDir).filePath(QStringLiteral("DB/motel.db")).toUtf8();
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(path.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still leave a handle. Its message is preferred over the generic text
        // of the code, and the handle is closed before the throw.
        const QString why = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(QStringLiteral("데이터베이스를 읽을 수 없습니다: ") + why);
    }
    sqlite3_busy_timeout(db_, busyMs);
}

SideConnection::~SideConnection() { sqlite3_close_v2(db_); }
