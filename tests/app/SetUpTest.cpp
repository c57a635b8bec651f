/*
 * Runs the real tavolen program as a child process against throwaway installations to check the
 * set-up marks, the passwd command and the web-user command. Each Installation owns a temporary
 * directory holding a data directory and a config home. start hands the child the config home
 * through XDG_CONFIG_HOME and the data directory through --data-dir, so the program and the test
 * read the same INI file, alias registry and database. runBoard starts the board briefly so it
 * makes or marks its files, and signsIn then opens the database in the test process to see which
 * passwords it accepts. Each test depends on its order of steps: a first start, then files lost,
 * then another start and terminal commands.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>

#include "audit/AuditTrail.h"
#include "auth/WebAccounts.h"
#include "store/AliasRegistry.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/Installation.h"
#include "support/StoreHelpers.h"

namespace {

// One installation: a data directory and the configuration home of its PC
// user, with the real program started on them (offscreen, for a moment).
struct Installation {
    // Declared before data and config because members initialise in declaration order, and both
    // paths are taken from this directory.
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QString config = dir.filePath("config");

    // Only the data directory is made here; the config home is not created by this constructor.
    Installation() {
        QDir().mkpath(data);
        // No controller here; nothing may open a serial port of the machine.
        ini().writeString("Motel", "ComPort", dir.filePath("no-such-tty"));
    }

    IniStore ini() const { return IniStore(QDir(data).filePath("TavolenConfig.ini")); }
    // The registry sits under the config home that start passes as XDG_CONFIG_HOME, so the test
    // reads the same file the program writes.
    AliasRegistry registry() const {
        return AliasRegistry(QDir(config).filePath("tavolen/aliases.ini"));
    }
    QString dbFile() const { return QDir(data).filePath("DB/motel.db"); }

    // The caller owns the returned process; runBoard and command wrap it in a unique_ptr. The data
    // directory is always appended after the given arguments, and TAVOLEN_BIN_DIR is a macro
    // pasted in front of the literal.
    QProcess* start(const QStringList& args) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        // The offscreen platform lets the board's window run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
                 args + QStringList{"--data-dir", data});
        return p;
    }
    void runBoard() {
        // ASSERT_* in a void helper only returns from runBoard, which is why every caller wraps it
        // in ASSERT_NO_FATAL_FAILURE to stop the test too.
        std::unique_ptr<QProcess> p(start({"--windowed", "--quit-after", "1500"}));
        ASSERT_TRUE(p->waitForFinished(60000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // A command of the program with `typed` on its standard input.
    int command(const QStringList& args, const QByteArray& typed, QString* err = nullptr,
                QString* out = nullptr) {
        // Everything typed is written up front and the write channel closed, so a prompt that
        // wants more lines than were given sees end of input; the "only once" and empty cases rely
        // on this.
        std::unique_ptr<QProcess> p(start(args));
        p->write(typed);
        p->closeWriteChannel();
        // -1 on a timeout is outside the exit codes the tests expect, 0 and 2.
        if (!p->waitForFinished(60000)) return -1;
        if (err) *err = QString::fromLocal8Bit(p->readAllStandardError());
        if (out) *out = QString::fromLocal8Bit(p->readAllStandardOutput());
        return p->exitCode();
    }
    int passwd(const QString& grade, const QByteArray& typed, QString* err = nullptr) {
        return command({"passwd", grade}, typed, err);
    }
    // The WAL and shared-memory files go too, so nothing of the old database is left beside the
    // main file.
    void removeDatabase() {
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbFile() + suffix);
    }
    // A missing log gives an empty list, and empty lines are dropped, so filter(...).size() counts
    // real lines across every run of the installation.
    QStringList log() const {
        QFile f(QDir(data).filePath("tavolen.log"));
        return f.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    bool setUp() const { return installation::isSetUp(ini(), registry(), data); }
};

// Whether anybody can sign in with `password` for `grade`: false for a wrong
// one, nullopt when the database says nobody can.
std::optional<bool> signsIn(const QString& data, int grade, const QString& password) {
    Database db(data);
    db.open(Database::Installation::SetUp);
    // A DatabaseError from checkPassword is read as "nobody can sign in" (nullopt); a plain false
    // means the grade has a password and this was not it.
    try {
        return db.checkPassword(grade, password);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

// Each case starts a fresh installation, runs it once, loses something more, then the database,
// and checks the program rebuilds tables without giving any grade its default password, logs that
// once, and lets passwd restore the grades one at a time.
TEST(SetUp, ADatabaseLostAfterTheFirstStartGetsNoDefaultPasswords) {
    const struct Case {
        const char* name;
        // What else went missing or was never there, before the database went.
        std::function<void(Installation&)> alsoLost;
    } cases[] = {
        {"both marks kept", [](Installation&) {}},
        {"the INI file lost its mark",
         [](Installation& i) {
             IniStore ini = i.ini();
             QByteArray file = ini.bytes();
             // Renaming the section header drops the [Setup] mark and its Date while every other
             // byte of the file stays.
             file.replace("[Setup]", "[Gone]");
             ini.replace(file);
         }},
        {"the registry lost", [](Installation& i) { QFile::remove(i.registry().path()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation i;
        // A new installation has neither mark; after the first run the INI file has a Setup Date
        // and the registry records the data directory.
        ASSERT_FALSE(i.setUp());
        ASSERT_NO_FATAL_FAILURE(i.runBoard());
        EXPECT_TRUE(i.setUp());
        EXPECT_FALSE(i.ini().readString("Setup", "Date", "").isEmpty());
        EXPECT_TRUE(i.registry().isSetUp(i.data));
        // The defaults are the grade's digit four times: grade 3 takes "3333", and the loop below
        // tries 1111, 2222 and 3333.
        EXPECT_EQ(signsIn(i.data, 3, "3333"), true) << "the first start has the defaults";

        // The other loss happens first, so the database goes missing from an installation already
        // short of that mark.
        c.alsoLost(i);
        i.removeDatabase();
        ASSERT_NO_FATAL_FAILURE(i.runBoard());
        ASSERT_TRUE(QFile::exists(i.dbFile())) << "the tables are made again";
        for (int grade = 1; grade <= 3; ++grade)
            EXPECT_EQ(signsIn(i.data, grade, QString(4, QChar(u'0' + grade))), std::nullopt)
                << "grade " << grade;
        // The log holds every run's lines; only the run after the loss may add this one, so the
        // total must be exactly one.
        EXPECT_TRUE(i.log().filter("아무도 인증할 수 없습니다").size() == 1)
            << i.log().join('\n').toStdString();

        // The supplier restores the grades from a terminal.
        QString err;
        // The same password typed twice, with non-ASCII characters, sets grade 3 and exits 0.
        EXPECT_EQ(i.passwd("3", "공급자9\n공급자9\n", &err), 0) << err.toStdString();
        EXPECT_EQ(signsIn(i.data, 3, "공급자9"), true);
        // Now false rather than nullopt: grade 3 has a password, and the old default is not it.
        EXPECT_EQ(signsIn(i.data, 3, "3333"), false);
        EXPECT_EQ(signsIn(i.data, 1, "1111"), std::nullopt) << "the other grades wait for theirs";
        EXPECT_EQ(i.passwd("1", "5151\n5151\n"), 0);
        EXPECT_EQ(signsIn(i.data, 1, "5151"), true);
    }
}

// A database opened in the default mode gets tables and passwords, and the registry points at the
// data directory, yet neither mark is written; the first run must mark it, so a database lost
// afterwards gets no defaults.
TEST(SetUp, AnInstallationFromBeforeTheMarksCountsAsSetUp) {
    Installation i;
    {
        Database db(i.data);
        db.open();  // as earlier versions left it: tables and passwords
    }
    // The registry's directory is made by hand because the program has not run yet.
    QDir().mkpath(QDir(i.config).filePath("tavolen"));
    i.registry().ensureMotelLocation(i.data);
    ASSERT_FALSE(i.setUp());
    ASSERT_NO_FATAL_FAILURE(i.runBoard());
    EXPECT_TRUE(i.setUp());
    EXPECT_TRUE(i.registry().isSetUp(i.data));
    i.removeDatabase();
    ASSERT_NO_FATAL_FAILURE(i.runBoard());
    EXPECT_EQ(signsIn(i.data, 3, "3333"), std::nullopt);
}

// Each refused input must exit 2, name its reason on standard error, and leave grade 3's default
// sign-in working.
TEST(SetUp, PasswdRefusesWhatItCannotTakeAndChangesNothing) {
    Installation i;
    ASSERT_NO_FATAL_FAILURE(i.runBoard());
    const struct Case {
        const char* grade;
        QByteArray typed;
        const char* err;
    } cases[] = {
        {"3", "abcd\nabce\n", "the two passwords differ"},
        {"3", "\n\n", "an empty password is not taken"},
        {"3", "only once\n", "no password given"},
        {"supplier", "", "no password given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        QString err;
        // The "supplier" case sends no input at all and expects the same "no password given" as a
        // single typed line.
        EXPECT_EQ(i.passwd(c.grade, c.typed, &err), 2);
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        EXPECT_EQ(signsIn(i.data, 3, "3333"), true);
    }
    // A directory without a desk's data gets nothing made in it.
    QTemporaryDir empty;
    // Started without the Installation helper: no XDG_CONFIG_HOME change and no INI file, so the
    // directory holds nothing of a desk.
    QProcess p;
    p.start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
            {"passwd", "3", "--data-dir", empty.path()});
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    // The refused command left no database, log or INI file behind.
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

// The live view's accounts are kept from a terminal; without one the view
// does not start, and the board says why on its message line and in the log.
TEST(SetUp, WebAccountsAreKeptFromATerminalAndTheViewNeedsOne) {
    Installation i;
    // Listening on loopback without a port picks a free one; closing it leaves that port for the
    // program's web view.
    QTcpServer probe;  // a port free right now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    QString err;
    // Before the desk's first start there is no database, so adding an account is refused with
    // exit 2.
    EXPECT_EQ(i.command({"web-user", "add", "owner"}, "owner-pass-1\nowner-pass-1\n", &err), 2);
    EXPECT_TRUE(err.contains("start the desk once")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(i.dbFile())) << "the desk's first start makes the database";

    IniStore ini = i.ini();
    ini.writeInteger("Web", "Enabled", 1);
    ini.writeInteger("Web", "Port", port);
    ASSERT_NO_FATAL_FAILURE(i.runBoard());
    // With no web accounts the view does not start: one explanatory log line, and no line saying
    // it started.
    EXPECT_EQ(i.log().filter("웹 계정이 없어").size(), 1) << i.log().join('\n').toStdString();
    EXPECT_TRUE(i.log().filter("에서 시작").isEmpty());

    // The cases share one database and run in order: "OWNER" is refused only because "owner" was
    // added first, and the last three succeed only after it, so four changes succeed in all (add
    // owner, add clerk, change owner's password, remove clerk).
    const struct Case {
        QStringList args;
        QByteArray typed;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"web-user", "add", "owner"}, "owner-pass-1\nowner-pass-1\n", 0, ""},
        {{"web-user", "add", "clerk", "--downloads"}, "short\nshort\n", 2, "at least 10"},
        {{"web-user", "add", "clerk"}, "clerk-pass-1\nclerk-pass-2\n", 2, "differ"},
        {{"web-user", "add", "clerk"}, "clerk-pass-1\n", 2, "no password given"},
        {{"web-user", "add", "OWNER"}, "other-pass-1\nother-pass-1\n", 2, "exists"},
        {{"web-user", "add", "a b"}, "", 2, "letters, digits"},
        {{"web-user", "passwd", "owner", "--downloads"}, "", 2, "--downloads goes with add"},
        {{"web-user", "passwd", "nobody"}, "nobody-pass-1\nnobody-pass-1\n", 2, "no account"},
        {{"web-user", "remove"}, "", 2, "takes the account's name"},
        {{"web-user", "rename", "owner"}, "", 2, "unknown request"},
        {{"web-user", "add", "clerk", "--downloads"}, "clerk-pass-1\nclerk-pass-1\n", 0, ""},
        {{"web-user", "passwd", "owner"}, "owner-pass-2\nowner-pass-2\n", 0, ""},
        {{"web-user", "remove", "clerk"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(i.command(c.args, c.typed, &err), c.exitCode) << err.toStdString();
        // Successful cases carry an empty message, which every string contains, so for them only
        // the exit code is checked.
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.err))) << err.toStdString();
    }
    QString out;
    EXPECT_EQ(i.command({"web-user", "list"}, "", nullptr, &out), 0);
    // owner was added without --downloads and lists as read-only; a single line remains because
    // clerk was removed.
    EXPECT_TRUE(out.startsWith("owner\tread-only\t")) << out.toStdString();
    EXPECT_EQ(out.count('\n'), 1) << out.toStdString();
    {
        Database db(i.data);
        db.open(Database::Installation::SetUp);
        EXPECT_TRUE(WebAccounts(db.connection()).verify("owner", "owner-pass-2"));
        // Every change the accounts took is in the trail, each once; the refused ones are not.
        QStringList trail;
        // Rows come newest first, up to 50; prepending turns them oldest first, so index 0 is the
        // first change made.
        for (const audit::Row& row : audit::newest(db.connection(), 50))
            if (row.action.startsWith(QStringLiteral("web_account")))
                trail.prepend(row.action + ' ' + row.detail);
        // Four rows for the four successful changes; the ten refused commands left none. Index 1,
        // clerk's addition, is counted but not inspected.
        ASSERT_EQ(trail.size(), 4) << trail.join('\n').toStdString();
        EXPECT_TRUE(trail.value(0).startsWith("web_account_added") &&
                    trail.value(0).contains("owner"));
        EXPECT_TRUE(trail.value(2).startsWith("web_account_password_changed") &&
                    trail.value(2).contains("owner"))
            << trail.join('\n').toStdString();
        EXPECT_TRUE(trail.value(3).startsWith("web_account_removed") &&
                    trail.value(3).contains("clerk"));
    }

    // A second run with an account: the view starts, and the no-account line is still counted once
    // because this run adds none.
    ASSERT_NO_FATAL_FAILURE(i.runBoard());
    EXPECT_EQ(i.log().filter("웹 계정이 없어").size(), 1) << "not again";
    EXPECT_EQ(i.log().filter(QStringLiteral("포트 %1 에서 시작").arg(port)).size(), 1)
        << i.log().join('\n').toStdString();
    EXPECT_EQ(i.log().filter("127.0.0.1 포트").size(), 1) << "on loopback until Listen is set";
}

}  // namespace
