#pragma once

// What the files of the web server share among themselves (WebServer.cpp, WebConnections.cpp,
// WebSignIn.cpp, WebPages.cpp); nothing outside the server includes it.

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "auth/WebAccounts.h"
#include "web/HttpRequest.h"
#include "web/WebServer.h"

namespace webServer {

// Written but not yet taken by the network; under TLS that is ciphertext.
inline qint64 unsent(QTcpSocket* socket) {
    const auto* tls = qobject_cast<QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// IPv4 in its own form also when it came over an IPv6 socket.
inline QString addressText(const QHostAddress& a) {
    bool ok = false;
    const QHostAddress v4(a.toIPv4Address(&ok));
    return ok ? v4.toString() : a.toString();
}

inline QByteArray resource(const QString& name) {
    QFile f(QStringLiteral(":/web/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace webServer

// One connection counted against its address for as long as the ticket lives.
class AddressTicket : public QObject {
public:
    AddressTicket(std::shared_ptr<QHash<QString, int>> counts, QString address, QObject* owner)
        : QObject(owner), counts_(std::move(counts)), address_(std::move(address)) {
        ++(*counts_)[address_];
    }
    ~AddressTicket() override {
        if (--(*counts_)[address_] <= 0) counts_->remove(address_);
    }

private:
    std::shared_ptr<QHash<QString, int>> counts_;
    QString address_;
};

// One HTTP connection. At any time it is in one of four phases: a request on
// its way (the request limit runs, from the connection's start or the
// request's first byte), being answered (busy), its answers waiting for the
// client to read them (draining), or idle between requests.
struct WebServer::Peer {
    HttpRequestReader reader;
    QTimer* timer = nullptr;
    QString share;          // the address its connection counts against
    qint64 since = 0;       // when it connected, ms since the epoch
    bool busy = false;      // an answer is being prepared elsewhere
    bool draining = false;  // nothing more is read until its answers are read
    bool idle = false;      // between requests
    bool head = false;      // the request at hand is HEAD: its answer goes without a body
    QString client;         // the browser's address for the request at hand
    bool secure = false;    // and whether the browser spoke HTTPS
};
