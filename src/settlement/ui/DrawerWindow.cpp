/*
 * A modal shift-handover dialog. It shows what the cash drawer should hold, taken from the store's
 * standing for the settlement hour, and lets the clerk count the drawer by denomination or type a
 * total. It shows the counted sum and the difference, records cash payouts and records the
 * handover. reread fetches the standing and refreshes every label; recount recomputes the counted
 * and difference labels through count(). Payouts and handovers go through store_ with the
 * signed-in grade, which is 0 when no grade callback was given.
 */
#include "settlement/ui/DrawerWindow.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "money/WonText.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "settlement/Settlement.h"
#include "store/IniStore.h"

namespace {

// Appends 원 to the grouped text of the amount.
QString won(qint64 amount) { return wonText(amount) + QStringLiteral("원"); }

QLabel* amountLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(110);
    return label;
}

}  // namespace

DrawerWindow::DrawerWindow(Parts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)), store_(parts_.db, parts_.clock) {
    setWindowTitle(QStringLiteral("근무 교대"));
    setModal(true);

    since_ = new QLabel(this);
    movements_ = new QLabel(this);
    movements_->setWordWrap(true);

    auto* countBox = new QGroupBox(QStringLiteral("시재 확인"), this);
    auto* grid = new QGridLayout(countBox);
    // There is one row per denomination, with pieces_[i] paired to kDenominations[i]; values of
    // 1000 and up get the 장 suffix, the rest 개.
    for (size_t i = 0; i < kDenominations.size(); ++i) {
        const int row = int(i);
        grid->addWidget(new QLabel(won(kDenominations[i]), countBox), row, 0);
        pieces_[i] = new QSpinBox(countBox);
        pieces_[i]->setRange(0, 99999);
        pieces_[i]->setSuffix(kDenominations[i] >= 1000 ? QStringLiteral(" 장")
                                                        : QStringLiteral(" 개"));
        pieces_[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(pieces_[i], row, 1);
        // Every change to a count recomputes the counted sum and the difference.
        connect(pieces_[i], &QSpinBox::valueChanged, this, &DrawerWindow::recount);
    }
    total_ = new QLineEdit(countBox);
    total_->setAlignment(Qt::AlignRight);
    total_->setPlaceholderText(QStringLiteral("세지 않고 합계만 입력"));
    grid->addWidget(new QLabel(QStringLiteral("합계 직접 입력"), countBox),
                    int(kDenominations.size()), 0);
    grid->addWidget(total_, int(kDenominations.size()), 1);
    // Typing a total also recomputes; a non-blank total overrides the piece counts in count().
    connect(total_, &QLineEdit::textChanged, this, &DrawerWindow::recount);

    expected_ = amountLabel(this);
    counted_ = amountLabel(this);
    difference_ = amountLabel(this);
    auto* figures = new QFormLayout;
    figures->addRow(QStringLiteral("있어야 할 돈"), expected_);
    figures->addRow(QStringLiteral("센 돈"), counted_);
    figures->addRow(QStringLiteral("차액"), difference_);

    clerk_ = new QLineEdit(this);
    clerk_->setPlaceholderText(QStringLiteral("이름 (선택)"));
    note_ = new QLineEdit(this);
    note_->setPlaceholderText(QStringLiteral("메모 (선택)"));
    figures->addRow(QStringLiteral("근무자"), clerk_);
    figures->addRow(QStringLiteral("메모"), note_);

    auto* payoutBox = new QGroupBox(QStringLiteral("시재 지출 (거래처 대금 등)"), this);
    auto* payoutLine = new QHBoxLayout(payoutBox);
    payoutAmount_ = new QLineEdit(payoutBox);
    payoutAmount_->setAlignment(Qt::AlignRight);
    payoutAmount_->setPlaceholderText(QStringLiteral("금액"));
    payoutReason_ = new QLineEdit(payoutBox);
    payoutReason_->setPlaceholderText(QStringLiteral("사유 (필수)"));
    auto* payoutButton = new QPushButton(QStringLiteral("지출 기록"), payoutBox);
    payoutLine->addWidget(payoutAmount_, 1);
    payoutLine->addWidget(payoutReason_, 2);
    payoutLine->addWidget(payoutButton);
    connect(payoutButton, &QPushButton::clicked, this, &DrawerWindow::recordPayout);

    auto* handOverButton = new QPushButton(QStringLiteral("교대 완료"), this);
    auto* closeButton = new QPushButton(QStringLiteral("닫기"), this);
    connect(handOverButton, &QPushButton::clicked, this, &DrawerWindow::handOver);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(handOverButton);
    buttons->addWidget(closeButton);

    auto* main = new QVBoxLayout(this);
    main->addWidget(since_);
    main->addWidget(movements_);
    auto* middle = new QHBoxLayout;
    middle->addWidget(countBox);
    middle->addLayout(figures, 1);
    main->addLayout(middle);
    main->addWidget(payoutBox);
    main->addLayout(buttons);

    // Runs last, after every label exists, so the dialog opens with current figures.
    reread();
}

void DrawerWindow::reread() {
    try {
        // If this throws, standing_ keeps its previous value and the labels below are still filled
        // from it.
        standing_ = store_.standing(settlementSettings::hour(parts_.ini));
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
    }
    const QString shown = QStringLiteral("yyyy-MM-dd HH:mm");
    since_->setText(
        standing_.last
            ? QStringLiteral("지난 교대: %1 (센 돈 %2)")
                  .arg(standing_.last->at.toString(shown), won(standing_.last->counted))
            : QStringLiteral("첫 교대: 영업일 시작(%1)부터, 시작 시재 0원으로 계산합니다")
                  .arg(standing_.since.toString(shown)));
    const DrawerExpectation& e = standing_.expectation;
    movements_->setText(
        QStringLiteral("시작 시재 %1 + 현금 결제 %2 - 현금 환불 %3 - 지출 %4")
            .arg(won(e.openingFloat), won(e.cashIn), won(e.cashRefunds), won(e.payouts)));
    expected_->setText(won(e.expected()));
    recount();
}

std::optional<DrawerCount> DrawerWindow::count() const {
    DrawerCount c;
    // A non-blank total always wins: text that parseWon rejects gives nullopt even when pieces
    // were counted.
    if (!total_->text().trimmed().isEmpty()) {
        const std::optional<qint64> typed = parseWon(total_->text());
        if (!typed) return std::nullopt;
        c.typedTotal = *typed;
        return c;
    }
    // Without a typed total, the spin box values are the count.
    for (size_t i = 0; i < kDenominations.size(); ++i) c.pieces[i] = pieces_[i]->value();
    return c;
}

void DrawerWindow::recount() {
    const std::optional<DrawerCount> c = count();
    // The spin boxes stay disabled while a total is typed, so it is clear they are ignored.
    for (QSpinBox* box : pieces_) box->setEnabled(total_->text().trimmed().isEmpty());
    if (!c) {
        counted_->setText(QStringLiteral("금액을 확인하십시오"));
        difference_->setText(QString());
        return;
    }
    counted_->setText(won(c->total()));
    // The difference is counted minus expected: 148000 counted against 150000 expected gives
    // -2000, shown in red; a positive difference is navy and zero keeps the default color.
    const qint64 difference = c->total() - standing_.expectation.expected();
    difference_->setText(differenceText(difference));
    difference_->setStyleSheet(difference < 0   ? QStringLiteral("color: #c00000")
                               : difference > 0 ? QStringLiteral("color: #000080")
                                                : QString());
}

void DrawerWindow::recordPayout() {
    const std::optional<qint64> amount = parseWon(payoutAmount_->text());
    // Text that parseWon cannot read records nothing.
    if (!amount) {
        parts_.dialogs.showError(QStringLiteral("지출 금액은 원 단위 숫자로 입력하십시오"));
        return;
    }
    try {
        // The grade comes from the optional callback and is 0 without one.
        store_.pay(*amount, payoutReason_->text(),
                   parts_.signedInGrade ? parts_.signedInGrade() : 0);
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        return;
    }
    // The fields clear only after the store accepted the payout, and reread then shows it among
    // the payouts.
    payoutAmount_->clear();
    payoutReason_->clear();
    reread();
}

bool DrawerWindow::handOver() {
    const std::optional<DrawerCount> c = count();
    // The count is checked before the clerk is asked to confirm, so an unreadable total never
    // reaches the store.
    if (!c) {
        parts_.dialogs.showError(QStringLiteral("합계는 원 단위 숫자로 입력하십시오"));
        return false;
    }
    const qint64 difference = c->total() - standing_.expectation.expected();
    if (!parts_.dialogs.askYesNo(QStringLiteral("센 돈 %1, %2. 근무 교대를 기록하시겠습니까?")
                                     .arg(won(c->total()), differenceText(difference))))
        return false;
    DrawerHandover done;
    try {
        // Also passes the alert setting read from the INI file and the settlement hour; the result
        // reports whether an alert was raised.
        done = store_.handOver(*c, parts_.signedInGrade ? parts_.signedInGrade() : 0,
                               clerk_->text(), note_->text(), drawerAlertWon(parts_.ini),
                               settlementSettings::hour(parts_.ini));
    } catch (const std::exception& e) {
        parts_.dialogs.showError(errorText(e));
        return false;
    }
    // What the clerk counted may differ from what the window showed if a payment came in
    // meanwhile: the record is what counts, and the clerk is told it.
    parts_.dialogs.showInfo(
        QStringLiteral("근무 교대를 기록했습니다: 있어야 할 돈 %1, 센 돈 %2, %3%4")
            .arg(won(done.expectation.expected()), won(done.counted),
                 differenceText(done.difference),
                 done.alerted ? QStringLiteral(" (사장님께 알림)") : QString()));
    // The dialog closes with acceptance only once the record is stored; declining the question or
    // a store error returns false and leaves it open.
    accept();
    return true;
}
