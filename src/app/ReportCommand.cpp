/*
 * Writes a day or month settlement report from the desk's ledger to an .xlsx, .xls, .pdf or .csv
 * file without a display. runReportCommand checks the request with readRequest and switches Qt to
 * the offscreen platform. It then opens DB/motel.db through ReadOnlyDatabase and reads the
 * settlement hour and business name from TavolenConfig.ini. A day report fills a DailySettlement
 * from one business day's stays and payments, while a month report reads the month's sums and adds
 * a chart painter. writeReport then produces the file.
 */
#include "app/ReportCommand.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStringList>
#include <QUrl>
#include <cstdio>

#include "app/CommandLine.h"
#include "money/BusinessDay.h"
#include "settlement/Report.h"
#include "settlement/Settlement.h"
#include "settlement/ui/MonthChart.h"
#include "store/IniStore.h"

namespace {

// hour stays -1 when --hour is absent, which tells runReportCommand to use the configured
// settlement hour.
struct Request {
    QString dataDir;
    QString kind;
    QString period;
    int hour = -1;
    QString out;
};

// Every failure of this command uses exit code 2.
int fail(const QString& message) {
    std::fprintf(stderr, "tavolen report: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// The command line has been read (options checked); what is left are the
// report's own rules. Returns an error text or empty.
QString readRequest(const CommandLine& line, Request& r) {
    r.dataDir = line.value(QStringLiteral("data-dir"));
    r.kind = line.arguments.value(0);
    r.period = line.arguments.value(1);
    r.out = line.value(QStringLiteral("out"));
    if (line.has(QStringLiteral("hour"))) r.hour = line.value(QStringLiteral("hour")).toInt();
    if (r.kind != QStringLiteral("day") && r.kind != QStringLiteral("month"))
        return QStringLiteral("unknown report '%1' (day or month)").arg(r.kind);
    if (r.out.isEmpty()) return QStringLiteral("--out FILE is missing");
    // The suffix is lowered first, so "Report.PDF" is accepted as pdf. A name with no suffix is
    // refused.
    const QString suffix = QFileInfo(r.out).suffix().toLower();
    if (!QStringList{QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("pdf"),
                     QStringLiteral("csv")}
             .contains(suffix))
        return QStringLiteral("unknown file type '%1' (.xlsx, .xls, .pdf or .csv)").arg(r.out);
    return QString();
}

// The database opened for reading only: the command creates and changes
// nothing, so it works for a user who may only read the data directory, and
// a missing file or table is reported, never made.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        open(name, SQLITE_OPEN_READONLY);
        // A database in WAL mode needs its shared-memory file beside it; where
        // the directory cannot hold one and no write-ahead log is pending, the
        // file alone is the whole database.
        const int rc =
            sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        // Masking with 0xFF keeps only the primary result code, so an extended code still matches
        // the two primary codes tested below.
        const int primary = rc & 0xFF;
        if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) &&
            !QFileInfo::exists(path + QStringLiteral("-wal"))) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            open("file:" + QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded).mid(7) +
                     "?immutable=1",
                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        }
        // Checked on whichever connection was finally opened. A database without the ledger table
        // is refused rather than reported as empty.
        if (!hasTable("Cash.DB"))
            throw SettlementError(
                QStringLiteral("no table \"Cash.DB\" in %1 (the ledger is missing)").arg(path));
    }
    ~ReadOnlyDatabase() { sqlite3_close_v2(db_); }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
    sqlite3* connection() const { return db_; }

private:
    void open(const QByteArray& name, int flags) {
        // Any open failure throws through fail. The 5-second busy timeout lets reads wait out a
        // lock held by a writer instead of failing at once.
        if (sqlite3_open_v2(name.constData(), &db_, flags, nullptr) != SQLITE_OK) fail();
        sqlite3_busy_timeout(db_, 5000);
    }
    // Returns true only when sqlite_master lists a table of exactly this name. SQLITE_STATIC fits
    // because the only caller passes a string literal.
    bool hasTable(const char* table) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                               &st, nullptr) != SQLITE_OK)
            fail();
        sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        // SQLITE_DONE means there is no such table; any other code is an error and throws.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
        return rc == SQLITE_ROW;
    }
    // Falls back to "out of memory" when there is no handle, since sqlite3_errmsg needs one.
    [[noreturn]] void fail() {
        throw SettlementError(
            QStringLiteral("cannot read the database: %1")
                .arg(QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory")));
    }
    sqlite3* db_ = nullptr;
};

// Maps the font family the report layout names to the Nanum families, so the drawn PDF and chart
// find an installed font.
void substituteFonts() {
    QFont::insertSubstitutions(QStringLiteral("굴림체"), {QStringLiteral("NanumGothicCoding"),
                                                          QStringLiteral("NanumGothic")});
}

}  // namespace

int runReportCommand(const CommandLine& line, int& argc, char** argv) {
    Request request;
    const QString problem = readRequest(line, request);
    if (!problem.isEmpty()) {
        // The usage text is printed before the specific problem, so the last line on stderr is the
        // reason.
        std::fputs(usageText().toLocal8Bit().constData(), stderr);
        return fail(problem);
    }
    // No display is needed; the chart and the PDF are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    substituteFonts();
    const QString dataDir =
        request.dataDir.isEmpty() ? QApplication::applicationDirPath() : request.dataDir;
    if (!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("DB/motel.db"))))
        return fail(QStringLiteral("no database in %1 (DB/motel.db)").arg(dataDir));

    try {
        const ReadOnlyDatabase db(QDir(dataDir).filePath(QStringLiteral("DB/motel.db")));
        const IniStore ini(QDir(dataDir).filePath(QStringLiteral("TavolenConfig.ini")));
        // An --hour of 0 or more overrides the settlement hour kept in TavolenConfig.ini.
        const int hour = request.hour >= 0 ? request.hour : settlementSettings::hour(ini);
        const QString business =
            ini.readString(QStringLiteral("Motel"), QStringLiteral("CoName"), QString());
        SettlementReport report;
        if (request.kind == QStringLiteral("day")) {
            // The date and the hour together select the business day that is read below; a date
            // that does not parse ends with exit code 2.
            const QDate date = QDate::fromString(request.period, QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                return fail(QStringLiteral("bad date '%1' (YYYY-MM-DD)").arg(request.period));
            const BusinessDay business{date, hour};
            DailySettlement day;
            day.fill(ledger::readStays(db.connection(), business, StayOrder::ByRoom),
                     ledger::readPayments(db.connection(), business));
            report = SettlementReport::daily(
                date, day,
                settlementHeading(settlementSettings::businessName(ini), business.periodText(),
                                  hour));
        } else {
            // Appending "-01" makes a YYYY-MM period parse as the month's first day, so a month
            // outside 01 to 12 fails here.
            const QDate first = QDate::fromString(request.period + QStringLiteral("-01"),
                                                  QStringLiteral("yyyy-MM-dd"));
            if (!first.isValid())
                return fail(QStringLiteral("bad month '%1' (YYYY-MM)").arg(request.period));
            const BusinessMonth business{first.year(), first.month(), hour};
            const MonthSums sums = ledger::readMonth(db.connection(), business);
            report = SettlementReport::monthly(
                QStringLiteral("%1-%2").arg(first.year()).arg(first.month()), sums,
                settlementHeading(settlementSettings::businessName(ini), business.periodText(),
                                  hour));
        }
        ChartPainter chart;
        // Only a monthly report carries month data, so only it gets a chart. The lambda holds
        // report by reference and is used only inside writeReport.
        if (report.month)
            chart = [&](QPainter& p, const QRectF& r) { paintMonthChart(p, r, *report.month); };
        writeReport(report, request.out, chart);
        // The printed count is the number of rows in the report's grid.
        std::printf("%s: %zu lines\n", request.out.toLocal8Bit().constData(), report.grid.size());
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
    return 0;
}
