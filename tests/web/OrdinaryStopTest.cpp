#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "audit/AuditTrail.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/SideConnection.h"
#include "support/Fakes.h"

namespace {

// The desk program on a data directory of its own, offscreen, started under umask 022 as a
// service or a login session usually is.
struct Desk {
    QTemporaryDir dir;
    QString data = dir.filePath("data");

    Desk() {
        QDir().mkpath(data);
        IniStore(QDir(data).filePath("TavolenConfig.ini"))
            .writeString("Motel", "ComPort", dir.filePath("no-such-tty"));
    }
    std::unique_ptr<QProcess> start(const QStringList& extra = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setChildProcessModifier([] { ::umask(022); });
        p->start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
                 QStringList{"--windowed", "--data-dir", data} + extra);
        return p;
    }
    // Up, with its run recorded as running.
    bool running() const {
        return QTest::qWaitFor(
            [&] {
                try {
                    const SideConnection db(data);
                    sqlite3_stmt* st = nullptr;
                    sqlite3_prepare_v2(db.get(), "SELECT stopped FROM tavolen_run WHERE id = 1", -1,
                                       &st, nullptr);
                    const bool up =
                        st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
                    sqlite3_finalize(st);
                    return up;
                } catch (const std::exception&) {
                    return false;
                }
            },
            60000);
    }
    QStringList trailRows() const {
        QStringList rows;
        try {
            const SideConnection db(data);
            for (const audit::Row& r : audit::newest(db.get(), 100)) rows.prepend(r.action);
        } catch (const std::exception&) {
        }
        return rows;
    }
    void runAgain() {
        auto p = start({"--quit-after", "1500"});
        ASSERT_TRUE(p->waitForFinished(60000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    mode_t modeOf(const QString& relative) const {
        struct stat st {};
        if (::stat(QFile::encodeName(QDir(data).filePath(relative)).constData(), &st) != 0)
            return 0;
        return st.st_mode & 07777;
    }
};

// SIGTERM (systemctl stop, a shutdown) and SIGINT end the desk as its own closing does: the
// next start reports no crash. A SIGKILL is still reported.
TEST(OrdinaryStop, TermAndIntAreCleanStopsAndKillIsNot) {
    Desk desk;
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto p = desk.start();
        ASSERT_TRUE(desk.running());
        QTest::qWait(500);
        ::kill(pid_t(p->processId()), signal);
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(desk.trailRows().value(desk.trailRows().size() - 1), "program_closed");
        ASSERT_NO_FATAL_FAILURE(desk.runAgain());
        EXPECT_FALSE(desk.trailRows().contains("unclean_start"))
            << desk.trailRows().join(' ').toStdString();
        EXPECT_TRUE(deskLogLines(desk.data).filter("정상 종료되지 않았습니다").isEmpty());
    }

    auto p = desk.start();
    ASSERT_TRUE(desk.running());
    p->kill();
    ASSERT_TRUE(p->waitForFinished(30000));
    ASSERT_NO_FATAL_FAILURE(desk.runAgain());
    EXPECT_TRUE(desk.trailRows().contains("unclean_start"));
    EXPECT_EQ(deskLogLines(desk.data).filter("정상 종료되지 않았습니다").size(), 1);
}

// Under umask 022 the desk's database (with its write-ahead log), its settings and its logs
// are readable by nobody else, also after the settings file has been replaced, and an older
// installation's 0644 files lose others' access.
TEST(OrdinaryStop, TheDesksFilesAreItsOwnWhateverTheUmask) {
    Desk desk;
    ASSERT_NO_FATAL_FAILURE(desk.runAgain());
    const auto check = [&](const char* when) {
        for (const char* file : {"TavolenConfig.ini", "DB/motel.db", "tavolen.log"})
            EXPECT_EQ(desk.modeOf(file), 0600u)
                << when << ": " << file << " " << std::oct << desk.modeOf(file);
    };
    check("made by the desk");
    EXPECT_EQ(desk.modeOf("TavolenConfig.ini"), 0600u);

    // An older installation's files, readable by all, replaced as the desk replaces its
    // settings at every change.
    for (const char* file : {"TavolenConfig.ini", "DB/motel.db", "tavolen.log"})
        ::chmod(QFile::encodeName(QDir(desk.data).filePath(file)).constData(), 0644);
    IniStore(QDir(desk.data).filePath("TavolenConfig.ini"))
        .writeString("Motel", "ComPort", desk.dir.filePath("another-tty"));
    EXPECT_EQ(desk.modeOf("TavolenConfig.ini"), 0640u) << "others' access taken away";
    ASSERT_NO_FATAL_FAILURE(desk.runAgain());
    EXPECT_EQ(desk.modeOf("DB/motel.db"), 0640u);
    EXPECT_EQ(desk.modeOf("tavolen.log"), 0640u);

    auto p = desk.start();
    ASSERT_TRUE(desk.running());
    QTest::qWait(500);
    EXPECT_EQ(desk.modeOf("DB/motel.db-wal"), 0640u) << "the write-ahead log as the database";
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(30000));

    // In a directory that its group may enter and others may not, the group may read.
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 0750);
    IniStore ini(QDir(shared.path()).filePath("TavolenConfig.ini"));
    ini.writeString("Motel", "ComPort", "none");
    struct stat st {};
    ::stat(QFile::encodeName(QDir(shared.path()).filePath("TavolenConfig.ini")).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
