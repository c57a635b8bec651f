/*
 * Keeps the signed-in sessions in one hash keyed by their hex id, each holding its account,
 * download right, the account's stamp, and its opening and last-use times. open() draws 32 random
 * bytes from libsodium. When the table is full, open() first drops expired sessions, then the
 * account's own least recently used one. use() and peek() both go through find(), which rejects
 * malformed ids, drops an expired session when it meets one and, for use() only, moves its last
 * use forward.
 */
#include "web/WebSessions.h"

#include <sodium.h>

#include "platform/Clock.h"

namespace {

// Only the form open() produces, 64 lower-case hex digits, can name a session; anything else is
// turned away before the hash is searched.
bool wellFormed(const QByteArray& id) {
    if (id.size() != 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

QByteArray WebSessions::open(const QString& account, bool downloads, const QByteArray& stamp) {
    // If libsodium cannot start, no id is drawn and the sign-in gets an empty one.
    if (sodium_init() < 0) return {};
    QByteArray raw(32, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QByteArray id = raw.toHex();
    const QDateTime now = clock_.now();
    // Expired sessions are swept only when the table is full, so dead ones may stay until find()
    // meets them.
    if (sessions_.size() >= kMaxSessions)
        sessions_.removeIf(
            [&](QHash<QByteArray, Session>::iterator it) { return expired(it.value(), now); });
    auto oldest = sessions_.end();
    int own = 0;
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->account.compare(account, Qt::CaseInsensitive) == 0) {
            ++own;
            if (oldest == sessions_.end() || it->lastSeen < oldest->lastSeen) oldest = it;
        }
    // Example: with all 64 taken and 3 of them this account's, its oldest goes and the count stays
    // 64; with none its own, nothing goes and the caller gets an empty id.
    if (own >= kMaxPerAccount || (own > 0 && sessions_.size() >= kMaxSessions))
        sessions_.erase(oldest);
    else if (sessions_.size() >= kMaxSessions)
        return {};
    sessions_.insert(id, {account, downloads, stamp, now, now});
    return id;
}

std::optional<WebSessions::Session> WebSessions::find(const QByteArray& id, bool touch) {
    if (!wellFormed(id)) return std::nullopt;
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    const QDateTime now = clock_.now();
    if (expired(*it, now)) {
        sessions_.erase(it);
        return std::nullopt;
    }
    // lastSeen never moves back, so a clock set back leaves it where it was.
    if (touch && now > it->lastSeen) it->lastSeen = now;
    return *it;
}

// A clock set back counts as no idle time; one set far ahead ends it. A clock set back
// before the session's opening ends it, so that no setting of the clock stretches its
// lifetime.
bool WebSessions::expired(const Session& s, const QDateTime& now) const {
    const qint64 age = s.opened.secsTo(now);
    return s.lastSeen.secsTo(now) >= qint64(kIdleMinutes) * 60 || age < 0 ||
           age >= qint64(kLifetimeHours) * 3600;
}

std::optional<WebSessions::Session> WebSessions::use(const QByteArray& id) {
    return find(id, true);
}

std::optional<WebSessions::Session> WebSessions::peek(const QByteArray& id) {
    return find(id, false);
}

void WebSessions::close(const QByteArray& id) { sessions_.remove(id); }

QStringList WebSessions::accounts() const {
    QStringList names;
    for (const Session& s : sessions_)
        if (!names.contains(s.account)) names.append(s.account);
    return names;
}

int WebSessions::closeStale(const QString& account, const QByteArray& currentStamp) {
    int ended = 0;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        // An empty stamp ends all of the account's sessions; the name must match exactly, case
        // included.
        if (it->account == account && (currentStamp.isEmpty() || it->stamp != currentStamp)) {
            it = sessions_.erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}
