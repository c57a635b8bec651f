/*
 * Builds a fixed-size dialog of a question bar and a row of action buttons with 취 소 last, then
 * rows stacked downward by addRow, each of which grows the dialog: payment and ID check from the
 * constructor, and memo and price change when called later. Each choice button sets one of
 * chosen_, idCheck_ or payment_ and accepts; 취 소 rejects with all three empty. Bad input in the
 * payment or ID row is written into that row and the dialog stays open with what was typed.
 * Nothing here changes the room; callers read the result after the dialog closes.
 */
#include "board/ui/RoomActionPopup.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "money/StayMoney.h"

#include "board/WinColor.h"

namespace {
// Top of every button inside the button area, in pixels.
constexpr int kButtonTop = 16;
// The button columns of the design: an odd number of buttons stands on the
// first row of places, an even number on the places between them, centred.
constexpr std::array<int, 5> kOddPlaces = {8, 110, 213, 316, 419};
constexpr std::array<int, 4> kEvenPlaces = {62, 165, 268, 371};

// Centres count buttons. Odd counts start at (5 - count) / 2 in kOddPlaces, so three buttons stand
// at 110, 213, 316; even counts start at (4 - count) / 2 in kEvenPlaces, so two stand at 165, 268.
// More than five (or four) throws out_of_range from at().
int placeOf(std::size_t i, std::size_t count) {
    if (count % 2 == 1) return kOddPlaces.at((kOddPlaces.size() - count) / 2 + i);
    return kEvenPlaces.at((kEvenPlaces.size() - count) / 2 + i);
}

// 퇴실 first and a cancellation or a change of kind beside it: one place is
// left empty between them, so that a hurried click on 퇴실 cannot land on
// the other.
bool setApart(const RoomOffer& offer) {
    // Three actions plus 취 소 make four buttons.
    return offer.actions.size() == 3 && offer.actions.front() == RoomAction::CheckOut &&
           needsCare(offer.actions[1]);
}

// Index 0 stays at 8 and the rest shift one place right: 8, 213, 316, 419, leaving 110 empty.
int placeApart(std::size_t i) { return kOddPlaces.at(i == 0 ? 0 : i + 1); }

void fill(QWidget* w, WinColor colour) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, toQColor(colour));
    w->setPalette(p);
}
}  // namespace

// Delegates with this year as the upper bound for the birth year.
RoomActionPopup::RoomActionPopup(const RoomOffer& offer, const QString& room, QWidget* parent,
                                 const PaymentAsk& payment)
    : RoomActionPopup(offer, room, QDate::currentDate().year(), parent, payment) {}

RoomActionPopup::RoomActionPopup(const RoomOffer& offer, const QString& room, int currentYear,
                                 QWidget* parent, const PaymentAsk& payment)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ask_(payment) {
    setObjectName(QStringLiteral("roomActionPopup"));
    setWindowTitle(QStringLiteral("확인"));
    // The starting size for the question and buttons; addRow raises the height for each row added.
    setFixedSize(553, 123);
    move(245, 225);
    fill(this, 0xE0EBEB);
    QFont font(QStringLiteral("굴림"));
    font.setPixelSize(13);
    setFont(font);

    auto* questionArea = new QFrame(this);
    questionArea->setObjectName(QStringLiteral("questionArea"));
    questionArea->setGeometry(16, 8, 520, 33);
    questionArea->setFrameStyle(QFrame::Panel | QFrame::Raised);
    fill(questionArea, 0xB3C6C1);
    auto* question = new QLabel(questionArea);
    question->setObjectName(QStringLiteral("question"));
    question->setGeometry(questionArea->rect().adjusted(2, 2, -2, -2));
    question->setAlignment(Qt::AlignCenter);
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(15);
    question->setFont(bold);
    // Kept so prompt() returns the same text as the label.
    prompt_ = QStringLiteral("[") + room + offer.question;
    question->setText(prompt_);

    // A sunken box is a groove: lowered outside, raised inside.
    auto* buttonArea = new QFrame(this);
    buttonArea->setObjectName(QStringLiteral("buttonArea"));
    buttonArea->setGeometry(14, 48, 523, 54);
    buttonArea->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // One more than the actions, for 취 소.
    const std::size_t count = offer.actions.size() + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const bool cancel = i == offer.actions.size();
        auto* b = new QPushButton(
            cancel ? QStringLiteral("취 소") : actionCaption(offer.actions[i]), buttonArea);
        // setApart depends only on the offer, so every button in one popup uses the same layout.
        b->setGeometry(setApart(offer) ? placeApart(i) : placeOf(i, count), kButtonTop, 96, 25);
        // Without autoDefault, Enter in one of the line edits does not press a focused button.
        b->setAutoDefault(false);
        if (cancel) {
            b->setObjectName(QStringLiteral("cancelButton"));
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
        } else {
            const RoomAction action = offer.actions[i];
            b->setObjectName(QStringLiteral("actionButton%1").arg(i + 1));
            // Moving a guest to another room, cancelling or repricing a stay stand out.
            if (action == RoomAction::MoveRoom || needsCare(action)) {
                QPalette red = b->palette();
                red.setColor(QPalette::ButtonText, Qt::red);
                b->setPalette(red);
            }
            // The action is captured by value; chosen_ is set before accept so it can be read once
            // exec returns.
            connect(b, &QPushButton::clicked, this, [this, action] {
                chosen_ = action;
                accept();
            });
        }
        buttons_.push_back(b);
    }
    // The payment row is added before the ID row, so it stands above it.
    if (ask_.hasStay) addPaymentRow();
    if (offer.idCheck) addIdCheckRow(currentYear);
}

// The rows below the buttons stand one under the other.
int RoomActionPopup::addRow(int rowHeight) {
    // Rows begin at nextRowTop_, 108, under the button area, which ends at 102, with 8 px between
    // rows; a payment row of 88 takes 108, moves the next top to 204 and makes the dialog 205
    // high.
    const int top = nextRowTop_;
    nextRowTop_ += rowHeight + 8;
    setFixedSize(553, nextRowTop_ + 1);
    return top;
}

void RoomActionPopup::addIdCheckRow(int currentYear) {
    const int top = addRow(66);
    auto* area = new QFrame(this);
    area->setObjectName(QStringLiteral("idCheckArea"));
    area->setGeometry(14, top, 523, 66);
    area->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* title = new QLabel(QStringLiteral("신분 확인"), area);
    QFont bold = font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(10, 6, 80, 22);
    auto* yearLabel = new QLabel(QStringLiteral("출생연도(선택)"), area);
    yearLabel->setGeometry(96, 6, 96, 22);
    birthYear_ = new QLineEdit(area);
    birthYear_->setObjectName(QStringLiteral("birthYear"));
    birthYear_->setGeometry(192, 6, 56, 22);
    birthYear_->setMaxLength(4);
    // Only a hint to the input method; readBirthYear decides what counts as a year.
    birthYear_->setInputMethodHints(Qt::ImhDigitsOnly);
    idMessage_ = new QLabel(area);
    idMessage_->setObjectName(QStringLiteral("idMessage"));
    idMessage_->setGeometry(256, 6, 260, 22);
    QPalette red = idMessage_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    idMessage_->setPalette(red);
    for (std::size_t i = 0; i < kIdMethods.size(); ++i) {
        const IdMethod method = kIdMethods[i];
        auto* b = new QPushButton(idMethodText(method), area);
        b->setObjectName(QStringLiteral("idButton%1").arg(i + 1));
        b->setGeometry(placeOf(i, kIdMethods.size()), 34, 96, 25);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, method, currentYear] {
            // The box is read at the moment of the click, so a corrected year is taken on the next
            // click.
            const BirthYearInput year = readBirthYear(birthYear_->text(), currentYear);
            if (!year.ok) {
                idMessage_->setText(
                    QStringLiteral("출생연도는 1900~%1의 네 자리로 넣으십시오").arg(currentYear));
                birthYear_->setFocus();
                return;
            }
            // Set only after the year passed, so a refused year leaves idCheck_ empty.
            idCheck_ = IdCheck{method, year.year};
            accept();
        });
        idButtons_.push_back(b);
    }
}

void RoomActionPopup::addPaymentRow() {
    const int top = addRow(88);
    auto* payArea = new QFrame(this);
    payArea->setObjectName(QStringLiteral("payArea"));
    payArea->setGeometry(14, top, 523, 88);
    payArea->setFrameStyle(QFrame::Box | QFrame::Sunken);
    const QLocale korean(QLocale::Korean);
    auto* owed = new QLabel(payArea);
    owed->setObjectName(QStringLiteral("owed"));
    owed->setGeometry(8, 6, 180, 22);
    // A negative open amount shows as 0.
    owed->setText(QStringLiteral("미수 %1원").arg(korean.toString(std::max<qint64>(ask_.open, 0))));
    amount_ = new QLineEdit(payArea);
    amount_->setObjectName(QStringLiteral("amountBox"));
    amount_->setGeometry(150, 6, 90, 22);
    amount_->setAlignment(Qt::AlignRight);
    // Prefilled only when something is owed, otherwise left blank.
    amount_->setText(ask_.open > 0 ? QString::number(ask_.open) : QString());
    auto* approvalCaption = new QLabel(QStringLiteral("승인번호"), payArea);
    approvalCaption->setGeometry(248, 6, 52, 22);
    approval_ = new QLineEdit(payArea);
    approval_->setObjectName(QStringLiteral("approvalBox"));
    approval_->setGeometry(300, 6, 80, 22);
    auto* reasonCaption = new QLabel(QStringLiteral("사유"), payArea);
    reasonCaption->setGeometry(388, 6, 30, 22);
    reason_ = new QLineEdit(payArea);
    reason_->setObjectName(QStringLiteral("reasonBox"));
    reason_->setGeometry(418, 6, 96, 22);
    int x = 8;
    for (PayMethod method : kPayMethods) {
        auto* b = new QPushButton(payMethodWord(method), payArea);
        // methodButton finds a button by the enum's value as an index into methodButtons_, which
        // is filled in kPayMethods order.
        b->setObjectName(QStringLiteral("payButton%1").arg(static_cast<int>(method) + 1));
        b->setGeometry(x, 34, 96, 25);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, method] { pay(method); });
        methodButtons_.push_back(b);
        // 96 px wide with 6 px between buttons.
        x += 102;
    }
    payError_ = new QLabel(payArea);
    payError_->setObjectName(QStringLiteral("payError"));
    payError_->setGeometry(8, 62, 506, 20);
    QPalette red = payError_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    payError_->setPalette(red);
}

QString RoomActionPopup::prompt() const { return prompt_; }

void RoomActionPopup::setMemo(const QString& memo) {
    // An empty memo adds no line and leaves an earlier one as it was.
    if (memo.isEmpty()) return;
    // The line is made once, so addRow runs once however often the memo is set.
    if (!memo_) {
        memo_ = new QLabel(this);
        memo_->setObjectName(QStringLiteral("memoLine"));
        memo_->setGeometry(16, addRow(20), 520, 22);
        // Plain text, so markup in a memo is shown as typed.
        memo_->setTextFormat(Qt::PlainText);
        fill(memo_, 0xC0FFFF);  // the memo's own yellow
    }
    memo_->setText(QStringLiteral("메모: ") + memo);
}

QString RoomActionPopup::memo() const { return memo_ ? memo_->text() : QString(); }

QPushButton* RoomActionPopup::methodButton(PayMethod method) const {
    const size_t i = static_cast<size_t>(method);
    // Null for a value past the buttons, and always null without a payment row, since the list is
    // then empty.
    return i < methodButtons_.size() ? methodButtons_[i] : nullptr;
}

QString RoomActionPopup::paymentError() const { return payError_ ? payError_->text() : QString(); }

void RoomActionPopup::pay(PayMethod method) {
    // in.amount is read only once neither the parse nor the rules gave an error.
    const money::AmountInput in = money::parseAmount(amount_->text());
    QString error = in.error;
    if (error.isEmpty()) {
        // The rules need only what was paid so far: one payment of that sum stands for them.
        std::vector<Payment> paid;
        // Nothing paid leaves the list empty.
        if (ask_.paid != 0) {
            Payment p;
            p.amount = ask_.paid;
            paid.push_back(p);
        }
        error = money::checkNewPayment(paid, method, *in.amount, reason_->text());
    }
    if (!error.isEmpty()) {
        payError_->setText(error);
        return;
    }
    // Approval and reason are trimmed; the amount is the parsed one, not the box's text.
    payment_ = PaymentChoice{method, *in.amount, approval_->text().trimmed(),
                             reason_->text().trimmed()};
    accept();
}

void RoomActionPopup::offerPriceChange() {
    // May be called after construction: it takes a new 18 px row at the right edge, so the dialog
    // grows by 26 px.
    auto* b = new QPushButton(actionCaption(RoomAction::ChangePrice), this);
    b->setObjectName(QStringLiteral("priceChangeButton"));
    b->setAutoDefault(false);
    b->setGeometry(width() - 92, addRow(18), 84, 18);
    QFont small = font();
    small.setPixelSize(11);
    b->setFont(small);
    connect(b, &QPushButton::clicked, this, [this] {
        chosen_ = RoomAction::ChangePrice;
        accept();
    });
}
