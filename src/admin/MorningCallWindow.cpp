/*
 * MorningCallWindow shows the rows of a MorningCallList in a three-column grid. A click or Return
 * on the call or memo column runs a picker that gets the cell's text and returns an optional new
 * text. The defaults run AlarmWindow or MemoWindow modally, and setPickers can replace them. Each
 * accepted text goes into the list and fill redraws the whole grid. The typed path runs room box,
 * Return, time box, Return, setTypedCall. Nothing reaches the board until saveChanges calls
 * MorningCallList::save, and the window then closes with accept.
 */
#include "admin/MorningCallWindow.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

#include "board/BoardModel.h"

namespace {
// Fixed pixel sizes of the list window and the alarm window.
constexpr int kWidth = 611;
constexpr int kHeight = 712;
constexpr int kHeaderHeight = 22;
constexpr int kAlarmWidth = 280;
// The typed call and the next-call line above the grid.
constexpr int kTopHeight = 64;

constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QFont codingFont() {
    QFont f(QStringLiteral("굴림체"));
    f.setPixelSize(12);
    return f;
}

QLabel* label(QWidget* parent, const QString& text, QRect place) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(place);
    return l;
}

// "2006-04-02 07:00" as the clerk reads it beside now: "07:00" today,
// "내일 07:00", else the whole text.
QString whenText(const QString& call, const QDate& today) {
    // fromText turns an unreadable call into today at 0:00, so a call that does not come back as
    // the same text is shown unchanged. mid(11) is the HH:mm after the date and the space. For
    // example, a call for today at 07:00 reads as "오늘 07:00".
    const AlarmTime t = AlarmTime::fromText(call, today);
    const QString time = call.mid(11);
    if (t.text() != call) return call;
    if (t.date == today) return QStringLiteral("오늘 ") + time;
    if (t.date == today.addDays(1)) return QStringLiteral("내일 ") + time;
    return call;
}
}  // namespace

MorningCallWindow::MorningCallWindow(BoardModel& board, QWidget* parent)
    : EditingDialog(board.context().dialogs, parent, kFlags), board_(board), list_(board) {
    setObjectName(QStringLiteral("morningCallWindow"));
    setWindowTitle(QStringLiteral("모닝콜/메모 설정"));
    setFont(codingFont());

    label(this, QStringLiteral("방번호"), QRect(8, 8, 48, 24));
    roomBox_ = new QLineEdit(this);
    roomBox_->setObjectName(QStringLiteral("roomBox"));
    roomBox_->setGeometry(58, 8, 60, 24);
    roomBox_->setMaxLength(8);
    label(this, QStringLiteral("호  시간"), QRect(122, 8, 64, 24));
    timeBox_ = new QTimeEdit(this);
    timeBox_->setObjectName(QStringLiteral("timeBox"));
    timeBox_->setDisplayFormat(QStringLiteral("HH:mm"));
    timeBox_->setGeometry(188, 8, 80, 24);
    timeBox_->setTime(QTime(7, 0));
    auto* set = button(this, QStringLiteral("setCallButton"), QStringLiteral("모닝콜 설정"));
    set->setGeometry(276, 7, 110, 26);
    status_ = label(this, QString(), QRect(394, 8, kWidth - 402, 24));
    status_->setObjectName(QStringLiteral("statusLine"));
    nextCall_ = label(this, QString(), QRect(8, 36, kWidth - 16, 22));
    nextCall_->setObjectName(QStringLiteral("nextCallLine"));
    QFont bold = codingFont();
    bold.setBold(true);
    nextCall_->setFont(bold);
    // These three filters carry the Return key: from the room box to the time box, from the time
    // box to setTypedCall, and from the grid to editCell.
    roomBox_->installEventFilter(this);
    timeBox_->installEventFilter(this);
    connect(set, &QPushButton::clicked, this, &MorningCallWindow::setTypedCall);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("sg1"));
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("룸번호"), QStringLiteral("모닝콜 시간"), QStringLiteral("메모사항")});
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->setColumnWidth(0, 50);
    grid_->setColumnWidth(1, 140);
    grid_->setColumnWidth(2, 380);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Cells are never edited in place; the pickers are the only way to change a cell.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellClicked, this, &MorningCallWindow::editCell);

    auto* save = button(this, QStringLiteral("saveButton"), QStringLiteral("저장"));
    auto* close = button(this, QStringLiteral("closeButton"), QStringLiteral("닫기"));
    connect(save, &QPushButton::clicked, this, &MorningCallWindow::saveChanges);
    connect(close, &QPushButton::clicked, this, &MorningCallWindow::closeAsked);

    // Fixed places, as the desk's other windows have them.
    grid_->setGeometry(8, kTopHeight, kWidth - 16, kHeight - 48 - kTopHeight);
    grid_->horizontalHeader()->setFixedHeight(kHeaderHeight);
    save->setGeometry(kWidth - 184, kHeight - 40, 84, 30);
    close->setGeometry(kWidth - 92, kHeight - 40, 84, 30);
    setFixedSize(kWidth, kHeight);

    // The default pickers open a modal window and return its result() after exec. The alarm
    // window's clear button yields an empty string, which setCall stores as no call.
    pickAlarm_ = [this](const QString& current) -> std::optional<QString> {
        AlarmWindow alarm(board_, current, this);
        alarm.exec();
        return alarm.result();
    };
    askMemo_ = [this](const QString& current) -> std::optional<QString> {
        MemoWindow memo(board_, current, this);
        memo.exec();
        return memo.result();
    };
    fill();
    roomBox_->setFocus();
}

// Replaces both pickers. Each picker receives the cell's current text and returns the new text, or
// nothing to leave the row alone.
void MorningCallWindow::setPickers(Ask alarm, Ask memo) {
    pickAlarm_ = std::move(alarm);
    askMemo_ = std::move(memo);
}

// Reuses the cells already made, creates the missing ones and rewrites every text. In the call
// column, the row that nextDue finds against now is drawn bold in magenta, and every other row
// goes back to the normal font and colour.
void MorningCallWindow::fill() {
    const auto& rows = list_.rows();
    const int next = list_.nextDue(board_.now());
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const MorningCallList::Row& row = rows[r];
        const QString texts[] = {row.room, row.call, row.memo};
        for (int c = 0; c < 3; ++c) {
            auto* item = grid_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            item->setText(texts[c]);
            if (c == 0) item->setBackground(palette().button());
            if (c == 1) {
                QFont f = grid_->font();
                f.setBold(r == next);
                item->setFont(f);
                item->setForeground(r == next ? QColor(255, 0, 255) : palette().text().color());
            }
        }
    }
    nextCall_->setText(nextCallText());
}

QString MorningCallWindow::nextCallText() const {
    const int next = list_.nextDue(board_.now());
    if (next < 0) return QStringLiteral("다음 모닝콜: 없음");
    const MorningCallList::Row& row = list_.rows()[next];
    return QStringLiteral("다음 모닝콜: %1  %2")
        .arg(row.room, whenText(row.call, board_.now().date()));
}

void MorningCallWindow::editCell(int row, int column) {
    // currentRow is -1 when nothing is selected, which Return in an unselected grid can send.
    if (row < 0 || row >= list_.rows().size()) return;
    if (column == 1) {
        if (const auto call = pickAlarm_(list_.rows()[row].call)) list_.setCall(row, *call);
    } else if (column == 2) {
        // A memo refused by setMemo leaves the row as it was; the grid is redrawn all the same.
        if (const auto memo = askMemo_(list_.rows()[row].memo)) list_.setMemo(row, *memo);
    } else {
        // The room column has no picker and needs no redraw.
        return;
    }
    fill();
}

void MorningCallWindow::setTypedCall() {
    const QString typed = roomBox_->text().trimmed();
    // rowOfRoom also gives -1 for an empty box, which gets its own message.
    const int row = list_.rowOfRoom(typed);
    if (row < 0) {
        board_.showError(typed.isEmpty()
                             ? QStringLiteral("모닝콜을 맞출 방번호를 입력해 주십시오")
                             : QStringLiteral("%1호는 보드에 없는 방입니다").arg(typed));
        roomBox_->selectAll();
        roomBox_->setFocus();
        return;
    }
    // The typed time is placed at its next occurrence: today, or tomorrow when it has already
    // passed.
    const QString call = AlarmTime::nextAt(timeBox_->time(), board_.now()).text();
    list_.setCall(row, call);
    fill();
    grid_->setCurrentCell(row, 1);
    // The call is held only in the list, and the status line says so until 저장 is pressed.
    status_->setText(QStringLiteral("%1 %2, 저장 필요")
                         .arg(list_.rows()[row].room, whenText(call, board_.now().date())));
    roomBox_->clear();
    roomBox_->setFocus();
}

bool MorningCallWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are consumed on the three watched widgets. Every other key and widget
        // goes on to EditingDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == grid_) {
                editCell(grid_->currentRow(), grid_->currentColumn());
                return true;
            }
            if (watched == roomBox_) {
                timeBox_->setFocus();
                timeBox_->setSelectedSection(QDateTimeEdit::HourSection);
                return true;
            }
            if (watched == timeBox_) {
                setTypedCall();
                return true;
            }
        }
    }
    return EditingDialog::eventFilter(watched, event);
}

bool MorningCallWindow::saveChanges() {
    // A failed save keeps the window open with its edits.
    if (!list_.save()) return false;
    accept();
    return true;
}

// ---- the alarm window ----------------------------------------------------

AlarmWindow::AlarmWindow(BoardModel& board, const QString& call, QWidget* parent)
    : EditingDialog(board.context().dialogs, parent, kFlags), board_(board) {
    setObjectName(QStringLiteral("alarmWindow"));
    setWindowTitle(QStringLiteral("알람시간 설정"));
    setFont(codingFont());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
    setPalette(p);

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("Mcd"));
    // The boxes do not wrap, so the arrows stop at 0 and at the maximum.
    const auto spin = [this](const QString& name, int max, int step) {
        auto* s = new TwoDigitBox(this);
        s->setObjectName(name);
        s->setRange(0, max);
        s->setSingleStep(step);
        s->setWrapping(false);
        return s;
    };
    // The arrows step the minutes by five; any minute can be typed.
    hour_ = spin(QStringLiteral("hourBox"), 23, 1);
    minute_ = spin(QStringLiteral("minuteBox"), 59, 5);

    // opened_ is what hasUnsavedChanges compares against. An empty or unreadable call opens on
    // today at 0:00.
    opened_ = AlarmTime::fromText(call, board_.now().date());
    calendar_->setSelectedDate(opened_.date);
    hour_->setValue(opened_.hour);
    minute_->setValue(opened_.minute);
    if (call.isEmpty()) calendar_->setFocus();

    auto* save = button(this, QStringLiteral("saveButton"), QStringLiteral("저장"));
    auto* close = button(this, QStringLiteral("closeButton"), QStringLiteral("닫기"));
    auto* clear = button(this, QStringLiteral("clearButton"), QStringLiteral("모닝콜 해제"));
    connect(save, &QPushButton::clicked, this, &AlarmWindow::saveChanges);
    connect(close, &QPushButton::clicked, this, &AlarmWindow::closeAsked);
    // Clearing returns an empty string and closes at once, with no past check and no question
    // asked.
    connect(clear, &QPushButton::clicked, this, [this] {
        result_ = QString();
        accept();
    });

    calendar_->setGeometry(8, 8, kAlarmWidth - 16, 200);
    label(this, QStringLiteral("시간설정"), QRect(8, 218, 60, 24));
    hour_->setGeometry(72, 218, 56, 24);
    auto* colon = label(this, QStringLiteral(":"), QRect(128, 218, 16, 24));
    colon->setAlignment(Qt::AlignCenter);
    minute_->setGeometry(144, 218, 56, 24);
    save->setGeometry(8, 254, 80, 28);
    close->setGeometry(96, 254, 80, 28);
    clear->setGeometry(8, 288, kAlarmWidth - 16, 28);
    setFixedSize(kAlarmWidth, 324);
}

AlarmTime AlarmWindow::chosen() const {
    return {calendar_->selectedDate(), hour_->value(), minute_->value()};
}

// Compared as text, so only a different date or minute counts as a change.
bool AlarmWindow::hasUnsavedChanges() const { return chosen().text() != opened_.text(); }

bool AlarmWindow::saveChanges() {
    const AlarmTime t = chosen();
    // isPast is strict, so the current minute is still accepted.
    if (t.isPast(board_.now())) {
        board_.showError(
            QStringLiteral("이미 지난 시간입니다. 모닝콜은 지금 이후로 맞춰 주십시오"));
        return false;
    }
    result_ = t.text();
    accept();
    return true;
}

// ---- the memo box --------------------------------------------------------

MemoWindow::MemoWindow(BoardModel& board, const QString& memo, QWidget* parent)
    : EditingDialog(board.context().dialogs, parent, kFlags), opened_(memo) {
    setObjectName(QStringLiteral("memoWindow"));
    setWindowTitle(QStringLiteral("메모사항"));
    setFont(codingFont());
    label(this, QStringLiteral("메모사항을 입력해 주십시오"), QRect(8, 8, 384, 22));
    box_ = new QLineEdit(memo, this);
    box_->setObjectName(QStringLiteral("memoBox"));
    box_->setGeometry(8, 32, 384, 24);
    auto* save = button(this, QStringLiteral("saveButton"), QStringLiteral("저장"));
    auto* close = button(this, QStringLiteral("closeButton"), QStringLiteral("닫기"));
    save->setGeometry(220, 66, 84, 28);
    close->setGeometry(308, 66, 84, 28);
    connect(save, &QPushButton::clicked, this, &MemoWindow::saveChanges);
    connect(close, &QPushButton::clicked, this, &MemoWindow::closeAsked);
    // Return in the box saves, just like the button.
    connect(box_, &QLineEdit::returnPressed, this, &MemoWindow::saveChanges);
    setFixedSize(400, 102);
    box_->setFocus();
}

bool MemoWindow::hasUnsavedChanges() const { return box_->text() != opened_; }

bool MemoWindow::saveChanges() {
    // Every text is accepted here; line breaks and characters CP949 cannot hold are refused later
    // by MorningCallList::setMemo.
    result_ = box_->text();
    accept();
    return true;
}
