/*
 * Edits the rate rules, previews two weeks of prices and keeps the holiday list, on three tabs
 * over one sqlite database. The rule table is loaded from rateStore. Saving reads each row with
 * readRule and checks the rules together with planProblems. It writes them with replaceRules only
 * when no problem was found. The preview is recalculated from the stored plan by RateBook and
 * rateWeek. Holiday edits go straight to the store, then the lists are reloaded. check_ is the
 * shared message line for all three tabs. The changed callback follows every write that succeeds.
 */
#include "admin/RateWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "money/RateStore.h"
#include "money/RateWeek.h"
#include "platform/Errors.h"

namespace {

// The column order is the order that loadPlan fills, that savePlan passes to readRule and that the
// blank row uses; changing one needs all three changed.
const QStringList kPlanHeaders = {"객실",     "종류", "요일",     "요금",
                                  "대실시간", "퇴실", "추가요금", "추가분"};

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Read-only cells, used by the preview and holiday tables, whose contents come only from the
// store.
QTableWidgetItem* fixed(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Korean-locale grouping; for example, 35000 becomes "35,000".
QString won(qint64 amount) { return QLocale(QLocale::Korean).toString(amount); }

}  // namespace

// today_ is fixed for the window's life; the 14-day preview always starts from it.
RateWindow::RateWindow(sqlite3* db, QList<Room> rooms, QDate today, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      db_(db),
      rooms_(std::move(rooms)),
      today_(today) {
    setObjectName(QStringLiteral("rateWindow"));
    setWindowTitle(QStringLiteral("요금표"));
    resize(820, 520);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("rateTabs"));

    // The plan.
    auto* planPage = new QWidget(tabs);
    plan_ = new QTableWidget(0, int(kPlanHeaders.size()), planPage);
    plan_->setObjectName(QStringLiteral("planTable"));
    plan_->setHorizontalHeaderLabels(kPlanHeaders);
    plan_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    check_ = new QLabel(planPage);
    check_->setObjectName(QStringLiteral("planCheck"));
    check_->setWordWrap(true);
    check_->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* addRow = button(planPage, QStringLiteral("addRuleButton"), QStringLiteral("규칙 추가"));
    auto* removeRow =
        button(planPage, QStringLiteral("removeRuleButton"), QStringLiteral("규칙 삭제"));
    auto* save = button(planPage, QStringLiteral("savePlanButton"), QStringLiteral("저 장"));
    auto* planButtons = new QHBoxLayout;
    planButtons->addWidget(addRow);
    planButtons->addWidget(removeRow);
    planButtons->addStretch(1);
    planButtons->addWidget(save);
    auto* planLayout = new QVBoxLayout(planPage);
    planLayout->addWidget(new QLabel(
        QStringLiteral(
            "객실: * 또는 101-105,201   종류: 대실/숙박   요일: 평일, 월~일, 공휴일전날, "
            "공휴일, YYYY-MM-DD   퇴실: HH:MM"),
        planPage));
    planLayout->addWidget(plan_, 1);
    planLayout->addWidget(check_);
    planLayout->addLayout(planButtons);
    tabs->addTab(planPage, QStringLiteral("요금 규칙"));

    // The next 14 days.
    auto* weekPage = new QWidget(tabs);
    room_ = new QComboBox(weekPage);
    room_->setObjectName(QStringLiteral("weekRoom"));
    // The combo rows follow rooms_ in order, so showWeek can map the current index straight back
    // to a Room.
    for (const Room& r : rooms_) room_->addItem(r.caption);
    week_ = new QTableWidget(0, 6, weekPage);
    week_->setObjectName(QStringLiteral("weekTable"));
    week_->setHorizontalHeaderLabels({"날짜", "구분", "대실", "대실 규칙", "숙박", "숙박 규칙"});
    week_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    week_->horizontalHeader()->setStretchLastSection(true);
    auto* weekTop = new QHBoxLayout;
    weekTop->addWidget(new QLabel(QStringLiteral("객실"), weekPage));
    weekTop->addWidget(room_);
    weekTop->addStretch(1);
    auto* weekLayout = new QVBoxLayout(weekPage);
    weekLayout->addLayout(weekTop);
    weekLayout->addWidget(week_, 1);
    tabs->addTab(weekPage, QStringLiteral("2주 보기"));

    // The holidays.
    auto* holidayPage = new QWidget(tabs);
    holidays_ = new QTableWidget(0, 2, holidayPage);
    holidays_->setObjectName(QStringLiteral("holidayTable"));
    holidays_->setHorizontalHeaderLabels({"날짜", "이름"});
    holidays_->horizontalHeader()->setStretchLastSection(true);
    holidays_->setSelectionBehavior(QAbstractItemView::SelectRows);
    holidayDate_ = new QDateEdit(today_, holidayPage);
    holidayDate_->setObjectName(QStringLiteral("holidayDate"));
    holidayDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    holidayName_ = new QLineEdit(holidayPage);
    holidayName_->setObjectName(QStringLiteral("holidayName"));
    auto* addHolidayButton =
        button(holidayPage, QStringLiteral("addHolidayButton"), QStringLiteral("추가"));
    auto* removeHolidayButton =
        button(holidayPage, QStringLiteral("removeHolidayButton"), QStringLiteral("삭제"));
    auto* holidayRow = new QHBoxLayout;
    holidayRow->addWidget(holidayDate_);
    holidayRow->addWidget(holidayName_, 1);
    holidayRow->addWidget(addHolidayButton);
    holidayRow->addWidget(removeHolidayButton);
    auto* holidayLayout = new QVBoxLayout(holidayPage);
    holidayLayout->addWidget(holidays_, 1);
    holidayLayout->addLayout(holidayRow);
    tabs->addTab(holidayPage, QStringLiteral("공휴일"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    connect(addRow, &QPushButton::clicked, this, [this] {
        const int row = plan_->rowCount();
        plan_->insertRow(row);
        // A new row starts as an all-rooms (*) overnight weekday rule with a 12:00 checkout; the
        // price and extra fields stay empty for the owner to fill.
        const QStringList blank = {"*", "숙박", "평일", "", "", "12:00", "", ""};
        for (int c = 0; c < blank.size(); ++c)
            plan_->setItem(row, c, new QTableWidgetItem(blank.at(c)));
    });
    connect(removeRow, &QPushButton::clicked, this, [this] {
        // Without a current row nothing is removed. A removal changes only the table until the
        // plan is saved.
        if (plan_->currentRow() >= 0) plan_->removeRow(plan_->currentRow());
    });
    connect(save, &QPushButton::clicked, this, [this] { savePlan(); });
    // Connected after the combo is filled, so filling it triggers no preview; the constructor
    // calls showWeek itself at the end.
    connect(room_, &QComboBox::currentIndexChanged, this, [this] { showWeek(); });
    connect(addHolidayButton, &QPushButton::clicked, this, &RateWindow::addHoliday);
    connect(removeHolidayButton, &QPushButton::clicked, this, &RateWindow::removeHoliday);

    // loadPlan sets check_ first; loadHolidays and showWeek overwrite it only when they fail.
    loadPlan();
    loadHolidays();
    showWeek();
}

QStringList RateWindow::roomCaptions() const {
    QStringList captions;
    for (const Room& r : rooms_) captions << r.caption;
    return captions;
}

void RateWindow::loadPlan() {
    QStringList unreadable;
    QList<RateRule> rules;
    try {
        // The store reports rules it could not read through the list; an exception is added to the
        // same list, with rules left empty.
        rules = rateStore::rules(db_, &unreadable);
    } catch (const std::exception& e) {
        unreadable << errorText(e);
    }
    plan_->setRowCount(0);
    for (const RateRule& rule : rules) {
        const RateRuleText t = ruleText(rule);
        const int row = plan_->rowCount();
        plan_->insertRow(row);
        const QStringList cells = {t.rooms,       t.kind,     t.day,        t.price,
                                   t.dayUseHours, t.checkout, t.extraPrice, t.extraMinutes};
        for (int c = 0; c < cells.size(); ++c)
            plan_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // With nothing unreadable the join is empty and the message line is cleared.
    check_->setText(unreadable.join(u'\n'));
}

// rowOf maps each readable rule's index to its 1-based table row. Example: rows 1 and 3 read but
// row 2 fails, so rules = [r1, r3] and rowOf = [1, 3]. A cross-rule problem on index 1 is then
// reported as "3행".
bool RateWindow::savePlan() {
    problems_.clear();
    QList<RateRule> rules;
    QList<int> rowOf;
    const auto cell = [&](int row, int column) {
        const QTableWidgetItem* item = plan_->item(row, column);
        // A cell never created counts as empty text.
        return item ? item->text() : QString();
    };
    for (int row = 0; row < plan_->rowCount(); ++row) {
        const RuleReading reading =
            readRule({cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3), cell(row, 4),
                      cell(row, 5), cell(row, 6), cell(row, 7)});
        for (const QString& p : reading.problems)
            problems_ << QStringLiteral("%1행: %2").arg(row + 1).arg(p);
        if (reading.rule) {
            rules << *reading.rule;
            rowOf << row + 1;
        }
    }
    problems_ << planProblems(rules, roomCaptions(),
                              [&](int i) { return QStringLiteral("%1행").arg(rowOf.at(i)); });
    // The store is touched only when every row and the plan as a whole passed. A store failure
    // also lands in problems_, so the method then returns false.
    if (problems_.isEmpty()) {
        try {
            rateStore::replaceRules(db_, rules);
        } catch (const std::exception& e) {
            problems_ << errorText(e);
        }
    }
    if (!problems_.isEmpty()) {
        check_->setText(QStringLiteral("저장하지 않았습니다:\n") + problems_.join(u'\n'));
        return false;
    }
    check_->setText(QStringLiteral("저장했습니다 (규칙 %1개)").arg(rules.size()));
    // The callback and the preview run only after a successful write, so the desk and the preview
    // follow the stored plan.
    if (changed) changed();
    showWeek();
    return true;
}

void RateWindow::loadHolidays() {
    holidays_->setRowCount(0);
    QList<Holiday> list;
    try {
        // On a store error the table is left empty and the error shows on the shared line.
        list = rateStore::holidays(db_);
    } catch (const std::exception& e) {
        check_->setText(errorText(e));
    }
    for (const Holiday& h : list) {
        const int row = holidays_->rowCount();
        holidays_->insertRow(row);
        holidays_->setItem(row, 0, fixed(h.date.toString(QStringLiteral("yyyy-MM-dd"))));
        holidays_->setItem(row, 1, fixed(h.name));
    }
}

void RateWindow::showWeek() {
    RateBook book;
    try {
        // The book is reloaded from the database each time, so the preview shows the stored plan,
        // not unsaved table edits. On failure the old preview stays.
        book.load(db_);
    } catch (const std::exception& e) {
        check_->setText(errorText(e));
        return;
    }
    const int index = room_->currentIndex();
    // Out of range, as with no rooms or index -1, a default Room with an empty caption and zero
    // fees is used.
    const Room room = index >= 0 && index < rooms_.size() ? rooms_.at(index) : Room{};
    const QList<RateWeekDay> days = rateWeek(book.plan, book.holidays, room.caption, today_, 14,
                                             room.dayUseFee, room.overnightFee);
    week_->setRowCount(0);
    for (const RateWeekDay& d : days) {
        const int row = week_->rowCount();
        week_->insertRow(row);
        const QString type =
            d.holiday.isEmpty() ? d.dayType : d.dayType + QStringLiteral(" (") + d.holiday + u')';
        const QStringList cells = {
            QLocale(QLocale::Korean).toString(d.date, QStringLiteral("MM-dd ddd")),
            type,
            won(d.dayUse.amount),
            d.dayUse.why,
            won(d.overnight.amount),
            d.overnight.why};
        for (int c = 0; c < cells.size(); ++c) week_->setItem(row, c, fixed(cells[c]));
    }
}

void RateWindow::addHoliday() {
    // A name that is blank after trimming is refused before the store is called.
    const QString name = holidayName_->text().trimmed();
    if (name.isEmpty()) {
        check_->setText(QStringLiteral("공휴일의 이름을 넣어 주십시오"));
        return;
    }
    try {
        rateStore::addHoliday(db_, holidayDate_->date(), name);
    } catch (const std::exception& e) {
        // On failure the typed name stays in the box, so the owner can try again.
        check_->setText(errorText(e));
        return;
    }
    holidayName_->clear();
    loadHolidays();
    showWeek();
    if (changed) changed();
}

void RateWindow::removeHoliday() {
    const int row = holidays_->currentRow();
    if (row < 0) return;
    // The date is read back from column 0, written in the same yyyy-MM-dd format by loadHolidays.
    const QDate date =
        QDate::fromString(holidays_->item(row, 0)->text(), QStringLiteral("yyyy-MM-dd"));
    try {
        rateStore::removeHoliday(db_, date);
    } catch (const std::exception& e) {
        check_->setText(errorText(e));
        return;
    }
    loadHolidays();
    showWeek();
    if (changed) changed();
}
