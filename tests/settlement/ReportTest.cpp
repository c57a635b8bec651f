/*
 * Checks SettlementReport's lines for a daily and a monthly report, and writeReport's output as
 * csv, xls, xlsx and pdf. Spreadsheets are read back through Python with xlrd and openpyxl, and
 * PDFs through pdftotext and pdfinfo. This confirms that each format holds the same texts,
 * numbers, number formats, heading and page numbers. csvField's escaping is checked cell by cell.
 * File-size limits make writes fail, to check that a failed export throws ReportError and leaves
 * the old file as it was.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <csignal>

#include "settlement/Report.h"
#include "settlement/SettlementFixture.h"

namespace {

// The action text of day-use stays.
const QString kDayUse = QStringLiteral("대실");
// Debian's own interpreter, which has the packaged readers (xlrd, openpyxl).
const QString kPython = QStringLiteral("/usr/bin/python3");

// Four stays on 2006-04-02: a plain day use, one whose completion text marks it cancelled, an
// overnight stay with no completion time, and a day use with a room change marked.
SettlementReport threeStays() {
    DailySettlement day;
    day.fill({{1, "101", "200604021000", "200604021200", kDayUse, 30000},
              {2, "102", "200604021100", "200604021130대실취소", kDayUse, 1234567},
              {3, "103", "200604022200", "", QStringLiteral("숙박"), 50000},
              {4, "104", "200604021300", "200604021400객실교체", kDayUse, 70000}});
    return SettlementReport::daily(QDate(2006, 4, 2), day);
}

SettlementReport april() {
    // Thirty zeroed day-use and overnight sums, one per day of April. dayUse[0] is the 1st and
    // overnight[29] is the 30th.
    MonthSums sums{2006, 4, std::vector<qint64>(30, 0), std::vector<qint64>(30, 0), {}, {}};
    sums.dayUse[0] = 1234567;
    sums.overnight[29] = 50000;
    return SettlementReport::monthly(QStringLiteral("2006-4"), sums);
}

TEST(Report, LinesOfADailyAndAMonthlyReport) {
    const SettlementReport d = threeStays();
    EXPECT_EQ(d.title, QStringLiteral("2006년04월02일 결산"));
    const auto lines = d.lines();
    // Seven lines: the column titles, four stays, 합계 and 총합; the title is kept apart.
    ASSERT_EQ(lines.size(), 7u);
    // Stays given without payments read as paid in 현금, as the ledger did before them.
    EXPECT_EQ(lines[0], (QStringList{"순번", "룸번호", "입실시간", "완료시간", "대실", "숙박",
                                     "현금", "미수", "합계"}));
    EXPECT_EQ(lines[1], (QStringList{"1", "101호", "2006년04월02일10시00분",
                                     "2006년04월02일12시00분", "30,000", "0", "30,000", "0",
                                     "30,000"}));
    EXPECT_EQ(lines[2][4], QStringLiteral("1,234,567"));
    // The 합계 day use adds every day-use stay, cancelled and changed included: 30,000 + 1,234,567 +
    // 70,000 = 1,334,567. Adding 50,000 overnight gives 1,384,567.
    EXPECT_EQ(lines[5], (QStringList{"합계", "", "", "", "1,334,567", "50,000", "1,384,567", "0",
                                     "1,384,567"}));
    // 총합 puts the changed 70,000 and the cancelled 1,234,567 beside their labels, then the overall
    // 1,384,567.
    EXPECT_EQ(lines[6], (QStringList{"총합", "교체금액:", "70,000", "취소금액:", "1,234,567",
                                     "1,384,567", "", "", ""}));

    const SettlementReport m = april();
    EXPECT_EQ(m.title, QStringLiteral("2006-4월 결산"));
    const auto monthLines = m.lines();
    // The column titles, 30 days and 총합.
    ASSERT_EQ(monthLines.size(), 32u);
    EXPECT_EQ(monthLines[1], (QStringList{"1일", "1,234,567", "0", "1,234,567", "0", "1,234,567"}));
    EXPECT_EQ(monthLines[31],
              (QStringList{"총합", "1,234,567", "50,000", "1,284,567", "0", "1,284,567"}));
    EXPECT_EQ(m.lines(), monthLines) << "every production starts from the first line";
}

// Each sheet row as a JSON array of its values (numbers as numbers, empty cells as "").
std::vector<QJsonArray> readSheet(const QString& path) {
    // The reader is chosen by extension, openpyxl for xlsx and xlrd otherwise. Each row is printed
    // as one JSON line.
    const QString script =
        path.endsWith(".xlsx")
            ? QStringLiteral(
                  "import json,sys,openpyxl\n"
                  "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                  "for row in ws.iter_rows(values_only=True):\n"
                  "  print(json.dumps([('' if v is None else v) for v in row]))\n")
            : QStringLiteral(
                  "import json,sys,xlrd\n"
                  "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                  "for r in range(s.nrows):\n"
                  "  print(json.dumps(s.row_values(r)))\n");
    const ProcessResult r = runProcess(kPython, {"-c", script, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<QJsonArray> rows;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
        rows.push_back(QJsonDocument::fromJson(line.toUtf8()).array());
    return rows;
}

QString cell(const QJsonArray& row, int c) {
    if (c >= row.size()) return QString();
    const QJsonValue v = row[c];
    // Numbers come back as doubles; going through qint64 makes 30000.0 compare as "30000".
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
}

TEST(Report, SpreadsheetsHoldTheSameTextsAndNumbers) {
    QTemporaryDir dir;
    for (const SettlementReport& report : {threeStays(), april()}) {
        for (const char* ext : {"xls", "xlsx"}) {
            const QString path = dir.filePath(QStringLiteral("report.") + ext);
            writeReport(report, path);
            const auto rows = readSheet(path);
            // One more row than the grid, for the title in row 0.
            ASSERT_EQ(rows.size(), report.grid.size() + 1) << ext;
            EXPECT_EQ(cell(rows[0], 0), report.title);
            for (size_t r = 0; r < report.grid.size(); ++r) {
                for (int c = 0; c < report.columns(); ++c) {
                    EXPECT_EQ(cell(rows[r + 1], c), report.grid[r][c])
                        << ext << " row " << r << " col " << c;
                    // A cell must be a number exactly when its text starts with a digit and it is
                    // an amount cell, or the serial-number column of a daily report.
                    const bool number = !report.grid[r][c].isEmpty() &&
                                        report.grid[r][c].at(0).isDigit() &&
                                        (report.isAmountCell(r, c) ||
                                         (c == 0 && report.kind == SettlementKind::Daily));
                    EXPECT_EQ(rows[r + 1][c].isDouble(), number)
                        << ext << " row " << r << " col " << c;
                }
            }
        }
    }
}

TEST(Report, AmountsCarryTheThousandsFormatAndTheirWordsBeside) {
    QTemporaryDir dir;
    // Sheet rows: title, column titles, four stays, 합계, 총합.
    const struct {
        // Sheet row numbers: 0 title, 1 column titles, 2–5 the stays, 6 합계, 7 총합.
        int row, column;
        const char* format;
    } cells[] = {
        {2, 0, "General"},  // 순번
        {2, 4, "#,##0"},
        {7, 2, "#,##0"},  // 교체금액
        {7, 4, "#,##0"},  // 취소금액
    };
    const QString xls = dir.filePath("report.xls"), xlsx = dir.filePath("report.xlsx");
    writeReport(threeStays(), xls);
    writeReport(threeStays(), xlsx);
    for (const auto& c : cells) {
        SCOPED_TRACE(c.format);
        const QString row = QString::number(c.row), column = QString::number(c.column);
        // xlrd with formatting_info looks up the cell's XF record and prints its format string, or
        // General when that is empty.
        const ProcessResult a =
            runProcess(kPython, {"-c",
                                 "import sys,xlrd\n"
                                 "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
                                 "s=b.sheet_by_index(0)\n"
                                 "x=b.xf_list[s.cell_xf_index(int(sys.argv[2]),int(sys.argv[3]))]\n"
                                 "print(b.format_map[x.format_key].format_str or 'General')\n",
                                 xls, row, column});
        EXPECT_EQ(a.out.trimmed(), QString::fromUtf8(c.format)) << a.err.toStdString();
        // openpyxl's cell() counts from 1, hence the +1 on both indices.
        const ProcessResult b = runProcess(
            kPython, {"-c",
                      "import sys,openpyxl\n"
                      "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                      "print(ws.cell(int(sys.argv[2])+1,int(sys.argv[3])+1).number_format)\n",
                      xlsx, row, column});
        EXPECT_EQ(b.out.trimmed(), QString::fromUtf8(c.format)) << b.err.toStdString();
    }
    // The 총합 row keeps its label texts in columns 1 and 3, between the amounts.
    const auto total = readSheet(xlsx)[7];
    EXPECT_EQ(cell(total, 1), QStringLiteral("교체금액:"));
    EXPECT_EQ(cell(total, 3), QStringLiteral("취소금액:"));
}

TEST(Report, PdfHoldsTheTitleAndEveryLine) {
    QTemporaryDir dir;
    for (const SettlementReport& report : {threeStays(), april()}) {
        const QString path = dir.filePath("report.pdf");
        bool chartDrawn = false;
        // The chart callback must run for the monthly report only.
        writeReport(report, path, [&](QPainter&, const QRectF&) { chartDrawn = true; });
        EXPECT_EQ(chartDrawn, report.kind == SettlementKind::Monthly);
        const ProcessResult r = runProcess("pdftotext", {"-layout", path, "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(report.title)) << r.out.toStdString();
        // Every cell text of every line must appear somewhere in the extracted text.
        for (const QStringList& line : report.lines())
            for (const QString& text : line)
                EXPECT_TRUE(r.out.contains(text)) << text.toStdString();
    }
}

// Every file and page names the business and the period it covers, under the title.
TEST(Report, EveryFormatNamesTheBusinessAndThePeriod) {
    SettlementReport report = threeStays();
    // reportHeading puts the business name, three spaces and 기간 before the period; with no name,
    // only the 기간 part remains.
    report.heading = reportHeading(QStringLiteral("타볼렌모텔"),
                                   QStringLiteral("2006-04-02 09:00 ~ 2006-04-03 09:00"));
    const QString heading = QStringLiteral("타볼렌모텔   기간 2006-04-02 09:00 ~ 2006-04-03 09:00");
    EXPECT_EQ(report.heading, heading);
    EXPECT_EQ(reportHeading({}, QStringLiteral("2006-04-02 09:00 ~ 2006-04-03 09:00")),
              QStringLiteral("기간 2006-04-02 09:00 ~ 2006-04-03 09:00"));
    QTemporaryDir dir;
    for (const char* ext : {"xls", "xlsx"}) {
        const QString path = dir.filePath(QStringLiteral("report.") + ext);
        writeReport(report, path);
        const auto rows = readSheet(path);
        // The heading adds a row: title, heading, then the grid starting with the column titles.
        ASSERT_EQ(rows.size(), report.grid.size() + 2) << ext;
        EXPECT_EQ(cell(rows[1], 0), heading) << ext;
        EXPECT_EQ(cell(rows[2], 0), QStringLiteral("순번")) << ext;
    }
    const QString csv = dir.filePath("report.csv");
    writeReport(report, csv);
    const QStringList lines =
        QString::fromUtf8(readBytes(csv).mid(3)).split("\r\n", Qt::SkipEmptyParts);
    // Title, heading, column titles, four stays and the two total lines.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], heading);

    // The PDF: the heading's words, and the amounts of a column ending at one right edge.
    const QString pdf = dir.filePath("report.pdf");
    writeReport(report, pdf);
    const ProcessResult text = runProcess("pdftotext", {"-layout", pdf, "-"});
    for (const QString& word : heading.split(' ', Qt::SkipEmptyParts))
        EXPECT_TRUE(text.out.contains(word)) << word.toStdString();
    // -bbox gives each word with its box coordinates; xMax is the right edge.
    const ProcessResult boxes = runProcess("pdftotext", {"-bbox", pdf, "-"});
    ASSERT_EQ(boxes.exitCode, 0) << boxes.err.toStdString();
    QMap<QString, double> rightOf;
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]+)</word>"));
    for (auto m = word.globalMatch(boxes.out); m.hasNext();) {
        const auto match = m.next();
        // The first of equal words: the one furthest left.
        if (!rightOf.contains(match.captured(3)))
            rightOf.insert(match.captured(3), match.captured(2).toDouble());
    }
    // 대실 column: 30,000 (row 1), 1,234,567 (row 2), 1,334,567 (합계).
    ASSERT_TRUE(rightOf.contains("30,000") && rightOf.contains("1,234,567") &&
                rightOf.contains("1,334,567"))
        << boxes.out.toStdString();
    // Right edges within half a point of each other mean the amounts are right-aligned.
    EXPECT_NEAR(rightOf["30,000"], rightOf["1,334,567"], 0.5);
    EXPECT_NEAR(rightOf["1,234,567"], rightOf["1,334,567"], 0.5);
}

TEST(Report, TheClerkIsToldWhereAReportWent) {
    EXPECT_EQ(exportedText("/media/usb/12월.xlsx"),
              QStringLiteral("저장했습니다: /media/usb/12월.xlsx"));
    // A printer name with no file path gives the page count and the printer; below, a file path
    // with no printer gives the PDF message.
    EXPECT_EQ(printedText("HP_LaserJet", "", 3),
              QStringLiteral("3쪽을 프린터로 보냈습니다: HP_LaserJet"));
    EXPECT_EQ(previewTitle(threeStays()), QStringLiteral("일일결산"));
    EXPECT_EQ(previewTitle(april()), QStringLiteral("월결산 : 2006년 4월"));
    EXPECT_EQ(printedText("", "/home/desk/Export/day.pdf", 1),
              QStringLiteral("PDF 파일로 저장했습니다: /home/desk/Export/day.pdf (1쪽)"));
}

TEST(Report, CsvIsUtf8WithAByteOrderMarkAndPlainAmounts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.csv");
    writeReport(threeStays(), path);
    const QByteArray bytes = readBytes(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("2006년04월02일 결산"));
    EXPECT_EQ(lines[2], QStringLiteral("1,101호,2006년04월02일10시00분,2006년04월02일12시00분,"
                                       "30000,0,30000,0,30000"));
    // Unlike lines(), the csv writes amounts without thousands separators.
    EXPECT_EQ(lines[7], QStringLiteral("총합,교체금액:,70000,취소금액:,1234567,1384567,,,"));
}

// A room's memo, a site's name: texts typed by someone else never run as formulas in the
// spreadsheet that opens the file. Amounts stay numbers.
TEST(Report, CsvCellsAreNeverReadAsFormulas) {
    // A leading =, +, -, @, tab or CR gets a quote mark. A cell holding CR, a comma or a double
    // quote is wrapped in double quotes with the inner quotes doubled. Whole numbers such as -5000
    // and 30000 stay as they are.
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+82 10", "'+82 10"},
        {"-1+2", "'-1+2"},
        {"-", "'-"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"a\rb", "\"a\rb\""},
        {"=\"x\",1", "\"'=\"\"x\"\",1\""},
        {"-5000", "-5000"},
        {"30000", "30000"},
        {"101호 =1", "101호 =1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.cell)), QString::fromUtf8(c.written)) << c.cell;
}

TEST(Report, EveryPrintedPageHasTheColumnTitlesAndItsNumber) {
    DailySettlement day;
    std::vector<LedgerStay> stays;
    // A hundred stays make the daily report run over several pages.
    for (int k = 0; k < 100; ++k)
        stays.push_back(
            {k + 1, QString::number(101 + k), "200604021000", "200604021200", kDayUse, 30000});
    day.fill(stays);
    QTemporaryDir dir;
    // Each case: the report, its pages; the monthly chart takes a page of its own. The daily
    // report with its money columns is printed across the page.
    const struct {
        SettlementReport report;
        int pages;
    } cases[] = {{SettlementReport::daily(QDate(2006, 4, 2), day), 4}, {april(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report.title.toStdString());
        const QString path = dir.filePath("report.pdf");
        writeReport(c.report, path, [](QPainter&, const QRectF&) {});
        for (int page = 1; page <= c.pages; ++page) {
            const ProcessResult r = runProcess(
                "pdftotext",
                {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // The words are placed one by one; the extracted text may space them wider.
            EXPECT_TRUE(r.out.contains(
                QRegularExpression(QStringLiteral("\\b%1 */ *%2\\b").arg(page).arg(c.pages))))
                << page << r.out.toStdString();
            // The second column title must be on every daily page, and on every monthly page but
            // the last, which holds the chart.
            if (page < c.pages || c.report.kind == SettlementKind::Daily) {
                EXPECT_TRUE(r.out.contains(c.report.lines()[0][1])) << page;
            }
        }
        // pdfinfo pads the Pages label with spaces, which the expected text repeats.
        const ProcessResult info = runProcess("pdfinfo", {path});
        EXPECT_TRUE(info.out.contains(QStringLiteral("Pages:           %1").arg(c.pages)))
            << info.out.toStdString();
    }
}

TEST(Report, AFailedExportLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    // Files larger than this cannot be written: every export fails on the way.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* ext : {"csv", "xls", "xlsx", "pdf"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("report.") + ext);
        // The old file's 150 bytes fit under the limit, so it stays readable for comparison.
        const QByteArray old(150, 'o');
        writeBytes(path, old);
        rlimit small = before;
        small.rlim_cur = 200;
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(writeReport(threeStays(), path), ReportError);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("report.") + ext})
            << "no temporary file is left";
        QFile::remove(path);
        // With the limit restored, the same export succeeds and is larger than 200 bytes, so it
        // was the limit that made the first attempt fail.
        writeReport(threeStays(), path);
        EXPECT_GT(QFileInfo(path).size(), 200);
        QFile::remove(path);
    }
    std::signal(SIGXFSZ, oldSignal);
}

// A disk that fills up on the very last bytes of a report: the failure is seen, and the old
// file stays.
TEST(Report, AFailedLastWriteIsSeen) {
    QTemporaryDir dir;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* ext : {"csv", "xls", "pdf"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("report.") + ext);
        writeReport(threeStays(), path);
        const qint64 size = QFileInfo(path).size();
        const QByteArray old(150, 'o');
        writeBytes(path, old);
        rlimit small = before;
        // The limit is one byte short of the full report, so only the very last write fails.
        small.rlim_cur = rlim_t(size - 1);
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(writeReport(threeStays(), path), ReportError);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(readBytes(path), old);
    }
    std::signal(SIGXFSZ, oldSignal);
}

TEST(Report, UnknownExtensionsAndUnwritableFilesAreReported) {
    QTemporaryDir dir;
    // An extension writeReport does not know is refused with ReportError.
    EXPECT_THROW(writeReport(threeStays(), dir.filePath("report.ods")), ReportError);
    // A folder path that does not exist; every known extension must still throw ReportError.
    const QString missing = dir.filePath("no/such/dir/report.");
    for (const char* ext : {"xls", "xlsx", "pdf", "csv"})
        EXPECT_THROW(writeReport(threeStays(), missing + ext), ReportError) << ext;
}

}  // namespace
