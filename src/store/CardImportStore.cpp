/*
 * Keeps one row per card-list import in tavolen_card_import and reads back the newest. record
 * creates the table when missing and inserts inside its own transaction, storing the findings as a
 * compact JSON array of strings. last first looks the table up in sqlite_master, so a database
 * without it yields no result instead of an error, then takes the row with the highest id and
 * parses the findings back into a list. Stored::toJson and summary turn a row into JSON or a
 * one-line text.
 */
#include "store/CardImportStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

// findings defaults to '[]' so that a row inserted without it still parses as an empty array in
// last.
constexpr char kCreate[] =
    "CREATE TABLE IF NOT EXISTS tavolen_card_import (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "importedAt TEXT NOT NULL, file TEXT NOT NULL, period TEXT NOT NULL, "
    "lines INTEGER NOT NULL, matched INTEGER NOT NULL, unmatched INTEGER NOT NULL, "
    "findings TEXT NOT NULL DEFAULT '[]')";

}  // namespace

QJsonObject cardImports::Stored::toJson() const {
    return {{QStringLiteral("importedAt"), importedAt},
            {QStringLiteral("file"), file},
            {QStringLiteral("period"), period},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("matched"), matched},
            {QStringLiteral("unmatched"), unmatched},
            {QStringLiteral("findings"), QJsonArray::fromStringList(findings)}};
}

QString cardImports::Stored::summary() const {
    // importedAt.left(16) cuts "yyyy-MM-dd HH:mm:ss" down to the minute, e.g. "2026-12-14
    // 10:02:37" becomes "2026-12-14 10:02".
    return QStringLiteral("카드 대조 %1: 일치 %2건, 불일치 %3건")
        .arg(importedAt.left(16))
        .arg(matched)
        .arg(unmatched);
}

void cardImports::install(sqlite3* db) { exec(db, kCreate); }

void cardImports::record(sqlite3* db, const Stored& r) {
    Transaction transaction(db);
    // Creating the table inside the same transaction lets the table and its first row commit
    // together.
    install(db);
    const QString findings = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(r.findings)).toJson(QJsonDocument::Compact));
    step(db, prepare(db,
                     "INSERT INTO tavolen_card_import (importedAt, file, period, lines, matched, "
                     "unmatched, findings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     {r.importedAt, r.file, r.period, QString::number(r.lines),
                      QString::number(r.matched), QString::number(r.unmatched), findings})
                 .get());
    transaction.commit();
}

std::optional<cardImports::Stored> cardImports::last(sqlite3* db) {
    if (!step(db, prepare(db,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                          "'tavolen_card_import'")
                      .get()))
        return std::nullopt;
    const Statement s = prepare(db,
                                "SELECT id, importedAt, file, period, lines, matched, unmatched, "
                                "findings FROM tavolen_card_import ORDER BY id DESC LIMIT 1");
    // The table exists but holds no import yet.
    if (!step(db, s.get())) return std::nullopt;
    Stored r;
    r.id = sqlite3_column_int64(s.get(), 0);
    r.importedAt = text(s.get(), 1);
    r.file = text(s.get(), 2);
    r.period = text(s.get(), 3);
    r.lines = sqlite3_column_int(s.get(), 4);
    r.matched = sqlite3_column_int(s.get(), 5);
    r.unmatched = sqlite3_column_int(s.get(), 6);
    // Text that is not a JSON array parses to a document whose array() is empty, so findings then
    // stays empty.
    for (const QJsonValue& v : QJsonDocument::fromJson(text(s.get(), 7).toUtf8()).array())
        r.findings << v.toString();
    return r;
}
