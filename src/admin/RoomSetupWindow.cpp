/*
 * Shows one board slot's history and, depending on the signed-in grade, lets the clerk set its
 * fees or its room number and key. The window grows to reveal a fee area or both areas.
 * setDesignHeight hides every area that lies below the current height. Fees are written straight
 * into the board's RoomSlot. A new room number and key, or a reset request, are only recorded in
 * result_ for the caller. EditingDialog uses hasUnsavedChanges and saveChanges on closing; both
 * rely on feesEdited and roomEdited, which compare the boxes with what is already stored.
 */
#include "admin/RoomSetupWindow.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "board/BoardModel.h"
#include "board/DeskSession.h"
#include "board/RoomSetupRules.h"
#include "controls/PaintedFrame.h"
#include "platform/Assets.h"
#include "platform/Errors.h"
#include "settlement/NumberFormat.h"
#include "store/Query.h"

namespace {
// The window's frame and caption take this much of its outer height.
constexpr int kFrameHeight = 22;
constexpr int kWidth = 356;
// Each history row, and the header at two pixels more, is this tall.
constexpr int kRowHeight = 20;
// Picture names passed to the board's assets; the arrow points down while collapsed and up while
// an area is open.
const QString kArrowUp = QStringLiteral("arrow3u.bmp");
const QString kArrowDown = QStringLiteral("arrow3d.bmp");

// The text colour of a history row, by its state word; invalid for the
// words painted normally.
QColor rowColour(const QString& word) {
    static const QStringList overnight = {QStringLiteral("숙박"), QStringLiteral("숙박전환"),
                                          QStringLiteral("숙박유지"), QStringLiteral("숙박취소")};
    static const QStringList dayUse = {QStringLiteral("대실"), QStringLiteral("대실전환"),
                                       QStringLiteral("대실유지"), QStringLiteral("대실취소")};
    if (overnight.contains(word)) return QColor(255, 0, 0);
    if (dayUse.contains(word)) return QColor(0, 0, 255);
    if (word == QStringLiteral("청소")) return QColor(128, 128, 128);
    if (word == QStringLiteral("퇴실") || word == QStringLiteral("외출"))
        return QColor(128, 0, 128);
    if (word == QStringLiteral("완료")) return QColor(0, 128, 0);
    return QColor();
}

// Cells with a row colour are filled again and their text drawn two pixels
// in from the top-left corner, in that colour.
class HistoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The default painting runs first. For a coloured cell, the background is then filled over
        // and the text redrawn, so a selected row keeps its highlight with coloured text.
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (!colour.isValid()) return;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->fillRect(option.rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setFont(option.font);
        painter->setPen(colour.value<QBrush>().color());
        painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

QLabel* caption(QWidget* parent, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, QRect place) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

RoomSetupWindow::RoomSetupWindow(BoardModel& board, int slot, const QString& room, Query& history,
                                 std::function<void(QWidget*)> signIn, QWidget* parent)
    : EditingDialog(board.context().dialogs, parent,
                    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      board_(board),
      session_(board.context().session),
      slot_(slot),
      room_(room),
      signIn_(std::move(signIn)) {
    setObjectName(QStringLiteral("roomSetupWindow"));
    // The window opens at a fixed position on the screen, not relative to the board.
    move(315, 96);
    QFont font(QStringLiteral("굴림체"));
    font.setPixelSize(12);
    setFont(font);

    // A plain raised plate: a picture here would read as the board behind.
    background_ = new PaintedFrame(this);
    background_->setObjectName(QStringLiteral("background"));
    background_->setColor(QColor(0xEB, 0xEB, 0xE0));
    background_->setBevelStyle(PaintedFrame::BevelRaised);

    historyGrid_ = new QTableWidget(this);
    historyGrid_->setObjectName(QStringLiteral("historyGrid"));
    historyGrid_->setGeometry(2, 4, kWidth - 4, 264);
    // The grid is filled from the query once, while the window is built; later changes to the
    // history do not appear.
    fillGrid(history);

    setupToggle_ = button(this, QStringLiteral("setupToggle"), QStringLiteral("룸설정"),
                          QRect(6, 274, 220, 28));
    auto* close = button(this, QStringLiteral("closeButton"), QStringLiteral("닫기"),
                         QRect(kWidth - 106, 274, 100, 28));

    // The fee area starts at y 306 and the room area at y 375. setDesignHeight shows each one only
    // once the height reaches it.
    feeArea_ = new QWidget(this);
    feeArea_->setGeometry(0, 306, kWidth, 69);
    caption(feeArea_, QStringLiteral("대실요금"), QRect(14, 6, 70, 23));
    dayUseFeeBox_ = numberBox(feeArea_, QStringLiteral("dayUseFeeBox"), 6, QRect(86, 6, 100, 23),
                              QColor(255, 255, 0));
    caption(feeArea_, QStringLiteral("원"), QRect(190, 6, 20, 23));
    caption(feeArea_, QStringLiteral("숙박요금"), QRect(14, 38, 70, 23));
    overnightFeeBox_ = numberBox(feeArea_, QStringLiteral("overnightFeeBox"), 6,
                                 QRect(86, 38, 100, 23), QColor(0, 255, 255));
    caption(feeArea_, QStringLiteral("원"), QRect(190, 38, 20, 23));
    auto* saveFees = button(feeArea_, QStringLiteral("saveFeesButton"), QStringLiteral("저장"),
                            QRect(kWidth - 106, 20, 100, 28));

    roomArea_ = new QWidget(this);
    roomArea_->setGeometry(0, 375, kWidth, 72);
    caption(roomArea_, QStringLiteral("방번호"), QRect(14, 6, 56, 23));
    roomNumberBox_ = numberBox(roomArea_, QStringLiteral("roomNumberBox"), 3, QRect(72, 6, 48, 23),
                               QColor(255, 255, 255));
    caption(roomArea_, QStringLiteral("호"), QRect(124, 6, 20, 23));
    caption(roomArea_, QStringLiteral("Key값"), QRect(150, 6, 48, 23));
    keyNumberBox_ = numberBox(roomArea_, QStringLiteral("keyNumberBox"), 3, QRect(200, 6, 44, 23),
                              QColor(166, 202, 240));
    saveRoomButton_ = button(roomArea_, QStringLiteral("saveRoomButton"), QStringLiteral("저장"),
                             QRect(kWidth - 106, 4, 100, 27));
    resetButton_ = button(roomArea_, QStringLiteral("resetButton"),
                          QStringLiteral(" 룸설정 초기화"), QRect(6, 38, kWidth - 12, 28));

    connect(setupToggle_, &QPushButton::clicked, this, &RoomSetupWindow::toggleSetup);
    connect(close, &QPushButton::clicked, this, &RoomSetupWindow::closeAsked);
    connect(saveFees, &QPushButton::clicked, this, &RoomSetupWindow::saveFees);
    connect(saveRoomButton_, &QPushButton::clicked, this, &RoomSetupWindow::saveRoom);
    // A reset is only flagged and the window accepted; the caller acts on resetRequested.
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        result_.resetRequested = true;
        accept();
    });
    connect(roomNumberBox_, &QLineEdit::textChanged, this, &RoomSetupWindow::onRoomNumberEdited);
    // The filter watches this box for focus loss, so eventFilter can check the number against
    // other rooms.
    roomNumberBox_->installEventFilter(this);

    // Starts collapsed, so both areas are hidden. The arrow picture may fail to load, which is
    // shown as an error rather than stopping construction.
    setDesignHeight(kCollapsed);
    try {
        setArrow(kArrowDown);
    } catch (const std::exception& e) {
        board_.showError(errorText(e));
    }
    // Stays off until onRoomNumberEdited accepts a typed number.
    saveRoomButton_->setEnabled(false);
    if (room_ != RoomSlot::noRoomCaption()) {
        setupToggle_->setText(room_ + QStringLiteral("호 룸설정"));
        setWindowTitle(room_ + QStringLiteral("호 내역"));
    } else {
        // A place on the board that has no room yet.
        setWindowTitle(QStringLiteral("새 객실 설정"));
    }
    // An empty slot has no room to reset, so the reset button shows only for a named room.
    resetButton_->setVisible(room_ != RoomSlot::noRoomCaption());
}

QLineEdit* RoomSetupWindow::numberBox(QWidget* area, const QString& name, int maxLength,
                                      QRect place, const QColor& colour) {
    auto* box = new QLineEdit(area);
    box->setObjectName(name);
    box->setGeometry(place);
    // Fee boxes take 6 digits, at most 999999; room and key boxes take 3.
    box->setMaxLength(maxLength);
    // The board's font: the window's own fixed-width one slashes its zeros,
    // and a fee must read as a fee.
    QFont font(QStringLiteral("굴림"));
    font.setBold(true);
    font.setPixelSize(13);
    box->setFont(font);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Digits only: every other key, and pasted text, is refused.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
    return box;
}

// History fields: 0 room, 1 an eight-digit date split 4-2-2, 2 a four-digit time, 3 the state
// word, 4 the input kind. Example: a time of "0930" shows as "09:30".
void RoomSetupWindow::fillGrid(Query& history) {
    historyGrid_->setColumnCount(6);
    historyGrid_->setHorizontalHeaderLabels({QStringLiteral("순번"), QStringLiteral("방번호"),
                                             QStringLiteral("상태"), QStringLiteral("날짜"),
                                             QStringLiteral("시간"), QStringLiteral("입력")});
    const int widths[] = {35, 50, 70, 87, 52, 46};
    for (int c = 0; c < 6; ++c) historyGrid_->setColumnWidth(c, widths[c]);
    QFont gridFont(QStringLiteral("굴림체"));
    gridFont.setPointSize(12);
    historyGrid_->setFont(gridFont);
    historyGrid_->verticalHeader()->hide();
    historyGrid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    historyGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    historyGrid_->horizontalHeader()->setFixedHeight(kRowHeight + 2);
    historyGrid_->horizontalHeader()->setSectionsClickable(false);
    // The last column takes what the scroll bar leaves of its width.
    historyGrid_->horizontalHeader()->setStretchLastSection(true);
    historyGrid_->setFrameShape(QFrame::NoFrame);
    historyGrid_->horizontalHeader()->setHighlightSections(false);
    historyGrid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #f0f0f0; border: none;"
                       " border-bottom: 1px solid #808080; padding-left: 2px; }"));
    historyGrid_->setShowGrid(false);
    historyGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    historyGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    historyGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    historyGrid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    historyGrid_->setItemDelegate(new HistoryDelegate(historyGrid_));

    // A room without history still shows one empty row under the header.
    historyGrid_->setRowCount(std::max(1, history.rowCount()));
    history.first();
    // Stops at rowCount or at the end of the query, whichever comes first. number is the 1-based
    // label, and row number - 1 of the grid holds it.
    for (int number = 1; number <= history.rowCount() && !history.atEnd(); ++number) {
        const QString date = history.field(1);
        const QString time = history.field(2);
        const QString action = history.field(3);
        const QStringList cells = {
            QString::number(number),
            history.field(0) + QStringLiteral("호"),
            action,
            date.mid(0, 4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.mid(6, 2),
            time.mid(0, 2) + QLatin1Char(':') + time.mid(2, 2),
            history.field(4) == QStringLiteral("0") ? QStringLiteral("지정")
                                                    : QStringLiteral("신호"),
        };
        const QColor colour = rowColour(action);
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (colour.isValid()) item->setForeground(colour);
            historyGrid_->setItem(number - 1, c, item);
        }
        history.next();
    }
    // The numbering column cannot be selected, filled or not.
    for (int r = 0; r < historyGrid_->rowCount(); ++r) {
        if (!historyGrid_->item(r, 0)) historyGrid_->setItem(r, 0, new QTableWidgetItem);
        // Enabled only, so the numbering cell cannot be selected; missing cells are created first
        // so that every row has one.
        historyGrid_->item(r, 0)->setFlags(Qt::ItemIsEnabled);
    }
}

void RoomSetupWindow::setDesignHeight(int height) {
    designHeight_ = height;
    // Each area is visible only when the height is at least its threshold, so the fee area shows
    // in both open views and the room area only in the full one.
    feeArea_->setVisible(height >= kFees);
    roomArea_->setVisible(height >= kFull);
    setFixedSize(kWidth, height - kFrameHeight);
}

void RoomSetupWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The plate is resized on every resize, which follows each setFixedSize.
    background_->setGeometry(rect());
}

void RoomSetupWindow::setArrow(const QString& picture) {
    // The picture is loaded through the assets, which may throw. arrow_ is updated only after the
    // icon is set, so a failure keeps the old name.
    setupToggle_->setIcon(QIcon(QPixmap::fromImage(board_.context().assets.picture(picture))));
    arrow_ = picture;
}

// Opens the fee view (kFees) or the full view (kFull) from the collapsed
// one, or collapses whatever is open.
void RoomSetupWindow::toggle(int openHeight) {
    // Each opening fills the boxes again from the slot, so typing left unsaved from a previous
    // opening is replaced. An empty slot leaves them as they were.
    if (designHeight_ == kCollapsed) {
        setDesignHeight(openHeight);
        setArrow(kArrowUp);
        if (room_ != RoomSlot::noRoomCaption()) {
            const RoomSlot& s = board_.slot(slot_);
            if (openHeight == kFull) roomNumberBox_->setText(room_);
            dayUseFeeBox_->setText(QString::number(s.dayUseFee));
            overnightFeeBox_->setText(QString::number(s.overnightFee));
            // A keyCode of 0 leaves the key box untouched; otherwise 128 is subtracted, so 133
            // shows as 5.
            if (openHeight == kFull && s.keyCode != 0)
                keyNumberBox_->setText(QString::number(int(s.keyCode) - 128));
        }
    } else {
        setDesignHeight(kCollapsed);
        setArrow(kArrowDown);
    }
    (openHeight == kFull ? roomNumberBox_ : dayUseFeeBox_)->setFocus();
}

// Grade 0 must sign in first: the clerk is asked, gradeToCheck is set to 1, signIn runs and the
// grade is read again. Grade 1 opens the fee view and grade 3 the full view. Any other grade, such
// as 2, or 0 after a declined or failed sign-in, does nothing.
void RoomSetupWindow::toggleSetup() {
    try {
        int level = session_.grade;
        if (level == 0) {
            if (!board_.askYesNo(QStringLiteral("사용자 인증을 하셔야 합니다. 하시겠습니까?")))
                return;
            session_.gradeToCheck = 1;
            if (signIn_) signIn_(this);
            level = session_.grade;
        }
        if (level == 1) toggle(kFees);
        if (level == 3) toggle(kFull);
    } catch (const std::exception& e) {
        board_.showError(errorText(e));
    }
}

bool RoomSetupWindow::saveFees() {
    // Both fees are required; one empty box refuses the save and changes nothing.
    if (dayUseFeeBox_->text().isEmpty() || overnightFeeBox_->text().isEmpty()) {
        board_.showError(QStringLiteral("입력을 하지않고 저장버튼을 누르셨습니다"));
        return false;
    }
    // The fees go straight into the board's slot. The box limits of six digits keep toInt within
    // range, and the validator keeps it numeric.
    RoomSlot& s = board_.slot(slot_);
    s.dayUseFee = dayUseFeeBox_->text().toInt();
    s.overnightFee = overnightFeeBox_->text().toInt();
    result_.feesSaved = true;
    board_.showInfo(QStringLiteral("%1 요금을 저장했습니다: 대실 %2원, 숙박 %3원")
                        .arg(room_ != RoomSlot::noRoomCaption() ? room_ + QStringLiteral("호")
                                                                : QStringLiteral("새 객실"),
                             numberFormat(QString::number(s.dayUseFee)),
                             numberFormat(QString::number(s.overnightFee))));
    return true;
}

bool RoomSetupWindow::saveRoom() {
    const QString number = roomNumberBox_->text();
    const QString key = keyNumberBox_->text();
    // An empty refusal means the number and key were accepted. A refusal text starting with "Key"
    // is about the key box, so the focus goes there; any other refusal focuses the room box.
    const QString refused = roomSetup::refusal(board_, slot_, number, key);
    if (!refused.isEmpty()) {
        board_.showError(refused);
        (refused.startsWith(QStringLiteral("Key")) ? keyNumberBox_ : roomNumberBox_)->setFocus();
        return false;
    }
    // Only result_ records the new room and key; the board slot is not changed here.
    result_.newRoomName = number;
    result_.newKeyCode = roomSetup::keyCodeOf(key);
    board_.showInfo(key.isEmpty()
                        ? QStringLiteral("방번호 %1호를 저장했습니다 (Key값 없음)").arg(number)
                        : QStringLiteral("방번호 %1호, Key값 %2번을 저장했습니다").arg(number, key));
    return true;
}

bool RoomSetupWindow::feesEdited() const {
    // A hidden area counts as unedited. Once saveFees has written the slot, the boxes match it
    // again and count as unedited.
    if (!feeArea_->isVisible()) return false;
    const RoomSlot& s = board_.slot(slot_);
    return dayUseFeeBox_->text() != QString::number(s.dayUseFee) ||
           overnightFeeBox_->text() != QString::number(s.overnightFee);
}

bool RoomSetupWindow::roomEdited() const {
    // An empty room number is not an edit. Comparison is against the last saved values in result_,
    // or the original room and key code when nothing was saved.
    if (!roomArea_->isVisible() || roomNumberBox_->text().isEmpty()) return false;
    const RoomSlot& s = board_.slot(slot_);
    const QString savedNumber = result_.newRoomName.isEmpty() ? room_ : result_.newRoomName;
    const int savedKey = result_.newRoomName.isEmpty() ? s.keyCode : result_.newKeyCode;
    return roomNumberBox_->text() != savedNumber ||
           roomSetup::keyCodeOf(keyNumberBox_->text()) != savedKey;
}

bool RoomSetupWindow::hasUnsavedChanges() const { return feesEdited() || roomEdited(); }

bool RoomSetupWindow::saveChanges() {
    // Fees are saved first; a refused save stops there and returns false, so the close is held
    // back.
    if (feesEdited() && !saveFees()) return false;
    if (roomEdited() && !saveRoom()) return false;
    return true;
}

void RoomSetupWindow::onRoomNumberEdited(const QString& text) {
    // Only enables the save button and moves the focus on; checkRoomNumber is what disables the
    // button again.
    if (!RoomSlot::isNewRoomNumber(text)) return;
    saveRoomButton_->setEnabled(true);
    keyNumberBox_->setFocus();
}

// Leaving the room number box for another control of the window checks that
// no other room has the number already.
void RoomSetupWindow::checkRoomNumber() {
    const QString text = roomNumberBox_->text();
    // Keeping the window's own current number is never a clash. Slots are counted from 1 to kSlots
    // inclusive.
    if (text == room_) return;
    int taken = 0;
    for (int n = 1; n <= BoardModel::kSlots; ++n)
        if (board_.slot(n).roomCaption() == text) ++taken;
    if (taken == 0) return;
    // On a clash the save button is turned off and the box emptied, so the clerk must type another
    // number.
    saveRoomButton_->setEnabled(false);
    board_.showError(QStringLiteral("이미 지정된 방번호 입니다"));
    roomNumberBox_->clear();
    roomNumberBox_->setFocus();
}

bool RoomSetupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == roomNumberBox_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking the focus (a message box, the password
        // window) is not leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            checkRoomNumber();
    }
    // The event is always passed on, so the box still loses focus normally after the check.
    return QDialog::eventFilter(watched, event);
}
