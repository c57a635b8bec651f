#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <optional>

// The live view's HTTPS: the certificate and key of `Web` read and checked, offered with
// forward-secret AEAD suites only, from TLS 1.2 on.
namespace webTls {

// The server's TLS settings from the PEM files; nothing, with the reason in `error`, when a file
// cannot be read, is no PEM, the key is another certificate's or others may read it.
std::optional<QSslConfiguration> configuration(const QString& certificateFile,
                                               const QString& keyFile, QString* error);

}  // namespace webTls

// Hands every accepted connection over as it is: a TLS connection begins its handshake only
// once the server has counted it against its address.
class WebListener : public QTcpServer {
public:
    explicit WebListener(std::optional<QSslConfiguration> tls) : tls_(std::move(tls)) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::optional<QSslConfiguration> tls_;
};
