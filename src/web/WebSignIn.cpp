#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "store/SideConnection.h"
#include "web/PageSocket.h"
#include "web/WebServer.h"
#include "web/WebServerParts.h"

// Signing in and out, the sign-in limiter and its reports, and the sessions.

using namespace webServer;

WebAccounts* WebServer::accounts() {
    if (!accountsDb_) {
        try {
            accountsDb_ = std::make_unique<SideConnection>(options_.dataDir, 1000);
        } catch (const std::exception&) {
            return nullptr;
        }
        accounts_ = std::make_unique<WebAccounts>(accountsDb_->get());
    }
    return accounts_.get();
}

void WebServer::refreshSessions() {
    for (const QString& name : sessions_.accounts()) {
        QByteArray stamp;
        try {
            if (!accounts()) break;
            const auto account = accounts_->current(name);
            if (account) stamp = account->stamp;
        } catch (const std::exception&) {
            // An unreadable table ends nothing now; the next look decides.
            continue;
        }
        const int ended = sessions_.closeStale(name, stamp);
        if (ended > 0)
            log(QStringLiteral("웹: %1 계정의 암호나 권한이 바뀌어 세션 %2개를 끝냈습니다")
                    .arg(name)
                    .arg(ended));
    }
}

std::optional<WebSessions::Session> WebServer::sessionOf(const HttpRequest& request) {
    const QByteArray id = request.cookie(kCookie);
    // An unknown cookie costs no look at the password table.
    if (!sessions_.peek(id)) return std::nullopt;
    refreshSessions();
    return sessions_.use(id);
}

void WebServer::signIn(QTcpSocket* socket, const HttpRequest& request) {
    const QString address = addressOf(socket);
    const bool keep = request.keepAlive();
    // A form posted from another site is no sign-in of the owner's; browsers say where every
    // form they post comes from, so a post that does not say is refused too.
    if (!sameOrigin(request)) {
        logRefusal(address, QStringLiteral("다른 출처의 로그인"));
        return refuse(socket, 403, QStringLiteral("허용되지 않는 출처입니다"), keep);
    }
    const QUrlQuery form(QString::fromUtf8(request.body).replace(u'+', u' '));
    const QString name = form.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).trimmed();
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    // Nothing to check: no count, no hash.
    if (name.isEmpty() || password.isEmpty() || name.size() > WebAccounts::kMaxNameLength)
        return refuse(socket, 400, QStringLiteral("이름과 암호를 입력하십시오"), keep);
    if (checksWaiting_ >= options_.limits.signInQueue) {
        logRefusal(address, QStringLiteral("암호 확인 대기 초과"));
        return refuse(socket, 503, QStringLiteral("잠시 뒤에 다시 하십시오"), keep,
                      {{"Retry-After", "5"}});
    }
    // Behind the proxy, the browser's address as the proxy tells it: not the proxy's own, which
    // every browser shares.
    const QString addressKey = SignInLimiter::addressKey(QHostAddress(request.client));
    const QString lowerName = name.toLower();
    const bool stranger = strangers_.contains(lowerName);
    const QString accountKey = stranger ? strangerKey(lowerName) : lowerName;
    // A browser that has signed in to this account before shows the token it was given.
    bool knownDevice = false;
    const QByteArray device = request.cookie(kDeviceCookie);
    if (!device.isEmpty() && !stranger) {
        try {
            knownDevice = accounts() && accounts_->knowsDevice(name, device);
        } catch (const std::exception&) {
            // Unreadable now: the sign-in is limited as one without a token.
        }
    }
    const int wait = limiter_.begin(accountKey, addressKey, knownDevice);
    if (wait > 0) {
        if (limiter_.full()) {
            const qint64 minute = clock_.now().toSecsSinceEpoch() / 60;
            if (minute != fullLoggedMinute_)
                log(QStringLiteral("웹: 로그인 제한 표가 가득 차 모든 로그인이 기다립니다"));
            fullLoggedMinute_ = minute;
        } else {
            logRefusal(address, QStringLiteral("로그인 시도 초과"));
        }
        ++wrong_.held;
        return refuse(
            socket, 429,
            QStringLiteral("로그인 시도가 너무 많습니다. %1초 뒤에 다시 하십시오").arg(wait), keep,
            {{"Retry-After", QByteArray::number(wait)}});
    }

    peers_.value(socket)->busy = true;
    ++checksWaiting_;
    const QString dataDir = options_.dataDir;
    QPointer<QTcpSocket> target(socket);
    const QDateTime now = clock_.now();
    checker_.start([this, target, dataDir, name, lowerName, password, keep, accountKey, addressKey,
                    knownDevice, now] {
        std::optional<WebAccounts::Current> account;
        bool failed = false;
        QString stored;  // the account's own name, when `name` is one
        QByteArray token;
        try {
            const SideConnection db(dataDir, 1000);
            WebAccounts accounts(db.get());
            account = accounts.verify(name, password);
            if (const auto current = account ? account : accounts.current(name))
                stored = current->name;
        } catch (const std::exception&) {
            failed = true;
        }
        if (account) {
            // A token for this browser's next sign-in; without one it is simply limited as
            // any browser is.
            try {
                const SideConnection db(dataDir, 1000, SideConnection::Mode::ReadWrite);
                token = WebAccounts(db.get()).issueDevice(account->name, now);
            } catch (const std::exception&) {
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, target, stored, lowerName, account, failed, keep, accountKey, addressKey,
             knownDevice, token] {
                --checksWaiting_;
                const bool known = !stored.isEmpty();
                if (known) strangers_.remove(lowerName);
                if (account) {
                    limiter_.succeeded(accountKey, addressKey, knownDevice);
                } else if (!failed && !known) {
                    // No such account: its tries count with other made-up names'.
                    const QString shared = strangerKey(lowerName);
                    limiter_.fold(accountKey, shared);
                    if (strangers_.size() >= kStrangersKept) strangers_.clear();
                    strangers_.insert(lowerName);
                    noteWrongPassword({}, lowerName, shared, addressKey);
                } else if (!failed) {
                    noteWrongPassword(stored, lowerName, accountKey, addressKey);
                }
                finishSignIn(target, stored, account, failed, keep, token);
            },
            Qt::QueuedConnection);
    });
}

QString WebServer::strangerKey(const QString& lowerName) const {
    const size_t entries = size_t(std::max(1, options_.limits.strangerEntries));
    return QStringLiteral("?%1").arg(qHash(lowerName, QHashSeed::globalSeed()) % entries);
}

// `account` is the account's own name; empty for a name that is none, which is counted, never
// shown: what a stranger types is no account to tell the owner of.
void WebServer::noteWrongPassword(const QString& account, const QString& lowerName,
                                  const QString& accountKey, const QString& addressKey) {
    ++wrong_.count;
    if (account.isEmpty() && wrong_.unknownNames.size() < kStrangersKept)
        wrong_.unknownNames.insert(lowerName);
    const SignInLimiter::Reached reached = limiter_.wrong(accountKey, addressKey);
    const auto add = [this](QStringList& list, const QString& item) {
        ++wrong_.limited;
        if (list.size() < kWrongPasswordsListed && !list.contains(item)) list.append(item);
    };
    if (reached.account) {
        if (account.isEmpty())
            ++wrong_.unknownLimited;
        else
            add(wrong_.accounts, account);
    }
    if (reached.address) add(wrong_.addresses, addressKey);
    if (reached.account || reached.address) reportWrongPasswords();
}

// Also on the session timer's beat, for what was limited since the last report.
void WebServer::reportWrongPasswords() {
    if (wrong_.limited == 0 && wrong_.unknownLimited == 0) return;
    const qint64 now = clock_.now().toSecsSinceEpoch();
    // A clock set back allows a report at once.
    if (wrongReportedAt_ > 0 && now >= wrongReportedAt_ &&
        now - wrongReportedAt_ < kWrongPasswordsReportSeconds)
        return;
    wrongReportedAt_ = now;
    const WrongPasswords told = std::exchange(wrong_, {});
    emit wrongPasswords(QJsonObject{{"where", "web"},
                                    {"accounts", QJsonArray::fromStringList(told.accounts)},
                                    {"addresses", QJsonArray::fromStringList(told.addresses)},
                                    {"limited", told.limited},
                                    {"count", told.count},
                                    {"unknownNames", int(told.unknownNames.size())},
                                    {"held", told.held}});
}

void WebServer::finishSignIn(QPointer<QTcpSocket> socket, const QString& stored,
                             const std::optional<WebAccounts::Current>& account, bool failed,
                             bool keepAlive, const QByteArray& device) {
    if (!socket || !peers_.contains(socket)) return;
    const QString address = addressOf(socket);
    if (failed) return refuse(socket, 503, QStringLiteral("암호를 확인할 수 없습니다"), keepAlive);
    if (!account) {
        logRefusal(address,
                   QStringLiteral("틀린 암호 (%1)")
                       .arg(stored.isEmpty() ? QStringLiteral("계정이 아닌 이름") : stored));
        return respond(socket, 303, {}, {}, keepAlive, {{"Location", "/login?e=wrong"}});
    }
    const QByteArray id = sessions_.open(account->name, account->downloads, account->stamp);
    if (id.isEmpty()) {
        logRefusal(address, QStringLiteral("세션 수 초과"));
        return refuse(socket, 503, QStringLiteral("로그인한 화면이 너무 많습니다"), keepAlive,
                      {{"Retry-After", "60"}});
    }
    QByteArray cookie = QByteArray(kCookie) + '=' + id + "; Path=/; HttpOnly; SameSite=Strict";
    if (secure_) cookie += "; Secure";
    QList<QPair<QByteArray, QByteArray>> headers{{"Location", "/board"}, {"Set-Cookie", cookie}};
    if (!device.isEmpty()) {
        // Sent with the sign-in only, for as long as a year.
        QByteArray kept = QByteArray(kDeviceCookie) + '=' + device +
                          "; Path=/login; Max-Age=31536000; HttpOnly; SameSite=Strict";
        if (secure_) kept += "; Secure";
        headers.append({"Set-Cookie", kept});
    }
    log(QStringLiteral("웹: 로그인 %1 %2").arg(account->name, address));
    return respond(socket, 303, {}, {}, keepAlive, headers);
}

void WebServer::signOut(QTcpSocket* socket, const HttpRequest& request) {
    if (!sameOrigin(request))
        return refuse(socket, 403, QStringLiteral("허용되지 않는 출처입니다"), request.keepAlive());
    const QByteArray id = request.cookie(kCookie);
    sessions_.close(id);
    // Closing a page may end it at once, and take it out of the pages.
    for (PageSocket* page : pages_.keys())
        if (pages_.value(page).session == id) page->close(1000, "signed out");
    log(QStringLiteral("웹: 로그아웃 %1").arg(addressOf(socket)));
    QByteArray cookie = QByteArray(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict";
    if (secure_) cookie += "; Secure";
    respond(socket, 303, {}, {}, request.keepAlive(),
            {{"Location", "/login?e=out"}, {"Set-Cookie", cookie}});
}
