/*
 * Tests a journal that writes each step as one database transaction plus a replacement of the ini
 * file, and the start-up recovery that finishes a step a crash cut between the two. The fixture
 * hands the journal an ini store and a fresh database in a temporary directory; setValue and
 * addStatement queue work and flush writes it. recover compares the file on disk with digests in a
 * single-row step record and writes the recorded file only on a match. Further tests cover a
 * capped, locked or refusing database and a real full disk, where work stays pending until it can
 * be written.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "store/Database.h"
#include "store/IniStore.h"
#include "store/StepJournal.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

// kBefore is the file before a step, kOlder an earlier one, and kAfter what flushing the rStatus
// and Time values for r1 leaves.
const QByteArray kBefore = "[rStatus]\r\nr1=\xbf\xcf \xb7\xe1\r\n";  // 완 료 in CP949
const QByteArray kOlder = "[rStatus]\r\nr1=\r\n";
const QByteArray kAfter = "[rStatus]\r\nr1=\xb4\xeb \xbd\xc7\r\n[Time]\r\nr1=200604011735\r\n";

// Inserts one room.DB row for room 101 with the given action through the named parameters; the
// last field is the message flush reports if the table refuses the statement.
StepStatement historyRow(const QString& action) {
    return {QStringLiteral(R"(Insert into "room.DB" (roomNum,Action,Sdate,Stime,Comm) )"
                           R"(Values(:N1,:N2,'20060401','1735','1'))"),
            {QStringLiteral("101"), action},
            QStringLiteral("룸정보가 초기저장되지 않았습니다.")};
}

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

class StepJournalTest : public ::testing::Test {
protected:
    // The fresh database is copied in before opening, so every test starts from the same tables.
    void SetUp() override {
        copyFreshDatabase(dir.path());
        db.open();
        journal.setIni(&ini);
        journal.setDatabase(&db);
    }

    QString iniPath() const { return QDir(dir.path()).filePath(QStringLiteral("Tavolen.ini")); }
    QStringList actions() {
        QStringList out;
        for (const auto& row : rowsOf(db, QStringLiteral(R"(Select Action From "room.DB")")))
            out << row[0];
        return out;
    }
    // The record of a committed step, as the transaction leaves it: the files a power cut may
    // bring back, and the file the step belongs to.
    void record(const QByteArrayList& befores, const QByteArray& after) {
        // Each earlier file's SHA-256 is hex-encoded and joined by spaces, so one record can match
        // any of several files a power cut may leave.
        QStringList digests;
        for (const QByteArray& b : befores)
            digests << QString::fromLatin1(
                QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
        // The CHECK on id keeps one row and INSERT OR REPLACE overwrites it, so the table only
        // ever holds the latest step, with its file as a blob.
        execSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS tavolen_step (id INTEGER PRIMARY "
                                   "KEY CHECK (id = 1), seq INTEGER NOT NULL, before_digest TEXT "
                                   "NOT NULL, ini BLOB NOT NULL)"));
        execSql(db, QStringLiteral("INSERT OR REPLACE INTO tavolen_step VALUES (1, 7, '%1', X'%2')")
                        .arg(digests.join(u' '), hex(after)));
    }

    // The directory is declared first because the database and ini path are built from it.
    QTemporaryDir dir;
    Database db{dir.path()};
    IniStore ini{iniPath()};
    StepJournal journal;
};

// Every instant a crash can cut a step at, built by hand: what start-up finds and leaves.
TEST_F(StepJournalTest, RecoveryFinishesOnlyAStepWhoseFileWasNotReplaced) {
    const struct {
        const char* name;
        std::optional<QByteArrayList> recordedBefore;  // no record at all when empty
        std::optional<QByteArray> file;                // no file when empty
        bool temporaryLeft;
        StepJournal::Recovery expected;
        std::optional<QByteArray> fileAfter;
    } cases[] = {
        {"no step recorded yet", std::nullopt, kBefore, false, StepJournal::Recovery::Nothing,
         kBefore},
        {"committed, file not replaced", QByteArrayList{kBefore}, kBefore, false,
         StepJournal::Recovery::Finished, kAfter},
        {"committed, cut while writing the temporary file", QByteArrayList{kBefore}, kBefore, true,
         StepJournal::Recovery::Finished, kAfter},
        {"committed, first file never written", QByteArrayList{QByteArray()}, std::nullopt, false,
         StepJournal::Recovery::Finished, kAfter},
        {"committed and replaced", QByteArrayList{kBefore}, kAfter, false,
         StepJournal::Recovery::Nothing, kAfter},
        {"power cut brought back an earlier file whose directory was not flushed",
         QByteArrayList{kOlder, kBefore}, kOlder, false, StepJournal::Recovery::Finished, kAfter},
        {"file changed since by another hand", QByteArrayList{kBefore},
         QByteArray("[Motel]\r\nCoName=x\r\n"), false, StepJournal::Recovery::LeftAlone,
         QByteArray("[Motel]\r\nCoName=x\r\n")},
    };
    // Each case starts with no record, no ini file and no temporary file, then lays down only what
    // it names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execSql(db, QStringLiteral("DROP TABLE IF EXISTS tavolen_step"));
        QFile::remove(iniPath());
        QFile::remove(iniPath() + QStringLiteral(".tmp"));
        // The record always names kAfter as the step's file; an empty earlier content matches a
        // missing file, as the first-file-never-written case shows.
        if (c.recordedBefore) record(*c.recordedBefore, kAfter);
        if (c.file) writeBytes(iniPath(), *c.file);
        // A half-written temporary file must not stop the step from being finished.
        if (c.temporaryLeft) writeBytes(iniPath() + QStringLiteral(".tmp"), "[rSta");

        EXPECT_EQ(StepJournal::recover(ini, db), c.expected);
        EXPECT_EQ(readBytes(iniPath()), c.fileAfter.value_or(QByteArray()));
        // A second start finds nothing more to do.
        const auto again = StepJournal::recover(ini, db);
        // A second recovery must not redo the step, whether the first finished it or left it
        // alone.
        EXPECT_NE(again, StepJournal::Recovery::Finished);
    }
}

TEST_F(StepJournalTest, AStepIsOneTransactionAndOneFileThatRecoveryCanRedo) {
    writeBytes(iniPath(), kBefore);
    // Values and statements queue until flush; the two values make kAfter and the two statements
    // become room.DB rows in the order added.
    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("대 실"));
    journal.addStatement(historyRow(QStringLiteral("대실")));
    journal.setValue(QStringLiteral("Time"), QStringLiteral("r1"), QStringLiteral("200604011735"));
    journal.addStatement(historyRow(QStringLiteral("문열림")));
    const StepOutcome outcome = journal.flush();
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_FALSE(journal.hasPending());
    EXPECT_EQ(readBytes(iniPath()), kAfter);
    EXPECT_EQ(actions(), (QStringList{"대실", "문열림"}));

    // The crash between the commit and the replacement: the old file comes back...
    writeBytes(iniPath(), kBefore);
    // ...and start-up writes the file the committed rows belong to.
    EXPECT_EQ(StepJournal::recover(ini, db), StepJournal::Recovery::Finished);
    // The restored file's digest was in the record, so recovery rewrote kAfter.
    EXPECT_EQ(readBytes(iniPath()), kAfter);

    // A later step replaces the file without flushing the directory: a power cut may bring
    // back either earlier file, and both are finished from the record.
    journal.setValue(QStringLiteral("TimeEnd"), QStringLiteral("r1"), QStringLiteral("18:5"));
    journal.addStatement(historyRow(QStringLiteral("퇴실")));
    ASSERT_TRUE(journal.flush().written);
    const QByteArray latest = readBytes(iniPath());
    // Either earlier file is finished, so the later step's record must match both.
    for (const QByteArray& cameBack : {kBefore, kAfter}) {
        writeBytes(iniPath(), cameBack);
        EXPECT_EQ(StepJournal::recover(ini, db), StepJournal::Recovery::Finished);
        EXPECT_EQ(readBytes(iniPath()), latest);
    }
}

// A step of file values alone (a door closing, say) that takes the file back to what it was
// before the last step with rows: a restart keeps it, rather than finishing that older step.
TEST_F(StepJournalTest, AStepOfFileValuesAloneIsRecordedToo) {
    writeBytes(iniPath(), kBefore);
    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("대 실"));
    journal.addStatement(historyRow(QStringLiteral("대실")));
    ASSERT_TRUE(journal.flush().written);
    // Setting r1 back writes the same bytes as kBefore, which is also the first step's earlier
    // file.
    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("완 료"));
    ASSERT_TRUE(journal.flush().written);
    ASSERT_EQ(readBytes(iniPath()), kBefore);

    // Had this step left the record alone, the file would match the first step's digest and
    // recovery would write that step's file again.
    EXPECT_EQ(StepJournal::recover(ini, db), StepJournal::Recovery::Nothing);
    EXPECT_EQ(readBytes(iniPath()), kBefore);
    EXPECT_EQ(actions(), QStringList{"대실"});
}

TEST_F(StepJournalTest, DatabaseAtItsPageLimitKeepsTheStepUntilThereIsRoom) {
    writeBytes(iniPath(), kBefore);
    sqlite3* raw = db.connection();
    const auto pages = rowsOf(db, QStringLiteral("PRAGMA page_count"))[0][0];
    // Capping the database at its current page count makes any write needing a new page fail.
    execSql(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages));

    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("대 실"));
    // A 20,000-character action cannot fit without new pages.
    StepStatement big = historyRow(QString(20000, u'x'));
    journal.addStatement(big);
    StepOutcome outcome = journal.flush();
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.error.isEmpty());
    // The whole step failed rather than one statement being refused, so refused stays empty and
    // the step stays queued.
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_TRUE(journal.hasPending());
    // Neither store moved: the file still agrees with the tables.
    EXPECT_EQ(readBytes(iniPath()), kBefore);
    EXPECT_TRUE(actions().isEmpty());

    // More comes while the disk is full; it waits behind the first, in order.
    journal.setValue(QStringLiteral("Time"), QStringLiteral("r1"), QStringLiteral("200604011735"));
    journal.addStatement(historyRow(QStringLiteral("문열림")));
    EXPECT_FALSE(journal.flush().written);

    // With the cap lifted, flush writes both queued steps: the file matches kAfter and the rows
    // keep their order.
    sqlite3_exec(raw, "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr);
    outcome = journal.flush();
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_EQ(readBytes(iniPath()), kAfter);
    EXPECT_EQ(actions(), (QStringList{QString(20000, u'x'), "문열림"}));
}

TEST_F(StepJournalTest, AStatementTheTableRefusesIsReportedAndTheRestIsWritten) {
    // Without Cash.DB only the second statement fails; flush writes the first row and the file,
    // reports the second by its message and drops it.
    execSql(db, QStringLiteral(R"(Drop Table "Cash.DB")"));
    journal.addStatement(historyRow(QStringLiteral("대실")));
    journal.addStatement({QStringLiteral(R"(Insert Into "Cash.DB" (roomNum) Values(:N1))"),
                          {QStringLiteral("101")},
                          QStringLiteral("요금이 초기저장이 되지 않았습니다")});
    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("대 실"));
    const StepOutcome outcome = journal.flush();
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.refused, QStringList{QStringLiteral("요금이 초기저장이 되지 않았습니다")});
    EXPECT_EQ(actions(), QStringList{QStringLiteral("대실")});
    EXPECT_FALSE(journal.hasPending());  // not tried again and again
}

TEST_F(StepJournalTest, ALockedDatabaseIsTriedAgainWithoutWaitingLong) {
    Database other(dir.path());
    other.open();
    // BEGIN IMMEDIATE on a second connection holds the write lock, so the journal's transaction
    // cannot start.
    execSql(other, QStringLiteral("BEGIN IMMEDIATE"));
    journal.addStatement(historyRow(QStringLiteral("대실")));
    journal.setValue(QStringLiteral("rStatus"), QStringLiteral("r1"), QStringLiteral("대 실"));
    EXPECT_FALSE(journal.flush().written);
    // The file is written only after the transaction, so a failed transaction leaves no file.
    EXPECT_FALSE(QFile::exists(iniPath()));
    execSql(other, QStringLiteral("COMMIT"));
    EXPECT_TRUE(journal.flush().written);
    EXPECT_EQ(actions(), QStringList{QStringLiteral("대실")});
    EXPECT_EQ(ini.readString(QStringLiteral("rStatus"), QStringLiteral("r1"), {}),
              QStringLiteral("대 실"));
}

// A real full disk: a small tmpfs of our own, when this machine lets us mount one.
TEST_F(StepJournalTest, AFullDiskHealsOnceThereIsSpaceAgain) {
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // Mounting needs privileges the test may lack, so it skips instead of failing.
    if (::mount("tavolen-test", where.constData(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Detaching in a destructor removes the mount on every way out, including an ASSERT returning
    // early.
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    {
        // Objects in this block are destroyed at its end, before the unmount's destructor runs.
        copyFreshDatabase(mountPoint.path());
        Database small(mountPoint.path());
        small.open();
        IniStore smallIni(QDir(mountPoint.path()).filePath(QStringLiteral("Tavolen.ini")));
        StepJournal steps;
        steps.setIni(&smallIni);
        steps.setDatabase(&small);
        steps.setValue(QStringLiteral("Memo"), QStringLiteral("r1"), QString(3000, u'm'));
        steps.addStatement(historyRow(QStringLiteral("대실")));
        // A first step succeeds while there is space, so the record and file exist before the disk
        // fills.
        ASSERT_TRUE(steps.flush().written);

        // Fill the disk to its last byte.
        const QString fillerPath = QDir(mountPoint.path()).filePath(QStringLiteral("filler"));
        {
            QFile filler(fillerPath);
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray chunk(4096, 'f');
            // Writes 4,096-byte chunks until a write comes up short or the flush fails.
            while (filler.write(chunk) == chunk.size() && filler.flush()) {
            }
        }
        // Twenty steps, each a 2,000-character memo and a 3,000-character row, cannot fit on the
        // full disk.
        for (int i = 0; i < 20; ++i) {
            steps.setValue(QStringLiteral("Memo"), QStringLiteral("r%1").arg(i + 2),
                           QString(2000, u'n'));
            steps.addStatement(historyRow(QString(3000, u'h')));
        }
        const StepOutcome full = steps.flush();
        EXPECT_FALSE(full.written);
        EXPECT_TRUE(steps.hasPending());

        // With space freed the same pending work flushes: memo r21 comes from i = 19, and room.DB
        // holds 1 + 20 = 21 rows.
        QFile::remove(fillerPath);
        const StepOutcome healed = steps.flush();
        ASSERT_TRUE(healed.written) << healed.error.toStdString();
        EXPECT_TRUE(smallIni.readString(QStringLiteral("Memo"), QStringLiteral("r21"), {}) ==
                    QString(2000, u'n'));
        EXPECT_EQ(rowsOf(small, QStringLiteral(R"(Select count(*) From "room.DB")"))[0][0],
                  QStringLiteral("21"));
        // Nothing is left for recovery after the healed flush.
        EXPECT_EQ(StepJournal::recover(smallIni, small), StepJournal::Recovery::Nothing);
    }
}

}  // namespace
