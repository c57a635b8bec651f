#include "web/WebTls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>

namespace {

// Forward secrecy and authenticated encryption only: ECDHE with GCM or
// ChaCha20-Poly1305 under TLS 1.2, and TLS 1.3's suites, which are all such.
QList<QSslCipher> forwardSecretAead() {
    QList<QSslCipher> chosen;
    for (const QSslCipher& c : QSslConfiguration::supportedCiphers()) {
        const QString name = c.name();
        if (name.startsWith(QLatin1String("TLS_")) ||
            (name.startsWith(QLatin1String("ECDHE-")) &&
             (name.contains(QLatin1String("-GCM-")) ||
              name.contains(QLatin1String("CHACHA20-POLY1305")))))
            chosen.append(c);
    }
    return chosen;
}

// Whether the private key in `keyPem` is the one of the first certificate in
// `certificatePem` (a mismatch lets the server start and fail every handshake).
bool keyBelongsTo(const QByteArray& certificatePem, const QByteArray& keyPem) {
    BIO* certBio = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    X509* certificate = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool belongs = certificate && key && X509_check_private_key(certificate, key) == 1;
    EVP_PKEY_free(key);
    X509_free(certificate);
    BIO_free(keyBio);
    BIO_free(certBio);
    ERR_clear_error();
    return belongs;
}

}  // namespace

std::optional<QSslConfiguration> webTls::configuration(const QString& certificateFile,
                                                       const QString& keyFile, QString* error) {
    if (certificateFile.isEmpty() || keyFile.isEmpty()) {
        *error = QStringLiteral("웹: Certificate와 Key를 함께 지정해야 합니다");
        return std::nullopt;
    }
    QFile certFile(certificateFile), keyIn(keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyIn.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("웹: 인증서 파일을 읽을 수 없습니다");
        return std::nullopt;
    }
    // A key that others can read is a key that others may have.
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (keyIn.permissions() & others) {
        *error = QStringLiteral("웹: 키 파일을 다른 사용자도 읽을 수 있습니다 (chmod 600 %1)")
                     .arg(keyFile);
        return std::nullopt;
    }
    const QByteArray certBytes = certFile.readAll();
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certBytes);
    const QByteArray keyBytes = keyIn.readAll();
    QSslKey key(keyBytes, QSsl::Rsa);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("웹: 인증서나 키가 올바른 PEM이 아닙니다");
        return std::nullopt;
    }
    if (!keyBelongsTo(certBytes, keyBytes)) {
        *error = QStringLiteral("웹: 인증서와 키가 서로 맞지 않습니다");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCiphers(forwardSecretAead());
    return tls;
}

void WebListener::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    if (tls_) static_cast<QSslSocket*>(socket)->setSslConfiguration(*tls_);
    addPendingConnection(socket);
}
