#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

struct HttpRequest;

// A live page's connection once its handshake is done: WebSocket frames (RFC 6455) on the
// server's side of the connection. The pages say nothing the server needs: their messages are
// read and dropped, a ping is answered, a close is answered and ends it. What a page may do is
// bounded: its frames must be masked, as every client's must, and small; what it leaves unread,
// answers to its pings and pushed states together, may not exceed kMaxUnread; a page that breaks
// either is closed. Only the answer to the server's own latest ping counts as a sign of life.
class PageSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxUnread = 1024 * 1024;
    static constexpr qint64 kMaxFrame = 512;  // a page's own frames, control frames 125

    // Why a handshake cannot be answered with 101, or an empty text.
    static QString handshakeProblem(const HttpRequest& request);
    // The answer that switches the connection to frames.
    static QByteArray handshakeAnswer(const HttpRequest& request);

    // Takes `socket` over (the caller has answered the handshake on it) with the bytes that
    // came behind the handshake.
    PageSocket(QTcpSocket* socket, QByteArray firstBytes, QObject* parent);
    ~PageSocket() override;

    void sendText(const QByteArray& utf8);
    // A ping with a payload of its own; lastHeard() moves only when it comes back.
    void ping();
    // A close frame, then the connection ends in a moment whatever the page does.
    void close(quint16 code, const QByteArray& reason);
    void abort();

    // Written but not yet read by the page.
    qint64 unsent() const;
    qint64 lastHeard() const { return lastHeard_; }  // ms since the epoch
    QTcpSocket* connection() const { return socket_; }

signals:
    // Some of what was written has gone out.
    void drained();
    // The connection has ended; the page is deleted later.
    void gone();

private:
    void read();
    void frame(quint8 opcode, const QByteArray& payload);
    void refuse(quint16 code, const QByteArray& reason);
    void write(quint8 opcode, const QByteArray& payload);
    void checkUnread();

    QPointer<QTcpSocket> socket_;
    QByteArray buffer_;
    QByteArray pingPayload_;
    qint64 lastHeard_ = 0;
    bool closing_ = false;
    bool ended_ = false;
};
