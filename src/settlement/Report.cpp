/*
 * Turns a settlement report into the desk's outputs: padded text lines with formatted amounts,
 * typed spreadsheet rows, a paged printout or PDF, and CSV and XLSX files. A report holds a title,
 * a heading, a grid of cell text and trailing notes, plus a month's sums when it is monthly. Every
 * format is built from the grid. isAmountCell decides which cells are formatted, right-aligned or
 * written as numbers. sheetColumnWidths sets both the spreadsheet widths and the printed column
 * proportions. Files are written under a temporary name beside the target, synced, then renamed
 * over it, and writeReport picks the writer from the path's suffix.
 */
#include "settlement/Report.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settlement/NumberFormat.h"

namespace {

// Only ASCII 0-9 count, so a minus sign, a blank or a thousands separator makes the text not
// digits. An empty text is not digits either.
bool isDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The report's columns from the left edge of the page, `width` wide, in proportion to the
// sheet's column widths.
std::vector<double> columnPositions(const SettlementReport& report, double width, double margin) {
    // The columns share the width after the margin in proportion to their widths. For daily widths
    // summing to 93, with width 1000 and margin 16, column 0 starts at 16 and column 1 at 16 +
    // 984·6/93 ≈ 79.5. max(total, 1) avoids dividing by zero.
    const std::vector<int> widths = sheetColumnWidths(report);
    int total = 0;
    for (int w : widths) total += w;
    std::vector<double> xs;
    double x = margin;
    for (int w : widths) {
        xs.push_back(x);
        x += (width - margin) * w / std::max(total, 1);
    }
    return xs;
}

QFont reportFont(double points, bool bold) {
    QFont f(QStringLiteral("굴림체"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws a text from its top left corner a word at a time. The PDF engine
// maps a blank's glyph to a control character for text extraction, so a
// PDF's text would not read back as written; separate words read as words.
void drawWords(QPainter& p, QPointF topLeft, const QString& text) {
    // The metrics are taken for the device, so advances are in its units at its resolution. Each
    // word advances by its width plus one blank. A run of blanks yields empty words that still
    // move x by a blank each, so spacing is kept.
    const QFontMetricsF metrics(p.font(), p.device());
    double x = topLeft.x();
    const double baseline = topLeft.y() + metrics.ascent();
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (!word.isEmpty()) p.drawText(QPointF(x, baseline), word);
        x += metrics.horizontalAdvance(word + QLatin1Char(' '));
    }
}

double textWidth(const QPainter& p, const QString& text) {
    return QFontMetricsF(p.font(), p.device()).horizontalAdvance(text);
}

}  // namespace

// The temporary file lives in the target's own directory, named ".<name>.XXXXXX", so the rename
// stays within one file system. It is closed before `write` so the writer can open the name
// itself. If `write` throws, the temporary file is removed when it goes out of scope.
void replaceFileBy(const QString& path, const std::function<void(const QString&)>& write) {
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        throw ReportError(QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)")
                              .arg(path, temporary.errorString()));
    temporary.close();
    write(temporary.fileName());
    QFile written(temporary.fileName());
    // The written file is reopened only to fsync it, so its contents are on disk before the rename
    // makes them the target. A failed sync or rename throws with errno's text and leaves any
    // earlier file at `path` untouched.
    const bool synced = written.open(QIODevice::ReadWrite) && ::fsync(written.handle()) == 0;
    written.close();
    if (!synced || ::rename(QFile::encodeName(temporary.fileName()).constData(),
                            QFile::encodeName(path).constData()) != 0)
        throw ReportError(QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // This is reached only after a successful rename. Turning auto-removal off stops the
    // destructor from acting on the temporary name the file no longer has.
    temporary.setAutoRemove(false);
}

void replaceFileWith(const QString& path, const QByteArray& bytes) {
    replaceFileBy(path, [&](const QString& temporary) {
        // Unbuffered, so that a short write is seen here and not lost in a flush.
        QFile file(temporary);
        // A write that returns fewer bytes than given throws. So does a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            file.write(bytes) != bytes.size())
            throw ReportError(
                QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(path, file.errorString()));
    });
}

// Examples: "=SUM(A1)" becomes "'=SUM(A1)", while "-35000" stays as it is because a minus followed
// by digits is an amount. A lone "-" is prefixed, because an empty rest is not digits. Afterwards,
// a field holding a comma, quote or line break is quoted with its quotes doubled, so "a,b" becomes
// "\"a,b\"".
QString csvField(const QString& cell) {
    QString s = cell;
    // A spreadsheet program takes a cell starting so for a formula, and runs it.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const bool isAmount = s.startsWith(QLatin1Char('-')) && isDigits(s.mid(1));
    if (!s.isEmpty() && formulaStarts.contains(s[0]) && !isAmount) s.prepend(QLatin1Char('\''));
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

SettlementReport SettlementReport::daily(QDate base, const DailySettlement& day,
                                         const QString& heading) {
    SettlementReport r;
    r.kind = SettlementKind::Daily;
    // The title is the base date written with year, month and day markers, then the settlement
    // word.
    r.title = base.toString(QStringLiteral("yyyy년MM월dd일")) + QStringLiteral(" 결산");
    r.heading = heading;
    r.grid = day.grid();
    return r;
}

SettlementReport SettlementReport::monthly(const QString& monthText, const MonthSums& sums,
                                           const QString& heading) {
    SettlementReport r;
    r.kind = SettlementKind::Monthly;
    r.title = monthText + QStringLiteral("월 결산");
    r.heading = heading;
    r.grid = monthlySettlement::grid(sums);
    // The sums are kept beside the grid so the PDF and XLSX writers can draw the month's chart.
    r.month = sums;
    return r;
}

bool SettlementReport::isAmountColumn(int column) const {
    // In a daily report, columns 4 and up hold money. In a monthly report, every column but the
    // first (the day) does.
    return kind == SettlementKind::Daily ? column >= 4 : column >= 1;
}

bool SettlementReport::isAmountCell(size_t row, int column) const {
    // Row 0 holds the column titles and is never an amount. In a daily report, the row whose first
    // cell is the total word also carries an amount in column 2.
    if (row == 0) return false;
    if (isAmountColumn(column)) return true;
    return kind == SettlementKind::Daily && row < grid.size() && !grid[row].isEmpty() &&
           grid[row][0] == QStringLiteral("총합") && column == 2;
}

QString reportHeading(const QString& business, const QString& period) {
    // The business name is trimmed and dropped if blank, and an empty period is dropped too. The
    // remaining parts are joined by three blanks, so with no business only the period part is
    // left.
    QStringList parts;
    if (!business.trimmed().isEmpty()) parts << business.trimmed();
    if (!period.isEmpty()) parts << QStringLiteral("기간 ") + period;
    return parts.join(QStringLiteral("   "));
}

// Every line is padded to columns() cells, so callers can index any column. Only non-empty amount
// cells go through numberFormat. Each note becomes a line with its text in the first cell and the
// rest empty.
std::vector<QStringList> SettlementReport::lines() const {
    std::vector<QStringList> out;
    out.reserve(grid.size());
    for (size_t r = 0; r < grid.size(); ++r) {
        const QStringList& row = grid[r];
        QStringList line;
        for (int c = 0; c < columns(); ++c) {
            const QString cell = c < row.size() ? row[c] : QString();
            line << (isAmountCell(r, c) && !cell.isEmpty() ? numberFormat(cell) : cell);
        }
        out.push_back(line);
    }
    for (const QString& note : notes) {
        QStringList line{note};
        for (int c = 1; c < columns(); ++c) line << QString();
        out.push_back(line);
    }
    return out;
}

// Rows are laid out as the title, the heading if there is one, then the grid, then the notes. The
// xlsx chart's row arithmetic depends on this layout.
SheetRows sheetRows(const SettlementReport& report) {
    SheetRows rows;
    rows.push_back({SheetCell{SheetCell::Type::Text, report.title, 0, true}});
    if (!report.heading.isEmpty())
        rows.push_back({SheetCell{SheetCell::Type::Text, report.heading, 0, false}});
    for (size_t r = 0; r < report.grid.size(); ++r) {
        std::vector<SheetCell> line;
        const QStringList& row = report.grid[r];
        for (int c = 0; c < report.columns(); ++c) {
            const QString cell = c < row.size() ? row[c] : QString();
            SheetCell sc;
            sc.bold = r == 0;
            if (cell.isEmpty()) {
                sc.type = SheetCell::Type::Empty;
            } else if (report.isAmountCell(r, c) && isDigits(cell) && cell.size() <= 15) {
                sc.type = SheetCell::Type::Amount;
                sc.amount = cell.toLongLong();
            } else if (r > 0 && c == 0 && report.kind == SettlementKind::Daily && isDigits(cell) &&
                       cell.size() <= 15) {
                sc.type = SheetCell::Type::Number;  // 순번
                sc.amount = cell.toLongLong();
            } else {
                sc.type = SheetCell::Type::Text;
                sc.text = cell;
            }
            line.push_back(sc);
        }
        rows.push_back(std::move(line));
    }
    for (const QString& note : report.notes)
        rows.push_back({SheetCell{SheetCell::Type::Text, note, 0, false}});
    return rows;
}

std::vector<int> sheetColumnWidths(const SettlementReport& report) {
    // Columns beyond the base set, such as the daily money columns past the sixth, get width 12
    // each.
    std::vector<int> widths = report.kind == SettlementKind::Daily
                                  ? std::vector<int>{6, 9, 24, 30, 12, 12}
                                  : std::vector<int>{8, 14, 14};
    const int base = int(widths.size());
    for (int c = base; c < report.columns(); ++c) widths.push_back(12);
    return widths;
}

int paintReport(const SettlementReport& report, QPagedPaintDevice& device,
                const ChartPainter& chart) {
    // The money columns make a wide report; it is printed across the page.
    int chars = 0;
    // The daily base widths sum to 93, which is portrait. Two extra columns make 117, which is
    // over 110 and so landscape. The monthly base of 36 needs seven extra columns to turn
    // landscape.
    for (int w : sheetColumnWidths(report)) chars += w;
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(chars > 110 ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(10, 20, 10, 10), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&device)) throw ReportError(QStringLiteral("보고서를 출력할 수 없습니다"));
    // mm converts millimetres to device units, and px converts a 96-dpi pixel, so the layout
    // scales with the device's resolution.
    const double mm = device.logicalDpiY() / 25.4;
    const double px = device.logicalDpiX() / 96.0;
    const double width = device.width();
    const double height = device.height();
    const double titleBand = (report.heading.isEmpty() ? 10.05 : 16) * mm;
    const double detailBand = 6.09 * mm;

    p.setPen(Qt::black);
    p.drawLine(QPointF(0, 0), QPointF(width, 0));
    p.drawLine(QPointF(0, titleBand), QPointF(width, titleBand));
    p.setFont(reportFont(14, true));
    drawWords(p, QPointF((width - textWidth(p, report.title)) / 2, 12 * px), report.title);
    if (!report.heading.isEmpty()) {
        p.setFont(reportFont(9, false));
        drawWords(p, QPointF((width - textWidth(p, report.heading)) / 2, 10 * mm),
                  report.heading);
    }

    const std::vector<double> xs = columnPositions(report, width, 16 * px);
    const std::vector<QStringList> lines = report.lines();
    const double footerBand = 8 * mm;
    const double bottom = height - footerBand;
    const double chartHeight = 100 * mm;

    // The pages are laid out first, as each one carries their count. A page
    // holds the column titles (line 0) and the report lines [first, end).
    struct Page {
        size_t first, end;
    };
    std::vector<Page> pages;
    double y = 0;
    // The loop runs at least once, so a grid with only column titles still gets a page. Each page
    // starts with a band for the column titles, and the first page starts below the title band. A
    // page takes lines while they fit above the footer, but always at least one, so a page too
    // short for any line cannot loop forever.
    for (size_t next = 1; pages.empty() || next < lines.size();) {
        Page page{next, next};
        y = (pages.empty() ? titleBand : 0) + detailBand;
        while (page.end < lines.size() && (y + detailBand <= bottom || page.end == page.first)) {
            y += detailBand;
            ++page.end;
        }
        pages.push_back(page);
        next = page.end;
    }
    const bool drawChart = chart && report.month;
    // `y` is left at the bottom of the last page's lines. The 100 mm chart goes below them if it
    // fits, or else onto a page of its own, which the page count includes.
    const bool chartPage = drawChart && y + chartHeight > bottom;
    const int pageCount = int(pages.size()) + (chartPage ? 1 : 0);

    // An amount ends at its column's right edge: a little before the next column, or before
    // the page's right margin for the last one.
    const auto rightEdge = [&](int c) {
        // Each amount's right edge sits 8 px before the next column's start. The last column ends
        // 8 px before the page's right side.
        return c + 1 < report.columns() ? xs[size_t(c) + 1] - 8 * px : width - 8 * px;
    };
    auto drawLine = [&](const QStringList& line, double top, size_t row) {
        for (int c = 0; c < report.columns(); ++c) {
            // The column titles of money columns are right-aligned to match their amounts, though
            // isAmountCell rejects row 0.
            const bool amount =
                report.isAmountCell(row, c) || (row == 0 && report.isAmountColumn(c));
            const double x = amount ? rightEdge(c) - textWidth(p, line[c]) : xs[size_t(c)];
            drawWords(p, QPointF(x, top + 4 * px), line[c]);
        }
    };
    auto drawPageNumber = [&](int number) {
        const QString text = QStringLiteral("%1 / %2").arg(number).arg(pageCount);
        drawWords(p, QPointF((width - textWidth(p, text)) / 2, bottom + 2 * mm), text);
    };
    // The font is smaller past six columns so the wider grid fits.
    p.setFont(reportFont(report.columns() > 6 ? 8 : 10, false));
    for (size_t i = 0; i < pages.size(); ++i) {
        // A new page is started between pages, never before the first, which the painter opened
        // already.
        if (i > 0) device.newPage();
        double top = i == 0 ? titleBand : 0;
        drawLine(lines[0], top, 0);
        top += detailBand;
        for (size_t k = pages[i].first; k < pages[i].end; ++k, top += detailBand)
            drawLine(lines[k], top, k);
        drawPageNumber(int(i) + 1);
    }

    if (drawChart) {
        if (chartPage) {
            device.newPage();
            y = 0;
            // The chart page carries the last number, matching pageCount.
            drawPageNumber(pageCount);
        }
        // The chart is drawn 4 mm below the last line, or 4 mm below the top of its own page.
        chart(p, QRectF(0, y + 4 * mm, width, chartHeight - 4 * mm));
    }
    p.end();
    return pageCount;
}

void writeReport(const SettlementReport& report, const QString& path, const ChartPainter& chart) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case, so "REPORT.PDF" is written as a PDF.
    if (suffix == QStringLiteral("xlsx"))
        writeXlsx(report, path);
    else if (suffix == QStringLiteral("xls"))
        writeXls(report, path);
    else if (suffix == QStringLiteral("pdf"))
        writePdf(report, path, chart);
    else if (suffix == QStringLiteral("csv"))
        writeCsv(report, path);
    else
        throw ReportError(
            QStringLiteral("지원하지 않는 파일 형식입니다 (.xlsx, .xls, .pdf, .csv): %1")
                .arg(path));
}

void writeCsv(const SettlementReport& report, const QString& path) {
    // Lines end in CRLF. The title, heading and each note are single fields on their own lines,
    // while grid rows are padded to columns() fields.
    QByteArray out = kCsvStart + csvField(report.title).toUtf8() + "\r\n";
    if (!report.heading.isEmpty()) out += csvField(report.heading).toUtf8() + "\r\n";
    for (const QStringList& row : report.grid) {
        QStringList fields;
        for (int c = 0; c < report.columns(); ++c)
            fields << csvField(c < row.size() ? row[c] : QString());
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    for (const QString& note : report.notes) out += csvField(note).toUtf8() + "\r\n";
    replaceFileWith(path, out);
}

void writePdf(const SettlementReport& report, const QString& path, const ChartPainter& chart) {
    // Drawn in memory and written at once: through a buffered file, a last write that fails
    // would go unnoticed and leave a cut file behind.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives only in this block, so it is gone before the buffer's bytes are taken.
        // At 300 dpi, paintReport's mm and px scale to this resolution.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(300);
        pdf.setTitle(report.heading.isEmpty()
                         ? report.title
                         : report.title + QStringLiteral(" - ") + report.heading);
        pdf.setCreator(QStringLiteral("Tavolen"));
        paintReport(report, pdf, chart);
    }
    replaceFileWith(path, buffer.data());
}

namespace {

// The workbook written to `file`; messages name `path`, the file it becomes.
void writeXlsxTo(const SettlementReport& report, const QString& file, const QString& path) {
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook_options options{};
    // Constant-memory mode is set off, so the whole sheet is held in memory until workbook_close
    // writes it.
    options.constant_memory = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    // workbook_new_opt gives null when it cannot create the workbook.
    if (!book) throw ReportError(QStringLiteral("파일을 저장할 수 없습니다: %1").arg(path));
    const QByteArray sheetName = QStringLiteral("결산").toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    lxw_format* amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    const std::vector<int> widths = sheetColumnWidths(report);
    for (size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    const SheetRows rows = sheetRows(report);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const SheetCell& cell = rows[r][c];
            if (cell.type == SheetCell::Type::Text) {
                const QByteArray text = cell.text.toUtf8();
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(),
                                       cell.bold ? bold : nullptr);
            } else if (cell.type != SheetCell::Type::Empty) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), double(cell.amount),
                                       cell.type == SheetCell::Type::Amount ? amount : nullptr);
            }
        }
    }

    // The chart's ranges are counted from sheetRows' layout. With a heading, the column titles are
    // sheet row 2, and a 31-day month's days are rows 3..33. Each series takes its name from its
    // column-title cell.
    if (report.month && report.month->days() > 0) {
        // Day rows sit below the title row and the column titles: sheet rows
        // 2 .. days+1 (0-based), day-use in column B, overnight in column C.
        // (one further down under a heading).
        const int below = report.heading.isEmpty() ? 0 : 1;
        const int firstRow = 2 + below, lastRow = 1 + below + report.month->days();
        lxw_chart* chart = workbook_add_chart(book, LXW_CHART_COLUMN_STACKED);
        const QByteArray sheetRef = QStringLiteral("결산").toUtf8();
        lxw_chart_series* dayUse = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(dayUse, sheetRef.constData(), firstRow, 0, lastRow, 0);
        chart_series_set_values(dayUse, sheetRef.constData(), firstRow, 1, lastRow, 1);
        chart_series_set_name_range(dayUse, sheetRef.constData(), 1 + below, 1);
        lxw_chart_series* overnight = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(overnight, sheetRef.constData(), firstRow, 0, lastRow, 0);
        chart_series_set_values(overnight, sheetRef.constData(), firstRow, 2, lastRow, 2);
        chart_series_set_name_range(overnight, sheetRef.constData(), 1 + below, 2);
        const QByteArray chartTitle = report.title.toUtf8();
        chart_title_set_name(chart, chartTitle.constData());
        lxw_chart_options placement{};
        placement.x_scale = 1.6;
        placement.y_scale = 1.4;
        // The chart is placed one column right of the last report column, level with the
        // column-title row.
        worksheet_insert_chart_opt(sheet, 1 + below, lxw_col_t(report.columns() + 1), chart,
                                   &placement);
    }

    // The file is only written at workbook_close, so its error is where a failed save shows.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR)
        throw ReportError(QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)")
                              .arg(path, QString::fromUtf8(lxw_strerror(rc))));
}

}  // namespace

void writeXlsx(const SettlementReport& report, const QString& path) {
    // The workbook reaches `path` only after workbook_close succeeded and the file was synced and
    // renamed.
    replaceFileBy(path, [&](const QString& temporary) { writeXlsxTo(report, temporary, path); });
}

QString exportedText(const QString& path) {
    return QStringLiteral("저장했습니다: %1").arg(QDir::toNativeSeparators(path));
}

QString printedText(const QString& printerName, const QString& outputFile, int pages) {
    // A non-empty output file means the print went to a PDF file, and the message names that file.
    // Otherwise the printer is named, with the default printer standing in for an empty name.
    if (!outputFile.isEmpty())
        return QStringLiteral("PDF 파일로 저장했습니다: %1 (%2쪽)")
            .arg(QDir::toNativeSeparators(outputFile))
            .arg(pages);
    return QStringLiteral("%1쪽을 프린터로 보냈습니다: %2")
        .arg(pages)
        .arg(printerName.isEmpty() ? QStringLiteral("기본 프린터") : printerName);
}

QString previewTitle(const SettlementReport& report) {
    // A monthly report without its sums falls back to the daily title, since the month's year and
    // month come from the sums.
    if (report.kind == SettlementKind::Daily || !report.month) return QStringLiteral("일일결산");
    return QStringLiteral("월결산 : %1년 %2월").arg(report.month->year).arg(report.month->month);
}
