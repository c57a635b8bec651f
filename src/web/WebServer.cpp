#include "web/WebServer.h"

#include <QDateTime>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/DeskLog.h"
#include "store/SideConnection.h"
#include "web/HttpRequest.h"
#include "web/HttpResponse.h"
#include "web/PageSocket.h"
#include "web/WebServerParts.h"
#include "web/WebTls.h"

using namespace webServer;

namespace {

// Beyond this much unsent, nothing more is read from a connection until its
// client has read its answers.
constexpr qint64 kMaxUnsentBytes = 64 * 1024;

}  // namespace

WebServer::WebServer(WebOptions options, const Clock& clock, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      clock_(clock),
      hosts_(options_.listen, options_.port, options_.hosts),
      sessions_(clock),
      limiter_(clock) {
    readers_.setMaxThreadCount(1);
    readers_.setExpiryTimeout(30000);
    checker_.setMaxThreadCount(1);
    checker_.setExpiryTimeout(30000);
}

WebServer::~WebServer() {
    checker_.clear();
    checker_.waitForDone();
    readers_.waitForDone();
    for (PageSocket* page : pages_.keys()) page->abort();
    accounts_.reset();
    accountsDb_.reset();
}

bool WebServer::start(QString* error) {
    // The view signs in with its own accounts only; without one nobody could.
    bool anyAccount = false;
    try {
        anyAccount = accounts() && !accounts_->list().isEmpty();
    } catch (const std::exception&) {
    }
    if (!anyAccount) {
        *error = QStringLiteral(
            "웹: 웹 계정이 없어 웹 화면을 열지 않습니다. 'tavolen web-user add 이름'으로 "
            "계정을 만드십시오");
        return false;
    }
    const bool wantsTls = !options_.certificate.isEmpty() || !options_.key.isEmpty();
    if (wantsTls) {
        const auto tls = webTls::configuration(options_.certificate, options_.key, error);
        if (!tls) return false;
        server_ = std::make_unique<WebListener>(tls);
        secure_ = true;
    } else {
        server_ = std::make_unique<WebListener>(std::nullopt);
    }
    server_->setMaxPendingConnections(32);
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this,
            &WebServer::onNewConnection);
    if (!server_->listen(options_.listen, options_.port)) {
        *error = QStringLiteral("웹: %1:%2 에서 받을 수 없습니다 (%3)")
                     .arg(options_.listen.toString())
                     .arg(options_.port)
                     .arg(server_->errorString());
        server_.reset();
        return false;
    }
    hosts_.setPort(server_->serverPort());
    sessionTimer_ = new QTimer(this);
    sessionTimer_->setInterval(options_.limits.walkMs);
    connect(sessionTimer_, &QTimer::timeout, this, [this] {
        refreshSessions();
        walkPages();
        reportWrongPasswords();
    });
    sessionTimer_->start();
    log(QStringLiteral("웹: %1 포트 %2 에서 시작 (%3)")
            .arg(options_.listen.toString())
            .arg(server_->serverPort())
            .arg(secure_ ? QStringLiteral("HTTPS") : QStringLiteral("HTTP")));
    return true;
}

quint16 WebServer::port() const { return server_ ? server_->serverPort() : 0; }

QString WebServer::addressOf(QTcpSocket* socket) const {
    const auto peer = peers_.value(socket);
    return peer && !peer->client.isEmpty() ? peer->client : addressText(socket->peerAddress());
}

// Behind the configured proxy the browser's address and scheme are the proxy's
// word: the last address it added to X-Forwarded-For, its X-Forwarded-Proto.
// From anyone else those headers are the sender's own claims and are ignored.
void WebServer::placeRequest(QTcpSocket* socket, HttpRequest& request) {
    request.client = addressText(socket->peerAddress());
    request.secure = secure_;
    if (isProxy(socket->peerAddress())) {
        request.viaProxy = true;
        const QByteArray proto = request.lastHeader("x-forwarded-proto").trimmed().toLower();
        if (!proto.isEmpty()) request.secure = proto == "https";
        const QHostAddress forwarded(
            QString::fromLatin1(request.lastHeader("x-forwarded-for").split(',').last().trimmed()));
        if (!forwarded.isNull()) request.client = addressText(forwarded);
    }
    const auto peer = peers_.value(socket);
    peer->client = request.client;
    peer->secure = request.secure;
}

// The PC's addresses are read again when a name does not match, at most every
// half minute, so that an address given anew by DHCP is soon known.
bool WebServer::knownHost(const HttpRequest& request) {
    const QByteArray host = request.header("host");
    if (hosts_.allows(host)) return true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - hostsReadAt_ < 30000) return false;
    hostsReadAt_ = now;
    hosts_.refresh();
    return hosts_.allows(host);
}

void WebServer::log(const QString& text) { appendDeskLog(options_.dataDir, clock_.now(), text); }

// Refusals are logged, but a flood of them is summed up, so that an attacker
// cannot fill the disk through the log.
void WebServer::logRefusal(const QString& address, const QString& why) {
    const qint64 minute = QDateTime::currentSecsSinceEpoch() / 60;
    if (minute != refusalMinute_) {
        if (refusalsUnlogged_ > 0)
            log(QStringLiteral("웹: 거절 %1건 더 (기록 생략)").arg(refusalsUnlogged_));
        refusalMinute_ = minute;
        refusalsThisMinute_ = 0;
        refusalsUnlogged_ = 0;
    }
    if (++refusalsThisMinute_ <= 20)
        log(QStringLiteral("웹: 거절 %1 %2").arg(address, why));
    else
        ++refusalsUnlogged_;
}

// Reads the connection's next request when it may: one request is answered at
// a time, in the order sent, and nothing more is read while answers wait for
// the client to read them.
void WebServer::pump(QTcpSocket* socket) {
    const auto peer = peers_.value(socket);
    if (!peer || peer->busy || peer->draining || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (unsent(socket) > kMaxUnsentBytes) {
        peer->draining = true;
        peer->timer->start(options_.limits.idleMs);
        return;
    }
    auto state = HttpRequestReader::State::Complete;
    if (!peer->reader.holdsRequest()) {
        if (!peer->reader.hasPartial()) {
            if (socket->bytesAvailable() == 0) return;
        }
        if (peer->idle) {
            peer->idle = false;
            peer->timer->start(options_.limits.requestMs);
        }
        state = peer->reader.feed(socket->readAll());
    }
    if (state == HttpRequestReader::State::NeedMore) return;
    if (state == HttpRequestReader::State::Refused) {
        const int status = peer->reader.refusal();
        logRefusal(addressOf(socket), QStringLiteral("잘못된 요청 %1").arg(status));
        refuse(socket, status, QStringLiteral("요청을 받을 수 없습니다"));
        return;
    }
    peer->timer->stop();
    dispatch(socket);
}

void WebServer::onDrained(QTcpSocket* socket) {
    const auto peer = peers_.value(socket);
    if (!peer || !peer->draining) return;
    if (unsent(socket) > kMaxUnsentBytes / 2) {
        // Still reading: the clock starts again.
        peer->timer->start(options_.limits.idleMs);
        return;
    }
    peer->draining = false;
    resume(socket);
}

// The request the reader holds, whole: checked for where it came from and
// what it names, then answered.
void WebServer::dispatch(QTcpSocket* socket) {
    const auto peer = peers_.value(socket);
    HttpRequest request = peer->reader.request();
    placeRequest(socket, request);
    peer->head = request.method == "HEAD";
    // Before anything else: a page of another name (its name rebound to this
    // PC's address) is answered nothing of the view's.
    if (!knownHost(request)) {
        logRefusal(addressOf(socket),
                   QStringLiteral("다른 호스트 %1")
                       .arg(QString::fromLatin1(request.header("host").left(64))));
        return refuse(socket, 421, QStringLiteral("이 주소로는 열 수 없습니다"));
    }
    if (request.wantsWebSocket()) return openPage(socket, request);
    handle(socket, request);
}

void WebServer::afterResponse(QTcpSocket* socket, bool keepAlive) {
    const auto peer = peers_.value(socket);
    if (!peer) return;
    peer->busy = false;
    peer->head = false;
    if (!keepAlive) {
        peers_.remove(socket);
        socket->disconnectFromHost();
        // A client that does not read its answer does not keep the connection.
        QTimer::singleShot(5000, socket, &QAbstractSocket::abort);
        return;
    }
    peer->reader.next();
    resume(socket);
}

// Between requests: the next one, pipelined or not, is read in a turn of its
// own, so that an answer never runs inside the one before it.
void WebServer::resume(QTcpSocket* socket) {
    const auto peer = peers_.value(socket);
    peer->idle = !peer->reader.hasPartial() && !peer->reader.holdsRequest();
    peer->timer->start(peer->idle ? options_.limits.idleMs : options_.limits.requestMs);
    QMetaObject::invokeMethod(
        this,
        [this, s = QPointer<QTcpSocket>(socket)] {
            if (s) pump(s);
        },
        Qt::QueuedConnection);
}

void WebServer::respond(QTcpSocket* socket, int status, const QByteArray& type,
                        const QByteArray& body, bool keepAlive,
                        const QList<QPair<QByteArray, QByteArray>>& extra) {
    const auto peer = peers_.value(socket);
    const QByteArray head = httpResponseHead(status, type, body.size(), keepAlive,
                                             secure_ || (peer && peer->secure), extra);
    socket->write(peer && peer->head ? head : head + body);
    afterResponse(socket, keepAlive);
}

void WebServer::refuse(QTcpSocket* socket, int status, const QString& why, bool keepAlive,
                       const QList<QPair<QByteArray, QByteArray>>& extra) {
    respond(socket, status, "text/plain; charset=utf-8", why.toUtf8() + '\n', keepAlive, extra);
}

bool WebServer::sameOrigin(const HttpRequest& request) const {
    return hosts_.allowsOrigin(request.header("origin"), request.secure, request.viaProxy);
}
