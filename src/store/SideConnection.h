#pragma once

#include <QString>

#include "store/Database.h"

struct sqlite3;

// A connection of its own to the motel's database (DB/motel.db under the data directory), for
// readers beside the desk such as the live view: the desk's connection and its steps are never
// touched, and a busy desk is waited for at most `busyMs`. Read-only unless asked otherwise;
// it never creates the file. Raises DatabaseError ("데이터베이스를 읽을 수 없습니다: ...").
class SideConnection {
public:
    enum class Mode { ReadOnly, ReadWrite };

    explicit SideConnection(const QString& dataDir, int busyMs = 2000, Mode mode = Mode::ReadOnly);
    ~SideConnection();
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};
