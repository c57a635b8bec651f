#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <functional>
#include <mutex>

#include "alerts/AlertQueue.h"
#include "alerts/AlertSender.h"
#include "audit/AuditTrail.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/AlertReceivers.h"
#include "support/Fakes.h"
#include "support/FreePort.h"
#include "support/StoreHelpers.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

class Alerts : public ::testing::Test {
protected:
    QTemporaryDir data;
    FixedClock clock{QDateTime(QDate(2026, 12, 11), QTime(3, 15))};
    std::unique_ptr<Database> db;
    std::unique_ptr<AuditTrail> trail;
    Receivers receivers;
    AlertSettings settings;
    std::unique_ptr<AlertSender> sender;
    std::mutex problemsMutex;
    QStringList problems;

    void SetUp() override {
        copyFreshDatabase(data.path());
        db = std::make_unique<Database>(data.path());
        db->open();
        trail = std::make_unique<AuditTrail>(*db, clock);
        settings.smtp = QStringLiteral("smtp://127.0.0.1:%1").arg(receivers.smtpPort);
        settings.from = QStringLiteral("desk@motel.test");
        settings.to = {QStringLiteral("사장 <owner@motel.test>")};
        settings.user = QStringLiteral("desk");
        settings.password = QStringLiteral("secret");
        settings.webhook = QStringLiteral("https://127.0.0.1:%1/hook").arg(receivers.httpsPort);
        settings.caFile = receivers.caFile();
        settings.businessName = QStringLiteral("바닷가 햇살 모텔 본관과 별관");
        for (const AlertSettings::Kind& k : AlertSettings::allKinds())
            settings.kinds.append(QString::fromLatin1(k.stored));
    }
    void TearDown() override {
        if (sender) sender->stop();
    }

    void startSender(qint64 coalesceMs = 600000, int transferSeconds = 5) {
        alertQueue::install(db->connection(), settings);
        AlertSender::Timing timing;
        timing.coalesceMs = coalesceMs;
        timing.transferSeconds = transferSeconds;
        sender = std::make_unique<AlertSender>(db->path(), settings, timing);
        sender->problem = [this](const QString& text) {
            const std::lock_guard<std::mutex> lock(problemsMutex);
            problems.append(text);
        };
        sender->start();
    }
    int problemCount() {
        const std::lock_guard<std::mutex> lock(problemsMutex);
        return int(problems.size());
    }
    void record(audit::Action action, const QJsonObject& detail = {}) {
        trail->record({action, 1, detail});
        sender->wake();
    }
    std::size_t unsent() {
        return rowsOf(*db, "SELECT 1 FROM tavolen_alert_queue WHERE sent_at IS NULL").size();
    }
};

TEST_F(Alerts, EachAlertArrivesOnceByMailAndWebhookWithItsKoreanSubjectAsWritten) {
    receivers.start();
    startSender();
    record(audit::Action::PasswordChanged);
    ASSERT_TRUE(waitFor(
        [&] {
            return receivers.received("mail").size() == 1 && receivers.received("hook").size() == 1;
        },
        20000));
    QThread::msleep(1500);
    const auto mails = receivers.received("mail");
    const auto hooks = receivers.received("hook");
    ASSERT_EQ(mails.size(), 1);
    ASSERT_EQ(hooks.size(), 1);
    EXPECT_EQ(mails[0]["subject"].toString(), "[바닷가 햇살 모텔 본관과 별관] 암호 변경");
    const QString body = mails[0]["body"].toString();
    EXPECT_TRUE(body.contains("사용자 등급의 암호가 바뀌었습니다")) << body.toStdString();
    EXPECT_TRUE(body.contains("시각: 2026-12-11 03:15:00")) << body.toStdString();
    EXPECT_TRUE(body.contains("조치: ")) << body.toStdString();
    EXPECT_TRUE(mails[0]["tls"].toBool());
    EXPECT_EQ(mails[0]["from"].toString(), "desk@motel.test");
    const QJsonObject hook = hooks[0]["json"].toObject();
    EXPECT_EQ(hooks[0]["path"].toString(), "/hook");
    EXPECT_EQ(hook["kind"].toString(), "password_changed");
    EXPECT_EQ(hook["site"].toString(), settings.businessName);
    EXPECT_EQ(hook["folded"].toInt(), 0);
    EXPECT_EQ(unsent(), 0u);
    EXPECT_EQ(problemCount(), 0);
}

TEST_F(Alerts, OneMessagePerKindPerWindowTheNextSaysHowManyWereFoldedIn) {
    settings.smtp.clear();
    receivers.start();
    startSender(4000);
    const auto kinds = [&] {
        QStringList k;
        for (const QJsonObject& h : receivers.received("hook"))
            k << h["json"].toObject()["kind"].toString();
        return k;
    };
    record(audit::Action::MorningCallMissed, {{"room", "101"}, {"call", "2026-12-11 03:00"}});
    ASSERT_TRUE(waitFor([&] { return kinds().size() == 1; }, 20000));
    record(audit::Action::MorningCallMissed, {{"room", "102"}, {"call", "2026-12-11 03:01"}});
    record(audit::Action::MorningCallMissed, {{"room", "103"}, {"call", "2026-12-11 03:02"}});
    // Another kind has a window of its own; the desk's own events go the same way.
    sender->raise("line_silent", "2026-12-11 03:16:00", R"({"minutes": 30})");
    ASSERT_TRUE(waitFor([&] { return kinds().size() == 2; }, 20000));
    EXPECT_EQ(kinds(), (QStringList{"morning_call_missed", "line_silent"}));
    QThread::msleep(1000);
    EXPECT_EQ(kinds().size(), 2);  // the window is not over

    ASSERT_TRUE(waitFor([&] { return kinds().size() == 3; }, 20000));
    QThread::msleep(1500);
    const auto hooks = receivers.received("hook");
    ASSERT_EQ(hooks.size(), 3);
    const QJsonObject folded = hooks[2]["json"].toObject();
    EXPECT_EQ(folded["kind"].toString(), "morning_call_missed");
    EXPECT_EQ(folded["folded"].toInt(), 1);
    EXPECT_TRUE(folded["text"].toString().contains("103호의 모닝콜(2026-12-11 03:02)"));
    EXPECT_TRUE(folded["text"].toString().contains("같은 알림 1건이 이 알림에 묶였습니다"));
}

TEST_F(Alerts, TriedAgainUntilTheReceiverIsUpThenSentOnce) {
    startSender();
    record(audit::Action::RemoveAll);
    ASSERT_TRUE(waitFor([&] { return problemCount() >= 1; }, 20000));
    QThread::msleep(1500);
    EXPECT_EQ(problemCount(), 2);  // once per way, not once per attempt
    EXPECT_EQ(unsent(), 2u);
    receivers.start();
    ASSERT_TRUE(waitFor(
        [&] {
            return receivers.received("mail").size() == 1 && receivers.received("hook").size() == 1;
        },
        30000));
    QThread::msleep(1500);
    EXPECT_EQ(receivers.received("mail").size(), 1);
    EXPECT_EQ(receivers.received("hook").size(), 1);
    EXPECT_EQ(unsent(), 0u);
}

TEST_F(Alerts, ACertificateNotSignedByATrustedAuthorityIsRefused) {
    settings.caFile.clear();  // the system's authorities do not know the test's
    receivers.start();
    startSender();
    record(audit::Action::PasswordChanged);
    ASSERT_TRUE(waitFor([&] { return problemCount() == 2; }, 20000));
    QThread::msleep(500);
    EXPECT_TRUE(receivers.received("mail").isEmpty());
    EXPECT_TRUE(receivers.received("hook").isEmpty());
    EXPECT_EQ(unsent(), 2u);
}

// A receiver that answers without end costs one bounded attempt: an endless body after its
// "200" is cut short and the alert counts as taken; an endless header is refused at its bound, a
// trickle at the transfer's time limit, and the alert waits for the next try. Each case gets far
// less time than the limit of 20 s except the trickle, which must meet it.
TEST_F(Alerts, AReceiverThatAnswersWithoutEndCostsOneBoundedAttempt) {
    settings.smtp.clear();
    receivers.start();
    const struct Case {
        const char* path;
        int transferSeconds;
        bool taken;
    } cases[] = {
        {"/endless-body", 20, true}, {"/endless-header", 20, false}, {"/trickle", 2, false}};
    alertQueue::install(db->connection(), settings);
    for (const Case& c : cases) {
        if (sender) sender->stop();
        execSql(*db, QStringLiteral("DELETE FROM tavolen_alert_queue"));
        problems.clear();
        settings.webhook =
            QStringLiteral("https://127.0.0.1:%1%2").arg(receivers.httpsPort).arg(c.path);
        startSender(600000, c.transferSeconds);
        record(audit::Action::PasswordChanged);
        EXPECT_TRUE(waitFor([&] { return c.taken ? unsent() == 0 : problemCount() == 1; }, 8000))
            << c.path;
        EXPECT_EQ(unsent(), c.taken ? 0u : 1u) << c.path;
    }
}

// Closing the program ends a transfer that waits on a server that never answers.
TEST_F(Alerts, StoppingEndsATransferThatWaitsOnASilentServer) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 8), 0);  // the kernel takes the connection; nobody ever answers
    socklen_t length = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &length);
    settings.smtp = QStringLiteral("smtp://127.0.0.1:%1").arg(ntohs(a.sin_port));
    settings.webhook = QStringLiteral("https://127.0.0.1:%1/hook").arg(ntohs(a.sin_port));
    startSender(600000, 600);
    record(audit::Action::PasswordChanged);
    QThread::msleep(1500);
    QElapsedTimer stopping;
    stopping.start();
    sender->stop();
    EXPECT_LT(stopping.elapsed(), 10000) << "a transfer of up to 600 s was ended";
    EXPECT_EQ(unsent(), 2u);
    ::close(silent);
}

TEST(AlertSettingsTest, RefusesWhatWouldGoInTheClearOrAnAccountOthersCanRead) {
    QTemporaryDir dir;
    const QString account = dir.filePath("account");
    writeBytes(account, "desk\nsecret\n");
    const struct Case {
        const char* what;
        QByteArray ini;
        QFileDevice::Permissions mode;
        bool mails, posts;
        const char* problem;
    } cases[] = {
        {"both ways, account readable by the program only",
         "Smtp=smtps://mail.test:465\nFrom=a@test\nTo=b@test\nWebhook=https://hook.test/x\n",
         QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, true, nullptr},
        {"an account file others can read", "Smtp=smtp://mail.test:587\nFrom=a@test\nTo=b@test\n",
         QFileDevice::ReadOwner | QFileDevice::ReadOther, false, false, "chmod 600"},
        {"a mail server without TLS", "Smtp=http://mail.test\nFrom=a@test\nTo=b@test\n",
         QFileDevice::ReadOwner, false, false, "smtps://"},
        {"no receiver", "Smtp=smtps://mail.test\nFrom=a@test\n", QFileDevice::ReadOwner, false,
         false, "To"},
        {"a webhook in the clear", "Webhook=http://hook.test/x\n", QFileDevice::ReadOwner, false,
         false, "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::setPermissions(account, c.mode);
        writeBytes(dir.filePath("TavolenConfig.ini"),
                   "[Alert]\n" + c.ini + "CredentialsFile=" + account.toUtf8() + "\n");
        const IniStore ini(dir.filePath("TavolenConfig.ini"));
        QStringList problems;
        const AlertSettings s = AlertSettings::read(ini, problems);
        EXPECT_EQ(s.mails(), c.mails);
        EXPECT_EQ(s.posts(), c.posts);
        if (c.problem) {
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.problem)))
                << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty());
            EXPECT_EQ(s.user, "desk");
            EXPECT_EQ(s.password, "secret");
            EXPECT_EQ(s.kinds.size(), AlertSettings::allKinds().size());
        }
    }
}

}  // namespace
