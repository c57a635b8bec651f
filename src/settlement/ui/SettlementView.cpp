/*
 * Shows one business day's stays (daily) or one month's sums with a chart (monthly) in a read-only
 * table whose cells a custom delegate draws. The constructor builds the grid and buttons, then the
 * panel of its kind, then fills once through refillDay or refillMonth. Each later change of date,
 * hour, order or month runs the same refill, which reads the ledger through parts_.db and hands
 * the rows to showGrid. In the daily view the event filter turns presses on the grid into marks
 * kept in day_; the mark count shows or hides the delete button, and deleteMarked checks the
 * signed-in grade before deleting and refilling. Printing and exporting both build report() and go
 * through the replaceable function members set at the end of the constructor.
 */
#include "money/BusinessDay.h"
#include "settlement/ui/SettlementView.h"

#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "money/BusinessDay.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settlement/DayMoneyNotes.h"
#include "settlement/NumberFormat.h"
#include "settlement/ui/DrawerWindow.h"
#include "settlement/ui/ExportFileDialog.h"
#include "settlement/ui/MonthChart.h"
#include "store/Database.h"
#include "store/IniStore.h"

namespace {

// Navy is the totals row's pen, the fill of marked rows and the pen of the monthly view's third
// column onwards; purple and red are the pens of the two money columns.
const QColor kNavy(0, 0, 128);
const QColor kPurple(128, 0, 128);
const QColor kRed(255, 0, 0);

// Sized in pixels, so its height is the same on any screen DPI; the header font sets a point size
// afterwards, which replaces this pixel size.
QFont gridFont() {
    QFont f(QStringLiteral("굴림체"));
    f.setPixelSize(13);
    return f;
}

// Draws the cells as the desk always has: amounts grouped, the totals bold,
// marked rows navy, each column in its own colour and alignment. Table row r
// is grid row r + 1 (the titles are the header).
class CellPainter : public QStyledItemDelegate {
public:
    // isMarked receives grid rows, one more than the table row; the view passes a lambda that asks
    // day_ each time a cell is painted.
    CellPainter(SettlementKind kind, std::function<bool(int)> isMarked, QObject* parent)
        : QStyledItemDelegate(parent), kind_(kind), isMarked_(std::move(isMarked)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int rows = index.model()->rowCount() + 1;  // with the titles, as the grid counts
        const int row = index.row() + 1;
        const int column = index.column();
        const QString raw = index.data().toString();
        // Every non-empty cell goes through numberFormat, text columns included; an empty cell
        // stays empty.
        const QString text = raw.isEmpty() ? raw : numberFormat(raw);
        const QRect cell = option.rect;

        QColor brush = Qt::white;
        QColor pen = option.palette.color(QPalette::WindowText);
        QFont font = gridFont();
        Qt::Alignment align = Qt::AlignLeft;
        // Example: with 10 table rows, rows is 11, so grid row 10 (table row 9) is the totals row,
        // and in the daily view grid row 9 is the bold row before it.
        const bool last = row == rows - 1;
        if (last) {
            pen = kNavy;
            font.setBold(true);
            align = Qt::AlignRight;
        } else {
            if (kind_ == SettlementKind::Daily) {
                // The bold row and the totals row are never filled as marked, even when day_
                // reports them marked.
                if (row < rows - 2 && isMarked_(row)) {
                    brush = kNavy;
                    pen = Qt::white;
                }
                if (row == rows - 2) font.setBold(true);
            }
            if (kind_ == SettlementKind::Daily) {
                if (column <= 1) align = Qt::AlignHCenter;
                if (column == 4 || column == 5) {
                    align = Qt::AlignRight;
                    // A marked row keeps white text in the money columns; only unmarked rows get
                    // purple and red.
                    if (pen != Qt::white) pen = column == 4 ? kPurple : kRed;
                }
            } else {
                if (column == 0) align = Qt::AlignHCenter;
                if (column >= 1) {
                    align = Qt::AlignRight;
                    // Monthly columns from 3 onwards are navy, so the month's money columns each
                    // have their own colour.
                    pen = column == 1 ? kPurple : column == 2 ? kRed : kNavy;
                }
            }
        }
        // Saved and restored so this cell's font and pen do not carry into the next cell drawn
        // with the same painter.
        p->save();
        p->fillRect(cell, brush);
        p->setFont(font);
        p->setPen(pen);
        // Insets 2 pixels left and right and 3 from the top, none at the bottom; with top
        // alignment the text sits at the same height in every 18-pixel row.
        const QRect inner = cell.adjusted(2, 3, -2, 0);
        p->drawText(inner, align | Qt::AlignTop, text);
        p->restore();
    }

private:
    SettlementKind kind_;
    std::function<bool(int)> isMarked_;
};

// Gives "00" to "23", so a combo's index is the hour itself; hourBox_, hourMirror_ and every
// BusinessDay built from currentIndex() rely on that.
QStringList hourItems() {
    QStringList items;
    for (int h = 0; h < 24; ++h) items << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    return items;
}


}  // namespace

SettlementView::SettlementView(SettlementKind kind, SettlementViewParts parts, QWidget* parent)
    : QDialog(parent), kind_(kind), parts_(std::move(parts)) {
    setWindowFlag(Qt::Tool);
    setModal(true);
    setFont(gridFont());

    grid_ = new QTableWidget(this);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->setShowGrid(true);
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont header = gridFont();
    header.setBold(true);
    header.setPointSize(10);
    grid_->horizontalHeader()->setFont(header);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The delegate is parented to grid_, so the grid deletes it.
    grid_->setItemDelegate(new CellPainter(
        kind_, [this](int row) { return day_.isMarked(row); }, grid_));
    // Presses on the viewport become row marks in eventFilter; the grid and the buttons are
    // watched so that the pointer entering them hides the calendar.
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);

    deleteButton_ = new QToolButton(this);
    deleteButton_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    deleteButton_->setFixedSize(33, 22);
    // Shown only while day_ has marks (updateDeleteButton).
    deleteButton_->hide();
    auto* printButton = new QPushButton(QStringLiteral("인쇄"), this);
    auto* exportButton = new QPushButton(QStringLiteral("엑셀"), this);
    auto* closeButton = new QPushButton(QStringLiteral("닫기"), this);
    for (QPushButton* b : {printButton, exportButton}) b->setFixedSize(92, 25);
    closeButton->setFixedSize(108, 25);
    connect(deleteButton_, &QToolButton::clicked, this, &SettlementView::deleteMarked);
    connect(printButton, &QPushButton::clicked, this, &SettlementView::print);
    connect(exportButton, &QPushButton::clicked, this, &SettlementView::exportSpreadsheet);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    for (QWidget* w :
         std::initializer_list<QWidget*>{deleteButton_, printButton, exportButton, closeButton})
        w->installEventFilter(this);

    auto* buttons = new QFrame(this);
    buttons->setFrameShape(QFrame::Panel);
    buttons->setFrameShadow(QFrame::Raised);
    auto* buttonGrid = new QHBoxLayout(buttons);
    buttonGrid->addWidget(deleteButton_);
    if (kind_ == SettlementKind::Daily) {
        drawerButton_ = new QPushButton(QStringLiteral("근무교대"), this);
        drawerButton_->setFixedSize(92, 25);
        // Refills after the drawer window closes so the handovers and payouts it recorded appear
        // in the money notes; openDrawer is checked because it is a replaceable member.
        connect(drawerButton_, &QPushButton::clicked, this, [this] {
            if (openDrawer) openDrawer();
            refillDay();
        });
        buttonGrid->addWidget(drawerButton_);
    }
    auto* printExport = new QVBoxLayout;
    printExport->addWidget(printButton);
    printExport->addWidget(exportButton);
    buttonGrid->addLayout(printExport);
    buttonGrid->addWidget(closeButton);

    // Created before either panel because both panels reparent it and the daily panel reads its
    // index and baseDate_.
    hourBox_ = new QComboBox(this);
    hourBox_->addItems(hourItems());
    hourBox_->setMaxVisibleItems(12);
    hourBox_->setCurrentIndex(settlementSettings::hour(parts_.ini));
    // The day in progress: before the settlement hour, the one named by yesterday's date.
    baseDate_ = BusinessDay::of(parts_.clock.now(), hourBox_->currentIndex()).date;

    auto* bottom = new QHBoxLayout;
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(1, 1, 1, 4);
    // The panel is found by the object name that buildDailyPanel gives it.
    if (kind_ == SettlementKind::Daily) {
        buildDailyPanel();
        main->addWidget(grid_, 1);
        figures_ = new QLabel(this);
        figures_->setWordWrap(true);  // the ID checks' counts make the line long
        main->addWidget(figures_);
        moneyNotes_ = new QLabel(this);
        moneyNotes_->setWordWrap(true);
        main->addWidget(moneyNotes_);
        bottom->addWidget(findChild<QFrame*>(QStringLiteral("dailyPanel")), 1);
    } else {
        buildMonthlyPanel();
        auto* top = new QHBoxLayout;
        top->addWidget(grid_);
        top->addWidget(chartView_, 1);
        main->addLayout(top, 1);
        bottom->addWidget(findChild<QFrame*>(QStringLiteral("monthlyPanel")), 1);
    }
    bottom->addWidget(buttons);
    main->addLayout(bottom);

    // The first fill runs before the function members below are set; neither refill calls them.
    if (kind_ == SettlementKind::Daily) {
        resize(1040, 699);  // room for the money columns
        refillDay();
    } else {
        resize(1100, 699);
        refillMonth();
    }

    // Each member below can be replaced after construction; the buttons call them only when
    // clicked.
    openDrawer = [this] {
        DrawerWindow drawer(
            {parts_.db, parts_.ini, parts_.clock, parts_.dialogs, parts_.signedInGrade}, this);
        drawer.exec();
    };
    askExportFile = [this] {
        return ExportFileDialog::ask(parts_.exportTargets, parts_.dialogs, this);
    };
    // The preview calls paintRequested on every repaint and again when printing; the last call
    // decides failed, so the information box appears only when the preview was accepted and that
    // last painting did not fail or get refused.
    showPrintPreview = [this](const SettlementReport& report) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(report.title);  // the print job's name
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(previewTitle(report));
        int pages = 0;
        bool failed = false;
        // pages and failed are captured by reference and are read once exec returns.
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
            // Printing to a file must not overwrite one of the desk's own.
            const QString refusal = p->outputFileName().isEmpty()
                                        ? QString()
                                        : parts_.exportTargets.refusal(p->outputFileName());
            // A refused file is not painted at all, and the clerk is shown why.
            if (!refusal.isEmpty()) {
                parts_.dialogs.showError(refusal);
                failed = true;
                return;
            }
            try {
                ChartPainter chart;
                // Only a monthly report carries a month, so only it gets a chart painter; the
                // daily report prints without a chart.
                if (report.month)
                    chart = [&](QPainter& painter, const QRectF& r) {
                        paintMonthChart(painter, r, *report.month);
                    };
                pages = paintReport(report, *p, chart);
                failed = false;
            } catch (const std::exception& e) {
                parts_.dialogs.showError(errorText(e));
                failed = true;
            }
        });
        // The preview closes as accepted once it has printed.
        if (preview.exec() == QDialog::Accepted && !failed)
            parts_.dialogs.showInfo(
                printedText(printer.printerName(), printer.outputFileName(), pages));
    };
}

SettlementView::~SettlementView() = default;

void SettlementView::buildDailyPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("dailyPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    dateBox_ = new QLineEdit(panel);
    dateBox_->setReadOnly(true);
    dateBox_->setFixedWidth(90);
    dateBox_->installEventFilter(this);
    orderBox_ = new QComboBox(panel);
    orderBox_->addItems({QStringLiteral("룸기준"), QStringLiteral("시간기준")});
    // The hour box moves into this panel; the disabled mirror beside it only repeats the chosen
    // hour for the "to" side of the period.
    hourBox_->setParent(panel);
    hourMirror_ = new QComboBox(panel);
    hourMirror_->addItems(hourItems());
    hourMirror_->setEnabled(false);
    hourMirror_->setCurrentIndex(hourBox_->currentIndex());
    // Placeholder texts; refillDay, run at the end of construction, replaces both.
    fromLabel_ = new QLabel(QStringLiteral("정산시간: 전날"), panel);
    toLabel_ = new QLabel(QStringLiteral("시 부터 오늘"), panel);

    auto* lines = new QVBoxLayout(panel);
    lines->setContentsMargins(6, 2, 6, 2);
    auto* first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("기준일자:"), panel));
    first->addWidget(dateBox_);
    first->addSpacing(12);
    first->addWidget(new QLabel(QStringLiteral("정렬방식:"), panel));
    first->addWidget(orderBox_);
    first->addStretch();
    auto* second = new QHBoxLayout;
    second->addWidget(fromLabel_);
    second->addWidget(hourBox_);
    second->addWidget(toLabel_);
    second->addWidget(hourMirror_);
    second->addWidget(new QLabel(QStringLiteral("시"), panel));
    second->addStretch();
    lines->addLayout(first);
    lines->addLayout(second);
    for (QWidget* w : std::initializer_list<QWidget*>{orderBox_, hourBox_})
        w->installEventFilter(this);

    // A child of the dialog rather than of the panel, placed over the lower left at a fixed
    // position and shown only when the date box is pressed.
    calendar_ = new QCalendarWidget(this);
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setGeometry(30, 501, 240, 170);
    calendar_->setSelectedDate(baseDate_);
    calendar_->hide();
    dateBox_->setText(baseDate_.toString(QStringLiteral("yyyy-MM-dd")));

    // A failed save of the hour still moves the mirror and refills, so the view uses the new hour
    // even when it was not stored.
    connect(hourBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            settlementSettings::setHour(parts_.ini, index);
        } catch (const std::exception& e) {
            parts_.dialogs.showError(errorText(e));
        }
        hourMirror_->setCurrentIndex(index);
        refillDay();
    });
    connect(orderBox_, &QComboBox::currentIndexChanged, this, [this] { refillDay(); });
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
        calendar_->hide();
        setBaseDate(date);
    });
}

void SettlementView::buildMonthlyPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("monthlyPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    hourBox_->setParent(panel);
    // Hidden but kept: its index is the stored hour, used for BusinessMonth and for the month
    // list.
    hourBox_->hide();  // the monthly view settles by the stored hour
    monthBox_ = new QComboBox(panel);
    monthsKeptBox_ = new QComboBox(panel);
    // Offers 1 to 6 months; index = months − 1, both here and in the handler below.
    for (int m = 1; m <= 6; ++m) monthsKeptBox_->addItem(QString::number(m));
    monthsKeptBox_->setCurrentIndex(settlementSettings::ledgerMonths(parts_.ini) - 1);
    auto* line = new QHBoxLayout(panel);
    line->addWidget(new QLabel(QStringLiteral("기준월"), panel));
    line->addWidget(monthBox_);
    line->addWidget(new QLabel(QStringLiteral("월"), panel));
    line->addSpacing(16);
    line->addWidget(new QLabel(QStringLiteral("자료보존"), panel));
    line->addWidget(monthsKeptBox_);
    line->addWidget(new QLabel(QStringLiteral("개월간"), panel));
    line->addStretch();
    // Runs before the month box is connected, so filling the list does not call refillMonth, which
    // needs chartView_, created only below.
    rebuildMonthList();

    chartView_ = new QChartView(this);
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumWidth(420);

    connect(monthBox_, &QComboBox::currentIndexChanged, this, [this] { refillMonth(); });
    // activated fires only on the clerk's own choice, not when the index is set in code; the
    // listener is told even when storing the months failed.
    connect(monthsKeptBox_, &QComboBox::activated, this, [this](int index) {
        const int months = index + 1;
        try {
            settlementSettings::setLedgerMonths(parts_.ini, months);
        } catch (const std::exception& e) {
            parts_.dialogs.showError(errorText(e));
        }
        if (parts_.ledgerMonthsChanged) parts_.ledgerMonthsChanged(months);
        const QSignalBlocker quiet(monthBox_);  // the grid keeps the month it shows
        rebuildMonthList();
    });
}

// The list counts back from the current business day at the settlement hour, as many months as are
// kept; index 0 is selected afterwards.
void SettlementView::rebuildMonthList() {
    monthBox_->clear();
    monthBox_->addItems(monthlySettlement::monthList(
        BusinessDay::of(parts_.clock.now(), hourBox_->currentIndex()).date,
                                                     monthsKeptBox_->currentIndex() + 1));
    monthBox_->setCurrentIndex(0);
}

// An invalid date leaves the day shown unchanged.
void SettlementView::setBaseDate(QDate date) {
    if (!date.isValid()) return;
    baseDate_ = date;
    dateBox_->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    refillDay();
}

namespace {
// The view's column widths: its own, then the money columns'.
QList<int> gridWidths(QList<int> own, const SettlementGrid& grid) {
    // Example: own {35, 98, 100} with 5 grid columns gives {35, 98, 100, 72, 72}; an empty grid or
    // one with fewer columns leaves own as it is.
    const int columns = grid.empty() ? 0 : int(grid.front().size());
    while (own.size() < columns) own << 72;
    return own;
}
}  // namespace

QString SettlementView::heading() const {
    const int hour = hourBox_->currentIndex();
    // The monthly heading comes from month_, so it names the month the grid shows even after the
    // month box has moved.
    const QString period = kind_ == SettlementKind::Daily
                               ? BusinessDay{baseDate_, hour}.periodText()
                               : month_.businessMonth().periodText();
    return settlementHeading(settlementSettings::businessName(parts_.ini), period,
                             kind_ == SettlementKind::Daily ? hour : month_.hour);
}

void SettlementView::refillDay() {
    const BusinessDay day{baseDate_, hourBox_->currentIndex()};
    setWindowTitle(QStringLiteral("일합계 : ") + heading());
    fromLabel_->setText(QStringLiteral("정산시간: 기준일 "));
    toLabel_->setText(QStringLiteral("시 부터 다음날 "));
    std::vector<LedgerStay> stays;
    StayPayments paid;
    // Order index 1 sorts by time, index 0 by room.
    try {
        stays = ledger::readStays(
            parts_.db.connection(), day,
            orderBox_->currentIndex() == 1 ? StayOrder::ByTime : StayOrder::ByRoom);
        paid = ledger::readPayments(parts_.db.connection(), day);
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        // On a failed read the day is filled with no stays, so the grid shows an empty day rather
        // than the previous one.
        stays.clear();
    }
    day_.fill(std::move(stays), paid);
    showGrid(day_.grid(), gridWidths({40, 57, 173, 220, 75, 75}, day_.grid()));
    figures_->setText(day_.figures(settlementSettings::roomsOnBoard(parts_.ini)));
    try {
        // A failure here becomes the only note line instead of an error box.
        dayNotes_ = dayMoneyNotes::read(parts_.db.connection(), day.start(), day.end());
    } catch (const std::exception& e) {
        dayNotes_ = QStringList{errorText(e)};
    }
    moneyNotes_->setText(dayNotes_.join(QLatin1Char('\n')));
    updateDeleteButton();
}

void SettlementView::refillMonth() {
    int year = 0, month = 0;
    // Text that does not parse as a month, such as that of an empty list, leaves the grid, chart
    // and title untouched.
    if (!monthlySettlement::parseMonth(monthBox_->currentText(), year, month)) return;
    const BusinessMonth business{year, month, hourBox_->currentIndex()};
    try {
        month_ = ledger::readMonth(parts_.db.connection(), business);
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        // Empty sums for the chosen month keep the grid and chart on that month after a failed
        // read.
        month_ = MonthSums::empty(business);
    }
    setWindowTitle(QStringLiteral("월합계 : ") + heading());
    const SettlementGrid grid = monthlySettlement::grid(month_);
    showGrid(grid, gridWidths({35, 98, 100}, grid));
    chartView_->setChart(makeMonthChart(month_));  // the view deletes the chart it showed before
    chartView_->chart()->setTitle(monthBox_->currentText() + QStringLiteral("월"));
}

// Grid row 0 holds the titles and becomes the header, so the table gets grid.size() − 1 rows; the
// grid must not be empty.
void SettlementView::showGrid(const SettlementGrid& grid, const QList<int>& widths) {
    grid_->setUpdatesEnabled(false);
    grid_->clearContents();
    grid_->setColumnCount(int(widths.size()));
    // The column count comes from widths, which gridWidths makes at least as wide as the grid's
    // rows.
    grid_->setHorizontalHeaderLabels(grid.front());
    grid_->setRowCount(int(grid.size()) - 1);
    for (int c = 0; c < widths.size(); ++c) grid_->setColumnWidth(c, widths[c]);
    // Example: the daily widths 40+57+173+220+75+75 sum to 640, giving 642 plus the scroll bar's
    // width as the grid's minimum.
    int total = 2;
    for (int w : widths) total += w;
    grid_->setMinimumWidth(total + grid_->verticalScrollBar()->sizeHint().width());
    for (int r = 1; r < int(grid.size()); ++r) {
        for (int c = 0; c < grid[r].size(); ++c) {
            auto* item = new QTableWidgetItem(grid[r][c]);
            // Column 0 is enabled but not selectable; selection is off for the whole grid anyway.
            item->setFlags(c == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid_->setItem(r - 1, c, item);
        }
    }
    grid_->setUpdatesEnabled(true);
}

// Run after every refill and press, so the button follows day_'s current mark count.
void SettlementView::updateDeleteButton() { deleteButton_->setVisible(day_.markCount() != 0); }

void SettlementView::pressGridRow(int row, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers) {
    if (kind_ != SettlementKind::Daily) return;
    // Only a left press with none of Shift, Ctrl or Alt counts as plain; day_ decides what plain
    // and other presses do to the marks.
    const bool plain = button == Qt::LeftButton &&
                       !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // An unfinished stay cannot be marked; the clerk is told, and the viewport is still repainted.
    if (day_.press(row, plain) == DailySettlement::MarkResult::Running)
        parts_.dialogs.showError(QStringLiteral("완료상태가 되지않은 자료는 선택할수 없습니다"));
    // The delegate asks day_ for marks as it paints, so a repaint is enough to show the new marks.
    grid_->viewport()->update();
    updateDeleteButton();
}

void SettlementView::deleteMarked() {
    // Without a grade function the grade is 0, treated as nobody signed in.
    const int grade = parts_.signedInGrade ? parts_.signedInGrade() : 0;
    if (grade != 1 && grade != 3) {
        if (parts_.dialogs.askYesNo(QStringLiteral("사용자 인증을 하셔야 합니다. 하시겠습니까?")) &&
            parts_.signIn)
            parts_.signIn(1);
        return;
    }
    // Grades 0 and 2 end above after the sign-in question, so the clerk presses delete again once
    // signed in; of grades 1 and 3 only 3 passes the paid-stay check below.
    if (day_.markCount() == 0) return;
    // A stay with payments recorded towards it is money the desk took: only a higher grade
    // deletes it, and the trail and the owner's alert tell of it (ledger_rows_deleted).
    if (day_.marksPaidStay() && grade < 2) {
        parts_.dialogs.showError(QStringLiteral(
            "결제가 기록된 투숙은 2등급 이상으로 인증한 뒤에 삭제할 수 있습니다"));
        return;
    }
    if (!parts_.dialogs.askYesNo(QStringLiteral("선택된 항목을 삭제하시겠습니까?"))) return;
    try {
        ledger::deleteStays(parts_.db.connection(), day_.markedStays(), grade, parts_.clock.now());
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        return;
    }
    // Refills so the deleted stays drop out and the delete button follows the marks day_ now
    // holds.
    refillDay();
}

// The daily report carries the money notes read at the last refill, not fresh ones.
SettlementReport SettlementView::report() const {
    if (kind_ == SettlementKind::Daily) {
        SettlementReport r = SettlementReport::daily(baseDate_, day_, heading());
        r.notes = dayNotes_;
        return r;
    }
    // The month the grid shows: after a change of the months kept the month
    // box is back on the current month while the grid still shows its own.
    return SettlementReport::monthly(QStringLiteral("%1-%2").arg(month_.year).arg(month_.month),
                                     month_, heading());
}

// Does nothing when showPrintPreview has been cleared.
void SettlementView::print() {
    if (showPrintPreview) showPrintPreview(report());
}

void SettlementView::exportSpreadsheet() {
    const SettlementReport r = report();
    // The report is built before asking, so it matches the grid at the moment 엑셀 was pressed.
    const QString path = askExportFile ? askExportFile() : QString();
    if (path.isEmpty()) return;
    // Checked again here because askExportFile may be replaced by one that does not refuse.
    const QString refusal = parts_.exportTargets.refusal(path);
    if (!refusal.isEmpty()) {
        parts_.dialogs.showError(refusal);
        return;
    }
    try {
        writeReport(r, path);
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        return;
    }
    parts_.dialogs.showInfo(exportedText(path));
}

// Presses on the date box open the calendar and still pass on; presses on the grid viewport are
// consumed after marking.
bool SettlementView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == dateBox_) {
            calendar_->setSelectedDate(baseDate_);
            calendar_->show();
            calendar_->raise();
        } else if (watched == grid_->viewport()) {
            auto* press = static_cast<QMouseEvent*>(event);
            const QModelIndex at = grid_->indexAt(press->position().toPoint());
            // Table row + 1 gives the grid row pressGridRow expects; a press outside any cell
            // marks nothing.
            if (at.isValid()) pressGridRow(at.row() + 1, press->button(), press->modifiers());
            // Consumed even when no cell was hit, so the table never handles presses itself.
            return true;
        }
    } else if (event->type() == QEvent::Enter && calendar_ && watched != dateBox_) {
        // The calendar stays only while the pointer is on it.
        calendar_->hide();
    }
    return QDialog::eventFilter(watched, event);
}
