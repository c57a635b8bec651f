#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "money/RateStore.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/StoreHelpers.h"

namespace {

struct Ran {
    int exitCode = -1;
    QString out, err;
};

Ran tavolen(const QString& dataDir, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"), QStringList{"--data-dir", dataDir} + args);
    if (!p.waitForFinished(60000)) p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A desk with rooms 101, 102 and 201.
struct Motel {
    QTemporaryDir dir;
    Motel() {
        copyFreshDatabase(dir.path());
        IniStore ini(dir.filePath("TavolenConfig.ini"));
        ini.writeStrings({{"Name", "LName1", "101"},
                          {"Name", "LName2", "102"},
                          {"Name", "LName3", "201"},
                          {"Name", "LName4", "4"}});
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QList<RateRule> rules() {
        Database db(dir.path());
        db.open(Database::Installation::SetUp);
        return rateStore::rules(db.connection());
    }
};

const QByteArray kPlan =
    "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n"
    "*,대실,평일,20000,4,,5000,60\n"
    "\"101-102,201\",숙박,토,60000,,11:00,10000,60\n"
    "*,숙박,2027-12-24,90000,,11:00,,\n";

TEST(RatesCommand, ExportThenImportGivesTheSamePlan) {
    Motel m;
    writeBytes(m.path("plan.csv"), kPlan);
    Ran r = tavolen(m.dir.path(), {"rates", "import", m.path("plan.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<RateRule> imported = m.rules();
    ASSERT_EQ(imported.size(), 3);

    r = tavolen(m.dir.path(), {"rates", "export", m.path("out.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(m.path("out.csv")), kPlan);
    r = tavolen(m.dir.path(), {"rates", "import", m.path("out.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(m.rules(), imported);
}

TEST(RatesCommand, AFileWithABadLineChangesNothing) {
    Motel m;
    writeBytes(m.path("plan.csv"), kPlan);
    ASSERT_EQ(tavolen(m.dir.path(), {"rates", "import", m.path("plan.csv")}).exitCode, 0);
    const QList<RateRule> before = m.rules();
    writeBytes(m.path("bad.csv"),
               "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n"
               "*,대실,평일,20000,4,,,\n"
               "*,숙박,토,3만원,,11:00,,\n"
               "301,숙박,금,50000,,11:00,,\n");
    const Ran r = tavolen(m.dir.path(), {"rates", "import", m.path("bad.csv")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 3: price: '3만원' is not a price")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 4: rooms '301' name no room")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("the plan was not changed")));
    EXPECT_EQ(m.rules(), before);
}

TEST(HolidaysCommand, AddRemoveAndList) {
    Motel m;
    Ran r = tavolen(m.dir.path(), {"holidays", "list", "2027"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2027-02-07\t설날")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("2026-")));

    r = tavolen(m.dir.path(), {"holidays", "add", "2026-06-03", "지방선거"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = tavolen(m.dir.path(), {"holidays", "remove", "2027-12-27"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(tavolen(m.dir.path(), {"holidays", "remove", "2027-12-27"}).exitCode, 1);
    EXPECT_EQ(tavolen(m.dir.path(), {"holidays", "add", "2027-13-01", "x"}).exitCode, 2);

    Database db(m.dir.path());
    db.open(Database::Installation::SetUp);
    const HolidayCalendar calendar(rateStore::holidays(db.connection()));
    EXPECT_EQ(calendar.name(QDate(2026, 6, 3)), QStringLiteral("지방선거"));
    EXPECT_FALSE(calendar.isHoliday(QDate(2027, 12, 27)));
    EXPECT_TRUE(calendar.isHoliday(QDate(2027, 12, 25)));
}

}  // namespace
