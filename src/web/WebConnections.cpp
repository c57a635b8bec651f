#include <QDateTime>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <limits>

#include "web/PageSocket.h"
#include "web/WebServer.h"
#include "web/WebServerParts.h"

// The connections' limits: how many an address (IPv6 by /64; the proxy as a whole) may hold,
// how many in all, who makes room for a newcomer, and how long a connection may keep its
// request or its answers waiting.

using namespace webServer;

int WebServer::connectionCount() const {
    int n = 0;
    for (int c : *perAddress_) n += c;
    return n;
}

qint64 WebServer::unsentBytes() const {
    qint64 n = 0;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) n += unsent(it.key());
    return n;
}

// The share of the connections an address may hold. IPv6 counts by /64: one
// host usually holds all of its network's addresses.
QString WebServer::shareOf(const QHostAddress& address) const {
    if (isProxy(address)) return QStringLiteral("proxy");
    bool v4 = false;
    address.toIPv4Address(&v4);
    if (v4 || address.protocol() != QAbstractSocket::IPv6Protocol) return addressText(address);
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i) bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool WebServer::isProxy(const QHostAddress& address) const {
    return !options_.proxy.isNull() &&
           address.isEqual(options_.proxy, QHostAddress::TolerantConversion);
}

// With every connection taken, a newcomer whose address holds fewer than the
// greediest one takes the place of that address's oldest connection not being
// answered: what one address holds never shuts out the others.
bool WebServer::makeRoomFor(const QString& share) {
    QString greediest;
    int most = perAddress_->value(share) + 1;
    for (auto it = perAddress_->cbegin(); it != perAddress_->cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            greediest = it.key();
        }
    if (greediest.isEmpty()) return false;
    // Its oldest connection, a page's or a request's, that is not being answered.
    QTcpSocket* oldest = nullptr;
    PageSocket* oldestPage = nullptr;
    qint64 since = std::numeric_limits<qint64>::max();
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it)
        if (it.value()->share == greediest && !it.value()->busy && it.value()->since < since) {
            oldest = it.key();
            since = it.value()->since;
        }
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        if (it.value().share == greediest && it.value().since < since) {
            oldestPage = it.key();
            since = it.value().since;
        }
    if (oldestPage) {
        logRefusal(greediest, QStringLiteral("다른 주소에 자리를 내줌"));
        pages_.remove(oldestPage);
        oldestPage->abort();
        return true;
    }
    if (!oldest) return false;
    logRefusal(addressOf(oldest), QStringLiteral("다른 주소에 자리를 내줌"));
    oldest->abort();
    return true;
}

void WebServer::onNewConnection() {
    while (server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (!socket) return;
        const QString address = addressText(socket->peerAddress());
        const QString share = shareOf(socket->peerAddress());
        // Behind the proxy every browser comes from the proxy: its share is the whole.
        const int limit = share == QLatin1String("proxy") ? options_.limits.maxConnections
                                                          : options_.limits.maxPerAddress;
        // Counted here, before a TLS handshake, so that handshakes never wait in
        // numbers that the limits do not see.
        const bool room =
            perAddress_->value(share) < limit &&
            (connectionCount() < options_.limits.maxConnections || makeRoomFor(share));
        if (!room) {
            logRefusal(address, QStringLiteral("연결 수 초과"));
            // Under TLS nothing can be said before the handshake: the connection just ends.
            if (!secure_)
                socket->write(
                    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 10\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(2000, socket, &QObject::deleteLater);
            continue;
        }
        socket->setParent(this);
        // Counted as long as the connection exists, whoever ends up owning it: the ticket
        // is a child of the socket (a page's socket has all its signals taken away).
        new AddressTicket(perAddress_, share, socket);
        // Bytes beyond one request and its body wait in the kernel, not here.
        socket->setReadBufferSize(HttpRequestReader::kMaxHeaderBytes +
                                  HttpRequestReader::kMaxBodyBytes);
        auto peer = std::make_shared<Peer>();
        peer->share = share;
        peer->since = QDateTime::currentMSecsSinceEpoch();
        peer->timer = new QTimer(socket);
        peer->timer->setSingleShot(true);
        // The first request must arrive whole, handshake included, within the request limit.
        peer->timer->start(options_.limits.requestMs);
        peers_.insert(socket, peer);
        connect(peer->timer, &QTimer::timeout, this, [this, socket] { onTimeout(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { onDrained(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            peers_.remove(socket);
            socket->deleteLater();
        });
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            connect(tls, &QSslSocket::encryptedBytesWritten, this,
                    [this, socket] { onDrained(socket); });
            tls->startServerEncryption();
        } else if (socket->bytesAvailable() > 0) {
            pump(socket);
        }
    }
}

void WebServer::onTimeout(QTcpSocket* socket) {
    const auto peer = peers_.value(socket);
    if (!peer || peer->busy) return;
    if (peer->draining) {
        logRefusal(addressOf(socket), QStringLiteral("답을 읽지 않는 연결"));
        socket->abort();
    } else if (peer->idle) {
        socket->disconnectFromHost();
    } else if (peer->reader.hasPartial()) {
        logRefusal(addressOf(socket), QStringLiteral("느린 요청"));
        refuse(socket, 408, QStringLiteral("요청 시간이 지났습니다"));
    } else {
        // Connected and silent: nothing is owed to it.
        logRefusal(addressOf(socket), QStringLiteral("요청 없는 연결"));
        socket->abort();
    }
}
