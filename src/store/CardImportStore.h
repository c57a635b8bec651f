#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "money/CardList.h"

struct sqlite3;

// The card lists brought in with `tavolen cards import`: the table `tavolen_card_import`, one
// row per import with what it found. The daily settlement and the owner's live view show the
// last one.
namespace cardImports {

struct Stored {
    qint64 id = 0;
    QString importedAt;  // "yyyy-MM-dd HH:mm:ss"
    QString file;        // the list's path as given
    QString period;      // the business days it covered: "2026-12-12 09:00 ~ 2026-12-14 09:00"
    int lines = 0;       // approvals and cancellations read
    int matched = 0;
    int unmatched = 0;
    QStringList findings;  // the text of every unmatched finding, as printed

    QJsonObject toJson() const;
    // "카드 대조 2026-12-14 10:02: 일치 4건, 불일치 7건"
    QString summary() const;
};

// Creates the table when missing. Raises DatabaseError.
void install(sqlite3* db);
// Keeps the result of one import, in a transaction of its own. Raises DatabaseError.
void record(sqlite3* db, const Stored& result);
// The last import; none before the first (or without the table). Raises DatabaseError.
std::optional<Stored> last(sqlite3* db);

}  // namespace cardImports
