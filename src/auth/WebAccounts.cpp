/*
 * Keeps the live view's accounts and signed-in browsers in two SQLite tables through a small
 * prepared-statement wrapper that throws DatabaseError on any SQLite failure. The tables are made
 * only by the writing calls: add() makes the account table and issueDevice() the device table.
 * Every reading path first asks tableExists(), so a read-only connection works on a database where
 * they were never made. find() is the one lookup behind current(), verify(), knowsDevice(),
 * issueDevice(), changePassword() and remove(), and it computes the stamp from the stored hash and
 * access. Device rows hold only digests, bound to a digest of the password hash.
 */
#include "auth/WebAccounts.h"

#include <sodium.h>
#include <sqlite3.h>

#include "store/Database.h"
#include "store/PasswordHash.h"

namespace {

// COLLATE NOCASE on the key makes "Alice" and "alice" the same account, so add() sees the second
// as a duplicate and every WHERE on name matches regardless of case.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS tavolen_web_account (name TEXT PRIMARY KEY COLLATE NOCASE, "
    "pass TEXT NOT NULL, downloads TEXT NOT NULL, changed TEXT NOT NULL)";

// The browsers that have signed in: `token` is a hash of the token the browser holds, `pass`
// a stamp of the password it signed in with.
constexpr const char* kCreateDevices =
    "CREATE TABLE IF NOT EXISTS tavolen_web_device (token TEXT PRIMARY KEY, "
    "name TEXT NOT NULL COLLATE NOCASE, pass TEXT NOT NULL, issued TEXT NOT NULL)";

// One prepared statement, finalized on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `utf8` is destroyed
        // when bind() returns. Returning *this lets binds chain.
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // A DELETE, INSERT or UPDATE ends in SQLITE_DONE, so step() returns false for them, and
        // their callers ignore that.
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    QString text(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)),
                                 sqlite3_column_bytes(stmt_, column));
    }
    // Counts the rows changed by the last completed INSERT, UPDATE or DELETE on the connection.
    // add() reads it right after its step.
    int changes() const { return sqlite3_changes(db_); }

private:
    [[noreturn]] void fail() { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_))); }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

QByteArray stampOf(const QString& hash, bool downloads) {
    // The suffix folds the access into the stamp. With the same hash, downloads on and off give
    // different stamps, so either change shows.
    const QByteArray seed = hash.toUtf8() + (downloads ? "|downloads" : "|read-only");
    unsigned char digest[32];
    // crypto_generichash is libsodium's unkeyed BLAKE2b. A 32-byte digest becomes 64 hex
    // characters.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(seed.data()),
                       size_t(seed.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

// Same hashing as stampOf, with no suffix. It turns a token or a password hash into the hex text
// kept in the device table.
QString digest(const QByteArray& bytes) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(bytes.data()),
                       size_t(bytes.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

bool wellFormedToken(const QByteArray& token) {
    // Only the shape issueDevice() hands out passes: 32 random bytes through toHex() give 64
    // lowercase hex digits. Uppercase or a 63-character token is refused before any query.
    if (token.size() != 64) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// What an unknown name is checked against, made once.
const QString& stranger() {
    // The static is built on the first call. verify() checks against it so that an unknown name
    // does the same hashing work as a known one.
    static const QString hash = passwordHash::make(QStringLiteral("no account has this name"));
    return hash;
}

}  // namespace

QString WebAccounts::nameProblem(const QString& name) {
    // size() counts UTF-16 units, and isLetterOrNumber() accepts non-ASCII letters. "bob.k"
    // passes, "-bob" is refused by the first-character rule, and 33 characters are refused.
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return QStringLiteral("a name has 1 to %1 characters").arg(kMaxNameLength);
    if (!name.front().isLetterOrNumber())
        return QStringLiteral("a name begins with a letter or a digit");
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'_' && c != u'-')
            return QStringLiteral("a name has letters, digits, '.', '_' and '-' only");
    return QString();
}

QString WebAccounts::passwordProblem(const QString& fresh, const QString& repeat) {
    // A mismatch is reported before the length. An empty pair passes the first test and fails the
    // second, since 0 < 10.
    if (fresh != repeat) return QStringLiteral("the two passwords differ");
    if (fresh.size() < kMinPasswordLength)
        return QStringLiteral("a password has at least %1 characters").arg(kMinPasswordLength);
    return QString();
}

// Lets the reading paths return "none" on a database where the table was never created instead of
// failing with an SQLite error.
bool WebAccounts::tableExists(const char* table) {
    Statement s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.bind(1, QString::fromLatin1(table));
    return s.step();
}

void WebAccounts::forgetDevices(const QString& name) {
    if (!tableExists("tavolen_web_device")) return;
    Statement(db_, "DELETE FROM tavolen_web_device WHERE name = ?1").bind(1, name).step();
}

QByteArray WebAccounts::issueDevice(const QString& name, const QDateTime& now) {
    const auto row = find(name);
    // No account, or a libsodium that cannot start (sodium_init() below 0), gives an empty token
    // and writes nothing.
    if (!row || sodium_init() < 0) return {};
    QByteArray raw(32, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QByteArray token = raw.toHex();
    // The device table is created on the first issue. This and the inserts below need a connection
    // that can write.
    Statement(db_, kCreateDevices).step();
    Statement insert(db_,
                     "INSERT INTO tavolen_web_device (token, name, pass, issued) "
                     "VALUES (?1, ?2, ?3, ?4)");
    // Only the digest of the token is stored. The stored name is the account's own spelling, and
    // `pass` is the digest of its current hash, so a later password change stops the row from
    // matching.
    insert.bind(1, digest(token))
        .bind(2, row->current.name)
        .bind(3, digest(row->hash.toUtf8()))
        .bind(4, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .step();
    // Keeps the newest kDevicesKept rows of the account. `issued` has one-second steps, so rowid
    // breaks ties. When the 21st token is issued, the oldest row goes.
    const QByteArray prune =
        "DELETE FROM tavolen_web_device WHERE name = ?1 AND token NOT IN (SELECT token FROM "
        "tavolen_web_device WHERE name = ?1 ORDER BY issued DESC, rowid DESC LIMIT " +
        QByteArray::number(kDevicesKept) + ")";
    Statement(db_, prune.constData()).bind(1, row->current.name).step();
    return token;
}

bool WebAccounts::knowsDevice(const QString& name, const QByteArray& token) {
    if (!wellFormedToken(token) || !tableExists("tavolen_web_device")) return false;
    const auto row = find(name);
    if (!row) return false;
    Statement s(db_,
                "SELECT 1 FROM tavolen_web_device WHERE token = ?1 AND name = ?2 AND pass = ?3");
    // `pass` must equal the digest of the hash stored now, so a token issued before the password
    // changed fails even if its row remained.
    s.bind(1, digest(token)).bind(2, name).bind(3, digest(row->hash.toUtf8()));
    return s.step();
}

WebAccountChange WebAccounts::add(const QString& name, const QString& password,
                                  const QString& repeat, bool downloads, const QDateTime& now) {
    QString problem = nameProblem(name);
    if (problem.isEmpty()) problem = passwordProblem(password, repeat);
    if (!problem.isEmpty()) throw WebAccountRefused(problem);
    // Checks run before the costly hash, and the hash is made before the table exists, so a
    // refused request creates nothing.
    const QString hash = passwordHash::make(password);
    Statement(db_, kCreate).step();
    Statement insert(db_,
                     "INSERT OR IGNORE INTO tavolen_web_account (name, pass, downloads, changed) "
                     "VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, name)
        .bind(2, hash)
        .bind(3, downloads ? QStringLiteral("1") : QStringLiteral("0"))
        .bind(4, now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    insert.step();
    // INSERT OR IGNORE skips a name already taken in any case. Zero changed rows is the only sign
    // of that.
    if (insert.changes() == 0)
        throw WebAccountRefused(QStringLiteral("an account named '%1' exists").arg(name));
    return {WebAccountChange::Kind::Added, name, downloads};
}

WebAccountChange WebAccounts::changePassword(const QString& name, const QString& password,
                                             const QString& repeat, const QDateTime& now) {
    const auto row = find(name);
    // An unknown name is refused before the password pair is looked at.
    if (!row) throw WebAccountRefused(QStringLiteral("no account named '%1'").arg(name));
    const QString problem = passwordProblem(password, repeat);
    if (!problem.isEmpty()) throw WebAccountRefused(problem);
    Statement update(db_, "UPDATE tavolen_web_account SET pass = ?1, changed = ?2 WHERE name = ?3");
    update.bind(1, passwordHash::make(password))
        .bind(2, now.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .bind(3, name);
    update.step();
    // Dropping the device rows makes every browser of the account sign in again with the new
    // password.
    forgetDevices(name);
    return {WebAccountChange::Kind::PasswordChanged, row->current.name, row->current.downloads};
}

WebAccountChange WebAccounts::remove(const QString& name) {
    const auto row = find(name);
    if (!row) throw WebAccountRefused(QStringLiteral("no account named '%1'").arg(name));
    Statement erase(db_, "DELETE FROM tavolen_web_account WHERE name = ?1");
    erase.bind(1, name).step();
    forgetDevices(name);
    return {WebAccountChange::Kind::Removed, row->current.name, row->current.downloads};
}

QList<WebAccount> WebAccounts::list() {
    QList<WebAccount> accounts;
    if (!tableExists()) return accounts;
    Statement s(db_, "SELECT name, downloads, changed FROM tavolen_web_account ORDER BY name");
    while (s.step()) accounts.append({s.text(0), s.text(1) == QLatin1String("1"), s.text(2)});
    return accounts;
}

std::optional<WebAccounts::Row> WebAccounts::find(const QString& name) {
    if (!tableExists()) return std::nullopt;
    Statement s(db_, "SELECT name, pass, downloads FROM tavolen_web_account WHERE name = ?1");
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    const bool downloads = s.text(2) == QLatin1String("1");
    return Row{{s.text(0), downloads, stampOf(s.text(1), downloads)}, s.text(1)};
}

std::optional<WebAccounts::Current> WebAccounts::current(const QString& name) {
    const auto row = find(name);
    if (!row) return std::nullopt;
    return row->current;
}

std::optional<WebAccounts::Current> WebAccounts::verify(const QString& name,
                                                        const QString& password) {
    const auto row = find(name);
    // The hash check always runs. An unknown name, or a stored value that is not a hash, is
    // checked against stranger(), so "zed" with no account costs about the same as a wrong
    // password before nullopt is returned.
    const QString& hash = row && passwordHash::isHash(row->hash) ? row->hash : stranger();
    const bool matches = passwordHash::matches(hash, password);
    // Only a stored hash opens an account, and never with an empty password.
    if (!row || !matches || password.isEmpty() || !passwordHash::isHash(row->hash))
        return std::nullopt;
    return row->current;
}
