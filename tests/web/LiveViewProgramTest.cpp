/*
 * Starts the real desk program as a child process with its live view on a free loopback port,
 * signs in over HTTP, opens a WebSocket page, floods it with pings that are never read back, and
 * checks that the process's resident memory stays bounded. SetUp writes the settings file and a
 * web account into a temporary data directory before the launch, because the program reads both at
 * start, then waits for its startup log line. residentKiB reads the child's resident set from
 * /proc, so the test relies on Linux.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "auth/WebAccounts.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/Fakes.h"
#include "support/FreePort.h"

namespace {

// The desk program itself with its live view on a loopback port, offscreen.
class LiveViewProgram : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    quint16 port = freePort();
    std::unique_ptr<QProcess> desk;

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(data));
        IniStore ini(QDir(data).filePath("TavolenConfig.ini"));
        // The controller port names a file that is never created inside the temporary directory.
        ini.writeString("Motel", "ComPort", dir.filePath("no-such-tty"));
        {
            // The database gets its own scope so that it is closed, with the account written,
            // before the desk opens the same directory.
            Database db(data);
            db.open();
            WebAccounts(db.connection())
                .add("owner", "owner-pass-1", "owner-pass-1", true, QDateTime::currentDateTime());
        }
        ini.writeInteger("Web", "Enabled", 1);
        ini.writeString("Web", "Listen", "127.0.0.1");
        ini.writeInteger("Web", "Port", port);
        desk = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A private configuration home and the offscreen platform keep the child away from the
        // user's settings and from any display.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Under the address sanitizer freed memory waits in its quarantine, which is not the
        // desk's own holding.
        const QString asan = env.value("ASAN_OPTIONS");
        // Appends to any existing options: empty gives just the quarantine setting, while an
        // existing "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=1".
        env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=1");
        desk->setProcessEnvironment(env);
        desk->start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"), {"--windowed", "--data-dir", data});
        ASSERT_TRUE(desk->waitForStarted(10000));
        // Polls the desk's log for up to 60 seconds; on timeout the whole log is printed to show
        // why the start failed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !deskLogLines(data).filter("에서 시작").isEmpty(); }, 60000))
            << deskLogLines(data).join('\n').toStdString();
    }
    void TearDown() override {
        if (!desk) return;
        // A polite terminate first, then kill if the desk has not ended within 20 seconds.
        desk->terminate();
        if (!desk->waitForFinished(20000)) desk->kill();
        desk->waitForFinished(5000);
    }

    // The desk's resident memory, in KiB.
    qint64 residentKiB() const {
        // Finds the "VmRSS:" line, e.g. "VmRSS:   20480 kB", cuts the label, trims and keeps the
        // first word, giving 20480; -1 when the file cannot be read or has no such line.
        QFile status(QStringLiteral("/proc/%1/status").arg(desk->processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }

    QByteArray request(const QByteArray& raw) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(5000)) return {};
        s.write(raw);
        // Reads only until the end of the headers, which is all the sign-in answer needs.
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && s.waitForReadyRead(10000)) answer += s.readAll();
        return answer;
    }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port); }
};

// A signed-in page that sends pings and never reads the answers is closed after a bounded
// backlog: the desk does not grow with what it sends.
TEST_F(LiveViewProgram, APingFloodDoesNotGrowTheDesk) {
    const QByteArray body = "name=owner&password=owner-pass-1";
    const QByteArray signedIn =
        request("POST /login HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" + host() +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const qsizetype at = signedIn.indexOf("tavolen_session=");
    ASSERT_GE(at, 0) << signedIn.toStdString();
    // "tavolen_session=" is 16 characters long, so the 64-character token starts right after it.
    const QByteArray session = signedIn.mid(at + 16, 64);

    QTcpSocket page;
    page.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(page.waitForConnected(5000));
    page.write("GET /ws HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" + host() +
               "\r\nCookie: tavolen_session=" + session +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && page.waitForReadyRead(10000)) answer += page.readAll();
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.toStdString();
    // With the read buffer capped the test stops draining the socket, so the server's pongs back
    // up on its side.
    page.setReadBufferSize(1024);  // reads nothing more

    const qint64 before = residentKiB();
    // Masked pings of 125 bytes, as a browser's socket would frame them.
    QByteArray ping;
    // 0x89 is a final frame with the ping opcode, and 0x80|125 sets the mask bit with a 125-byte
    // length, the largest that fits the one-byte length form.
    ping += char(0x89);
    ping += char(0x80 | 125);
    ping += QByteArray("\x01\x02\x03\x04", 4);
    ping += QByteArray(125, 'p');
    QByteArray burst;
    // Each ping is 1+1+4+125 = 131 bytes, so a burst is 8192 × 131 = 1,073,152 bytes, and the 96
    // MiB cap allows about 93 bursts.
    for (int i = 0; i < 8192; ++i) burst += ping;
    qint64 sent = 0;
    while (sent < 96LL * 1024 * 1024 && page.state() == QAbstractSocket::ConnectedState) {
        page.write(burst);
        // Each burst is pushed out fully before the next, so the loop ends soon after the server
        // closes the socket.
        while (page.bytesToWrite() > 0 && page.state() == QAbstractSocket::ConnectedState)
            page.waitForBytesWritten(2000);
        sent += burst.size();
    }
    EXPECT_NE(page.state(), QAbstractSocket::ConnectedState)
        << "the page was closed, after " << sent << " bytes";
    EXPECT_LT(sent, 96LL * 1024 * 1024);
    QTest::qWait(500);
    const qint64 after = residentKiB();
    // The before value is checked only now so the flood still runs and its figures are recorded
    // even if /proc was unreadable.
    ASSERT_GT(before, 0);
    RecordProperty("resident_before_kib", int(before));
    RecordProperty("resident_after_kib", int(after));
    // The desk may grow by at most 16 MiB, i.e. 16384 KiB, across the whole flood.
    EXPECT_LT(after - before, 16 * 1024) << "KiB before " << before << ", after " << after;
}

}  // namespace
