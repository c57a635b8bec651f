/*
 * Speaks the server's side of WebSocket framing on a connection whose upgrade is already answered.
 * read() cuts one masked frame at a time out of buffer_ and hands it to frame(), which answers
 * pings, matches pongs and closes on a close frame. Every outgoing frame passes through write(),
 * and after each send checkUnread() aborts a page whose backlog exceeds kMaxUnread. closing_ marks
 * a close in progress, ended_ a finished connection, and gone() is emitted only when ended_ is
 * first set.
 */
#include "web/PageSocket.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include "web/HttpRequest.h"

namespace {

enum Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

constexpr quint16 kProtocolError = 1002;
constexpr quint16 kTooBig = 1009;
// What a page's connection reads at a time; the rest waits in the kernel.
constexpr qint64 kReadBuffer = 4096;

// Over TLS, bytes already encrypted but not yet sent count too, so the total covers everything
// still queued.
qint64 unsentOf(const QTcpSocket* socket) {
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

// The accept value of the handshake answer: the client's key with a fixed suffix, hashed with
// SHA-1 and base64-encoded.
QByteArray acceptKey(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

// Connection may list several tokens, as in "keep-alive, Upgrade"; that matches "upgrade", since
// case and surrounding spaces are ignored.
bool hasToken(const QByteArray& header, const QByteArray& token) {
    for (const QByteArray& part : header.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QString PageSocket::handshakeProblem(const HttpRequest& request) {
    if (request.method != "GET") return QStringLiteral("GET이 아닌 소켓");
    if (!hasToken(request.header("connection"), "upgrade"))
        return QStringLiteral("Upgrade 없는 소켓");
    if (request.header("sec-websocket-version").trimmed() != "13")
        return QStringLiteral("지원하지 않는 소켓 버전");
    // The key must be base64 for exactly 16 bytes; a missing or malformed key decodes to some
    // other size and is refused.
    if (QByteArray::fromBase64(request.header("sec-websocket-key").trimmed()).size() != 16)
        return QStringLiteral("키 없는 소켓");
    return {};
}

QByteArray PageSocket::handshakeAnswer(const HttpRequest& request) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           acceptKey(request.header("sec-websocket-key").trimmed()) + "\r\n\r\n";
}

PageSocket::PageSocket(QTcpSocket* socket, QByteArray firstBytes, QObject* parent)
    : QObject(parent),
      socket_(socket),
      buffer_(std::move(firstBytes)),
      lastHeard_(QDateTime::currentMSecsSinceEpoch()) {
    // Qt keeps at most kReadBuffer bytes; a frame is at most 14 head bytes plus kMaxFrame, so one
    // whole frame always fits.
    socket->setReadBufferSize(kReadBuffer);
    connect(socket, &QTcpSocket::readyRead, this, &PageSocket::read);
    connect(socket, &QTcpSocket::bytesWritten, this, &PageSocket::drained);
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &PageSocket::drained);
    connect(socket, &QAbstractSocket::disconnected, this, [this] {
        if (ended_) return;
        ended_ = true;
        emit gone();
    });
    // What came with the handshake is read in a turn of its own.
    QMetaObject::invokeMethod(this, &PageSocket::read, Qt::QueuedConnection);
}

PageSocket::~PageSocket() {
    if (socket_) socket_->deleteLater();
}

void PageSocket::read() {
    if (!socket_ || ended_) return;
    for (;;) {
        if (buffer_.size() < kReadBuffer) buffer_ += socket_->read(kReadBuffer - buffer_.size());
        // One frame: two bytes, an extended length, the mask, the payload.
        if (buffer_.size() < 2) return;
        const auto b0 = quint8(buffer_[0]), b1 = quint8(buffer_[1]);
        const bool fin = b0 & 0x80;
        const quint8 opcode = b0 & 0x0F;
        if (!(b1 & 0x80)) return refuse(kProtocolError, "unmasked frame");
        if (b0 & 0x70) return refuse(kProtocolError, "reserved bits");
        qint64 length = b1 & 0x7F;
        qsizetype at = 2;
        if (length == 126) {
            if (buffer_.size() < 4) return;
            length = qFromBigEndian<quint16>(buffer_.constData() + 2);
            at = 4;
        } else if (length == 127) {
            if (buffer_.size() < 10) return;
            // The top bit is cleared so the length stays non-negative as a qint64; the kMaxFrame
            // check below then refuses it.
            length = qint64(qFromBigEndian<quint64>(buffer_.constData() + 2) & 0x7FFFFFFFFFFFFFFF);
            at = 10;
        }
        const bool control = opcode & 0x8;
        if (control && (!fin || length > 125)) return refuse(kProtocolError, "control frame");
        if (length > kMaxFrame) return refuse(kTooBig, "frame too large");
        // Example: a 200-byte payload uses the two-byte length, so at is 4 and the frame needs 4 +
        // 4 + 200 = 208 bytes.
        if (buffer_.size() < at + 4 + length) {
            // The rest of the frame is on its way: nothing more is kept than one frame.
            if (socket_->bytesAvailable() == 0) return;
            continue;
        }
        const QByteArray mask = buffer_.mid(at, 4);
        QByteArray payload = buffer_.mid(at + 4, length);
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
        buffer_.remove(0, at + 4 + length);
        frame(opcode, payload);
        // frame() may have closed or aborted the connection, and reading stops then; a pong answer
        // adds to the unsent bytes, hence the check.
        if (!socket_ || ended_ || closing_) return;
        checkUnread();
        if (ended_) return;
    }
}

void PageSocket::frame(quint8 opcode, const QByteArray& payload) {
    switch (opcode) {
        case Continuation:
        case Text:
        case Binary:
            return;  // the pages have nothing to say
        case Ping:
            return write(Pong, payload);
        case Pong:
            // Only the answer to the outstanding ping moves lastHeard_; an unasked or stale pong
            // is ignored.
            if (!pingPayload_.isEmpty() && payload == pingPayload_) {
                lastHeard_ = QDateTime::currentMSecsSinceEpoch();
                pingPayload_.clear();
            }
            return;
        case Close:
            return close(1000, {});
        default:
            return refuse(kProtocolError, "unknown opcode");
    }
}

void PageSocket::write(quint8 opcode, const QByteArray& payload) {
    if (!socket_ || ended_) return;
    QByteArray head;
    // FIN is always set, as the server never fragments, and the mask bit is left clear.
    head += char(0x80 | opcode);
    if (payload.size() < 126) {
        head += char(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        head += char(126);
        head += char(payload.size() >> 8);
        head += char(payload.size() & 0xFF);
    } else {
        head += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            head += char((quint64(payload.size()) >> shift) & 0xFF);
    }
    socket_->write(head + payload);
}

void PageSocket::checkUnread() {
    if (unsent() > kMaxUnread) {
        // Nothing more is written to a page that does not read: it is let go at once.
        abort();
    }
}

void PageSocket::sendText(const QByteArray& utf8) {
    if (closing_) return;
    write(Text, utf8);
    checkUnread();
}

void PageSocket::ping() {
    // One ping at a time: until its answer comes, the silence only grows.
    if (closing_ || !pingPayload_.isEmpty()) return;
    QByteArray payload(8, Qt::Uninitialized);
    qToBigEndian(QRandomGenerator::global()->generate64(), payload.data());
    pingPayload_ = payload;
    write(Ping, payload);
    checkUnread();
}

void PageSocket::close(quint16 code, const QByteArray& reason) {
    if (!socket_ || ended_ || closing_) return;
    closing_ = true;
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(code, payload.data());
    // The two-byte big-endian code plus at most 123 bytes of reason keeps within the 125-byte
    // limit of a control frame.
    write(Close, payload + reason.left(123));
    socket_->disconnectFromHost();
    // If the page never completes the close, abort() ends it after two seconds; the timer belongs
    // to this object and dies with it.
    QTimer::singleShot(2000, this, &PageSocket::abort);
}

void PageSocket::refuse(quint16 code, const QByteArray& reason) {
    buffer_.clear();
    close(code, reason);
}

void PageSocket::abort() {
    if (!socket_ || ended_) return;
    socket_->abort();
    // socket_->abort() can emit disconnected at once, and that handler already sets ended_ and
    // emits gone(); the check keeps gone() to one emission.
    if (!ended_) {
        ended_ = true;
        emit gone();
    }
}

qint64 PageSocket::unsent() const { return socket_ ? unsentOf(socket_) : 0; }
