/*
 * Runs the built tavolen binary's report command as a separate process against a fixture data
 * directory, and checks its output files, messages and exit codes. The fixture sets the settlement
 * hour to 03 and adds stays around the edges of 2006-04-01, so the day report takes some stays and
 * leaves others out. Later checks spoil the database in several ways. Each spoiled run must exit
 * with code 2, name the problem, write no output, and change no file in the data directory. One
 * check runs the command as a user who may only read the data directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>

#include "settlement/SettlementFixture.h"

namespace {

// The binary's path, built from a macro string with "/tavolen" appended.
const QString kTavolen = QStringLiteral(TAVOLEN_BIN_DIR "/tavolen");

struct CommandFixture : LedgerFixture {
    CommandFixture() {
        ini.writeString("CashTime", "start", "03");
        // 02:00 on April 1 comes before the 03:00 settlement hour, so this stay counts in March
        // 31's day.
        addStay("101", "200604010200", "200604010400", "대실",
                "11111");  // March 31's day from 03:00
        addStay("101", "200604010300", "200604010500", "대실", "30000");
        // The completion field carries trailing text, which the day report copies into its
        // completion column as it stands.
        addStay("102", "200604012200", "200604020900객실교체", "숙박", "50000");
        // 02:59 on April 2 still belongs to April 1's day; 104 at 03:00 starts April 2's day.
        addStay("103", "200604020259", "", "대실", "20000");
        addStay("104", "200604020300", "", "대실", "40000");  // the next day's
        // 2006 has no February 29, so this stay falls in no day and no month.
        addStay("105", "200602291000", "", "대실", "1");      // not a date: never shown
    }
    ProcessResult report(QStringList args) {
        // Every run points --data-dir at the fixture's directory, and the test's own arguments
        // follow "report".
        return runProcess(kTavolen, QStringList{"--data-dir", dir.path(), "report"} + args);
    }
    // Requires the UTF-8 byte-order mark, then splits the rest on CRLF, dropping empty lines.
    QStringList csv(const QString& path) {
        const QByteArray bytes = readBytes(path);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte-order mark";
        return QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    }
};

TEST(ReportCommand, DayFromTheStoredOrGivenHourWhateverTheTimeNow) {
    CommandFixture f;
    const QString out = f.dir.filePath("day.csv");
    // From 03:00, the day takes 101 (03:00), 102 and 103; 30000 + 50000 + 20000 gives the 100000
    // total.
    ProcessResult r = f.report({"day", "2006-04-01", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(f.csv(out),
              (QStringList{
                  "2006년04월01일 결산",
                  "2006-04-01 03:00 ~ 2006-04-02 03:00  (정산 기준 03시)",
                  "순번,룸번호,입실시간,완료시간,대실,숙박,현금,미수,합계",
                  "1,101호,2006년04월01일03시00분,2006년04월01일05시00분,30000,0,30000,0,30000",
                  "2,102호,2006년04월01일22시00분,2006년04월02일09시00분객실교체,0,50000,50000,0,"
                  "50000",
                  "3,103호,2006년04월02일02시59분,,20000,0,20000,0,20000",
                  "합계,,,,50000,50000,100000,0,100000",
                  "총합,교체금액:,50000,,,100000,,,",
              }));

    // With --hour 0, the day runs from midnight, taking 101 at 02:00, 101 at 03:00 and 102. That
    // gives three header lines, three stays and two total lines.
    r = f.report({"day", "2006-04-01", "--hour", "0", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(f.csv(out).size(), 3 + 3 + 2);
    EXPECT_EQ(f.csv(out)[1], QStringLiteral("2006-04-01 00:00 ~ 2006-04-02 00:00  (정산 기준 00시)"));
    EXPECT_TRUE(f.csv(out)[3].contains("101호,2006년04월01일02시00분"));
}

TEST(ReportCommand, MonthInEveryFormat) {
    CommandFixture f;
    f.ini.writeString("Motel", "CoName", "타볼렌모텔");
    for (const char* ext : {"csv", "xlsx", "xls", "pdf"}) {
        const QString out = f.dir.filePath(QStringLiteral("month.") + ext);
        const ProcessResult r = f.report({"month", "2006-04", "--out", out});
        ASSERT_EQ(r.exitCode, 0) << ext << r.err.toStdString();
        EXPECT_GT(QFileInfo(out).size(), 0) << ext;
    }
    const QStringList lines = f.csv(f.dir.filePath("month.csv"));
    // Title, heading, column titles, one line for each of April's 30 days, and the total.
    ASSERT_EQ(lines.size(), 1 + 1 + 1 + 30 + 1);
    EXPECT_EQ(lines[0], QStringLiteral("2006-4월 결산"));
    EXPECT_EQ(lines[1],
              QStringLiteral("타볼렌모텔  2006-04-01 03:00 ~ 2006-05-01 03:00  (정산 기준 03시)"));
    // Day 1's day use is 30000 + 20000 (103 at 02:59 on the 2nd) = 50000, plus 50000 overnight.
    EXPECT_EQ(lines[3],  // 03:00 on the 1st to 03:00 on the 2nd
              QStringLiteral("1일,50000,50000,100000,0,100000"));
    EXPECT_EQ(lines[4], QStringLiteral("2일,40000,0,40000,0,40000"));
    // April's day use is 50000 + 40000 = 90000; the 11111 stay belongs to March 31 and is left
    // out.
    EXPECT_EQ(lines[33], QStringLiteral("총합,90000,50000,140000,0,140000"));
    // The PDF is read back with poppler's pdftotext, which must be installed.
    const ProcessResult pdf =
        runProcess("pdftotext", {"-layout", f.dir.filePath("month.pdf"), "-"});
    EXPECT_TRUE(pdf.out.contains("2006-4월 결산"));
    EXPECT_TRUE(pdf.out.contains("140,000"));
}

TEST(ReportCommand, BadRequestsEndWithAMessageAndNonZeroExit) {
    CommandFixture f;
    const QString out = f.dir.filePath("x.csv");
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"day", "2006-02-30", "--out", out}, "bad date"},
        {{"month", "2006-13", "--out", out}, "bad month"},
        {{"day", "2006-04-01", "--out", f.dir.filePath("x.ods")}, "unknown file type"},
        {{"day", "2006-04-01", "--out", f.dir.filePath("no/dir/x.csv")}, "no/dir/x.csv"},
        {{"day", "2006-04-01", "--hour", "24", "--out", out}, "bad hour"},
        {{"week", "2006-04-01", "--out", out}, "unknown report"},
        {{"day", "2006-04-01"}, "--out"},
    };
    // Each bad request must exit non-zero, with the expected fragment on standard error.
    for (const auto& c : cases) {
        const ProcessResult r = f.report(c.args);
        EXPECT_NE(r.exitCode, 0) << c.says;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the refused runs created the output file.
    EXPECT_FALSE(QFileInfo::exists(out));

    // One amount that is not a number fails the whole report, and the message quotes the text.
    f.addStay("106", "200604011000", "", "대실", "3만");
    const ProcessResult damaged = f.report({"day", "2006-04-01", "--out", out});
    EXPECT_NE(damaged.exitCode, 0);
    EXPECT_TRUE(damaged.err.contains("3만")) << damaged.err.toStdString();

    QTemporaryDir empty;
    // A data directory with no DB folder at all is reported as having no database.
    const ProcessResult noDb = runProcess(
        kTavolen, {"--data-dir", empty.path(), "report", "day", "2006-04-01", "--out", out});
    EXPECT_NE(noDb.exitCode, 0);
    EXPECT_TRUE(noDb.err.contains("no database"));
}

// Every file under a directory with its bytes; of SQLite's shared memory,
// where readers leave their marks, only the name.
std::map<QString, QByteArray> filesUnder(const QString& dir) {
    // Keys are paths relative to dir, so two snapshots of the same tree can be compared.
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] =
            path.endsWith(QStringLiteral("-shm")) ? QByteArray() : readBytes(path);
    }
    return files;
}

// The database file replaced by these bytes, without the desk's log beside it.
void replaceDatabase(CommandFixture& f, const QByteArray& bytes) {
    // Removes the log and shared-memory files too, so only the written bytes remain. Empty bytes
    // leave an empty file.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(f.dir.filePath(QStringLiteral("DB/motel.db") + suffix));
    writeBytes(f.dir.filePath("DB/motel.db"), bytes);
}

// Runs the command as a user who may only read `dataDir`: as nobody when
// the tests run as root (who may write anywhere), else with the write
// permission taken away.
ProcessResult reportAsReader(const QString& dataDir, const QStringList& args) {
    const QStringList command = QStringList{"--data-dir", dataDir, "report"} + args;
    // As root, 0755 lets uid 65534 read but not write. As another user, 0555 removes even the
    // owner's write bit. Files get 0644 so either reader can open them.
    for (const QString& d : {dataDir, dataDir + QStringLiteral("/DB")})
        ::chmod(QFile::encodeName(d).constData(), geteuid() == 0 ? 0755 : 0555);
    QDirIterator it(dataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) ::chmod(QFile::encodeName(it.next()).constData(), 0644);
    // setpriv drops to uid and gid 65534 with no supplementary groups before starting the binary.
    ProcessResult r = geteuid() == 0
                          ? runProcess("setpriv", QStringList{"--reuid=65534", "--regid=65534",
                                                              "--clear-groups", kTavolen} +
                                                      command)
                          : runProcess(kTavolen, command);
    // Restores write permission so the temporary directories can be removed afterwards.
    for (const QString& d : {dataDir, dataDir + QStringLiteral("/DB")})
        ::chmod(QFile::encodeName(d).constData(), 0700);
    return r;
}

TEST(ReportCommand, ReadsADataDirectoryItMayNotWriteAndChangesNothing) {
    CommandFixture f;
    QTemporaryDir outDir;
    ::chmod(QFile::encodeName(outDir.path()).constData(), 0777);
    const QString out = outDir.filePath("day.csv");

    // A closed database in WAL mode: no log and no shared memory beside it.
    QTemporaryDir closed;
    QDir().mkpath(closed.filePath("DB"));
    // Copies the database, then opens it once to switch to WAL mode and closes it. The assertion
    // below confirms that no shared-memory file stayed behind.
    f.db.backupTo(closed.filePath("DB/motel.db"));
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(closed.filePath("DB/motel.db")).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_FALSE(QFileInfo::exists(closed.filePath("DB/motel.db-shm")));

    // Each case: the data directory, and what it is.
    const struct {
        QString dataDir;
        const char* what;
    } cases[] = {{f.dir.path(), "the desk has the database open"},
                 {closed.path(), "a closed database"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = filesUnder(c.dataDir);
        const ProcessResult r = reportAsReader(c.dataDir, {"day", "2006-04-01", "--out", out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The same eight lines as the day report in the first test.
        EXPECT_EQ(f.csv(out).size(), 8);
        // The data directory is unchanged file by file, apart from shared-memory contents.
        EXPECT_EQ(filesUnder(c.dataDir), before);
        QFile::remove(out);
    }
}

TEST(ReportCommand, AMissingFileOrTableOrADamagedRowEndsWithExitCodeTwo) {
    // Each case: how the data directory is spoiled, what the message says.
    const struct {
        std::function<void(CommandFixture&)> spoil;
        const char* says;
    } cases[] = {
        {[](CommandFixture& f) {
             // Removes the database together with its log and shared-memory files.
             for (const char* suffix : {"", "-wal", "-shm"})
                 QFile::remove(f.dir.filePath(QStringLiteral("DB/motel.db") + suffix));
         },
         "no database"},
        {[](CommandFixture& f) { QDir(f.dir.filePath("DB")).removeRecursively(); }, "no database"},
        {[](CommandFixture& f) { execSql(f.db, R"(DROP TABLE "Cash.DB")"); }, "Cash.DB"},
        {[](CommandFixture& f) { replaceDatabase(f, QByteArray()); }, "Cash.DB"},
        {[](CommandFixture& f) { replaceDatabase(f, QByteArray(4096, 'x')); }, "not a database"},
        {[](CommandFixture& f) {
             // A row whose cash is NULL must be reported by its room number.
             execSql(f.db, R"(INSERT INTO "Cash.DB" (roomNum, IDateTime, Action, Cash)
                              VALUES ('107', '200604011000', '대실', NULL))");
         },
         "107호"},
        {[](CommandFixture& f) { f.addStay("108", "200604011000", "", "대실", "3만"); }, "3만"},
        {[](CommandFixture& f) {
             // A cash value at the largest 64-bit integer also fails the report, and the message
             // names room 109.
             f.addStay("109", "200604011000", "", "대실", "9223372036854775807");
         },
         "109호"},
    };
    // Each spoiled directory is tried with both a day and a month report, on a fresh fixture each
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        for (const char* kind : {"day", "month"}) {
            CommandFixture f;
            c.spoil(f);
            const auto before = filesUnder(f.dir.path());
            // The output goes to the system temporary folder, outside the data directory, and must
            // never appear.
            const QString out = QDir::temp().filePath("tavolen-never-written.csv");
            const ProcessResult r = f.report(
                {kind, kind == QByteArray("day") ? "2006-04-01" : "2006-04", "--out", out});
            // Damaged data must give exit code 2 specifically, not just any failure.
            EXPECT_EQ(r.exitCode, 2) << kind;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_EQ(filesUnder(f.dir.path()), before) << kind << ": nothing created or changed";
        }
    }
}

}  // namespace
