/*
 * Builds a Debian package once per suite with cpack from the build tree, then checks it four ways:
 * its file list and Depends field through dpkg-deb, lintian with errors and warnings treated as
 * failures, the kiosk unit and drop-ins through systemd-analyze against an unpacked root, and the
 * unpacked program starting on a private display. Every test first asserts that the package path
 * is set, so a failed cpack stops each test at that line instead of handing an empty path to the
 * tools. Every external tool goes through run, which merges stdout and stderr so assertion
 * messages carry the whole output.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "OwnDisplay.h"
#include "store/IniStore.h"

namespace {

// An exitCode of -1 means a timeout or an abnormal exit, so a crash never reads as success; out
// holds stdout and stderr merged.
struct Finished {
    int exitCode = -1;
    QString out;
};

// Waits up to ms, five minutes by default for slow tools such as cpack and lintian; on timeout the
// child is killed and reaped before returning, so no process outlives the test.
Finished run(const QString& program, const QStringList& arguments, int ms = 300000,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out: ") + program};
    }
    // A crashed process reports -1 whatever exitCode() would say.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// The Debian package made from this build tree: its files, its control data,
// and the program started from a scratch root it was unpacked into.
class DebianPackage : public ::testing::Test {
protected:
    // Static, so every test in the suite shares the one package built in SetUpTestSuite, and the
    // directory holding it lives until the program ends.
    static inline QTemporaryDir out;
    static inline QString deb;

    static void SetUpTestSuite() {
        const Finished cpack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("--config"), QStringLiteral(TAVOLEN_BUILD_DIR "/CPackConfig.cmake"),
                 QStringLiteral("-B"), out.path()});
        const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
        // Exactly one .deb must appear; none or several leave deb empty, each test's first
        // assertion then fails, and cpack's output has already been printed to stderr.
        if (cpack.exitCode == 0 && debs.size() == 1)
            deb = QDir(out.path()).filePath(debs.first());
        else
            std::fprintf(stderr, "cpack failed:\n%s\n", qPrintable(cpack.out));
    }
};

TEST_F(DebianPackage, HoldsTheProgramItsFilesAndTheKioskSession) {
    ASSERT_FALSE(deb.isEmpty());
    const Finished list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(list.exitCode, 0) << list.out.toStdString();
    // Each path is matched as a substring of the dpkg-deb -c listing; the /usr/bin entry includes
    // its " -> ../lib/tavolen/tavolen" text, so it must be a link into the lib directory, not a
    // second copy.
    for (const char* path :
         {"./usr/lib/tavolen/tavolen", "./usr/bin/tavolen -> ../lib/tavolen/tavolen",
          "./usr/lib/tavolen/imp.bmp", "./usr/lib/tavolen/lockS.bmp", "./usr/lib/tavolen/bell.wav",
          "./usr/lib/tavolen/Bell2.Wav", "./usr/share/applications/tavolen.desktop",
          "./lib/systemd/system/tavolen-kiosk.service", "./etc/pam.d/tavolen-kiosk",
          "./usr/share/man/man1/tavolen.1.gz", "./usr/share/doc/tavolen/copyright",
          "./usr/share/doc/tavolen/changelog.gz", "./usr/lib/sysctl.d/90-tavolen-kiosk.conf",
          "./usr/lib/systemd/logind.conf.d/tavolen-kiosk.conf"})
        EXPECT_TRUE(list.out.contains(QString::fromLatin1(path))) << path;
    // The unit is shipped, not enabled: no link in a .wants directory.
    EXPECT_FALSE(list.out.contains(QStringLiteral(".wants/")));

    // One program: nothing of its own is loaded from beside it.
    EXPECT_FALSE(list.out.contains(QStringLiteral(".so"))) << list.out.toStdString();

    const Finished depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.exitCode, 0) << depends.out.toStdString();
    // The Depends field is split on ", "; entryOf compares only the first space-separated word of
    // each entry, so "libpq5 (>= …)" is found by "libpq5", and an absent package yields an empty
    // string.
    const QStringList entries = depends.out.trimmed().split(QStringLiteral(", "));
    const auto entryOf = [&](const char* package) {
        for (const QString& entry : entries)
            if (entry.section(QLatin1Char(' '), 0, 0) == QLatin1String(package)) return entry;
        return QString();
    };
    // What the program does not link, named by the package itself.
    for (const char* dependency : {"cage", "xwayland", "qt6-qpa-plugins", "fonts-nanum"})
        EXPECT_FALSE(entryOf(dependency).isEmpty())
            << dependency << ": " << depends.out.toStdString();
    // The libraries it links, found by dpkg-shlibdeps, which gives each its lowest version.
    for (const char* dependency :
         {"libqt6widgets6", "libqt6charts6", "libqt6network6", "libsqlite3-0", "libsodium23",
          "libpq5", "libxlsxwriter4", "libcurl4", "libasound2"})
        EXPECT_TRUE(entryOf(dependency).contains(QStringLiteral("(>= ")))
            << dependency << ": " << depends.out.toStdString();
}

// Debian's own checker: no error and no warning (the overrides shipped in the
// package carry their reasons).
TEST_F(DebianPackage, PassesLintian) {
    ASSERT_FALSE(deb.isEmpty());
    // A tag display limit of 0 shows every occurrence of a tag, so each offending line is reported
    // by the loop below as well as through the exit code.
    const Finished lintian = run(QStringLiteral("lintian"),
                                 {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                  QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out.toStdString();
    // Lines starting "E: " or "W: " are lintian's errors and warnings; each one fails on its own
    // with its text.
    for (const QString& line : lintian.out.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            << line.toStdString();
}

// The kiosk's unit as systemd reads it, and the drop-ins as a supplier undoes
// them: a link to /dev/null of the same name in /etc.
TEST_F(DebianPackage, KioskUnitAndDropInsAsSystemdReadsThem) {
    ASSERT_FALSE(deb.isEmpty());
    // A fresh root for each test, so systemd-analyze reads the package's files and not the host's.
    QTemporaryDir root;
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()}).exitCode,
              0);
    const QString unitPath =
        root.filePath(QStringLiteral("lib/systemd/system/tavolen-kiosk.service"));
    const Finished verify = run(QStringLiteral("systemd-analyze"),
                                {QStringLiteral("verify"), QStringLiteral("--man=no"), unitPath});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString();
    // verify must also print nothing: a warning that leaves the exit code at 0 still fails here.
    EXPECT_TRUE(verify.out.trimmed().isEmpty()) << verify.out.toStdString();

    QFile unitFile(unitPath);
    ASSERT_TRUE(unitFile.open(QIODevice::ReadOnly));
    const QString unit = QString::fromUtf8(unitFile.readAll());
    // The lockdown comes from the unit; the data directory the board is
    // given is the one the read-only system leaves writable.
    EXPECT_TRUE(unit.contains(QStringLiteral("TAVOLEN_LOCKDOWN=kiosk")));
    // The trailing newline pins the value to the end of its line, so a longer path such as
    // /var/lib/tavolen-old would not match; the same holds for the entries below that end in a
    // newline or a space.
    EXPECT_TRUE(unit.contains(QStringLiteral("--data-dir /var/lib/tavolen\n")));
    for (const char* line :
         {"NoNewPrivileges=yes", "ProtectSystem=strict", "ReadWritePaths=/var/lib/tavolen\n",
          "ProtectHome=yes", "PrivateTmp=yes", "RuntimeDirectory=tavolen-kiosk\n",
          "XDG_RUNTIME_DIR=/run/tavolen-kiosk "})
        EXPECT_TRUE(unit.contains(QString::fromLatin1(line))) << line;

    // configuration is the name cat-config takes, file the drop-in's name, etcDir the directory
    // under the root where a same-named file overrides it, and setting the line that must appear.
    struct DropIn {
        const char* configuration;  // as systemd-analyze cat-config names it
        const char* file;
        const char* etcDir;
        const char* setting;
    };
    const DropIn dropIns[] = {
        {"sysctl.d", "90-tavolen-kiosk.conf", "etc/sysctl.d", "kernel.sysrq = 0"},
        {"systemd/logind.conf", "tavolen-kiosk.conf", "etc/systemd/logind.conf.d", "NAutoVTs=0"},
        {"systemd/logind.conf", "tavolen-kiosk.conf", "etc/systemd/logind.conf.d", "ReserveVT=0"},
    };
    // Runs cat-config before and after placing a /dev/null link of the same name in etc; the
    // setting must be there before and gone after.
    for (const DropIn& d : dropIns) {
        const QStringList arguments{QStringLiteral("cat-config"),
                                    QStringLiteral("--root=") + root.path(),
                                    QString::fromLatin1(d.configuration)};
        // The leading newline requires the setting to begin a line, so a commented-out
        // "#kernel.sysrq = 0" would not count.
        const QString setting = QStringLiteral("\n") + QString::fromLatin1(d.setting);
        const Finished before = run(QStringLiteral("systemd-analyze"), arguments);
        EXPECT_TRUE(before.out.contains(setting)) << d.setting << "\n" << before.out.toStdString();
        const QString etc = root.filePath(QString::fromLatin1(d.etcDir));
        QDir().mkpath(etc);
        QFile::link(QStringLiteral("/dev/null"), QDir(etc).filePath(QString::fromLatin1(d.file)));
        const Finished after = run(QStringLiteral("systemd-analyze"), arguments);
        EXPECT_FALSE(after.out.contains(setting)) << d.setting << "\n" << after.out.toStdString();
        // The link is removed after each pass because both logind entries use the same file, and
        // the second one must see the setting again before masking it.
        QFile::remove(QDir(etc).filePath(QString::fromLatin1(d.file)));
    }
}

TEST_F(DebianPackage, TheUnpackedProgramStartsFromItsOwnRoot) {
    ASSERT_FALSE(deb.isEmpty());
    QTemporaryDir root;
    const Finished unpack =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.out.toStdString();

    OwnDisplay display;
    // start() returns an empty string on success and the reason otherwise.
    const QString failure = display.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QTemporaryDir data;
    // A controller line that opens, so the start-up has nothing to complain about.
    int master = -1, slave = -1;
    char line[128] = {};
    // openpty gives a real terminal; its slave name, written as ComPort, is a device the program
    // can open.
    ASSERT_EQ(openpty(&master, &slave, line, nullptr, nullptr), 0);
    QDir().mkpath(data.filePath(QStringLiteral("desk")));
    IniStore(data.filePath(QStringLiteral("desk/TavolenConfig.ini")))
        .writeString(QStringLiteral("Motel"), QStringLiteral("ComPort"), QString::fromLatin1(line));
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));
    // usr/bin/tavolen is the packaged link into usr/lib/tavolen, so the pictures and sounds must
    // be found beside the real program; --quit-after-first-frame makes the run end by itself
    // within the 60 s limit.
    const Finished board = run(root.filePath(QStringLiteral("usr/bin/tavolen")),
                               {QStringLiteral("--data-dir"), data.filePath(QStringLiteral("desk")),
                                QStringLiteral("--quit-after-first-frame")},
                               60000, env);
    // Both ends of the pseudo-terminal stay open for the whole run and are closed only after the
    // program exits.
    close(master);
    close(slave);
    EXPECT_EQ(board.exitCode, 0) << board.out.toStdString();
    // The database under DB shows the start-up used the data directory it was given.
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("desk/DB/motel.db"))));
    // The pictures came from the unpacked program's directory: no error box.
    EXPECT_FALSE(board.out.contains(QStringLiteral("그림 파일"))) << board.out.toStdString();
}

}  // namespace
