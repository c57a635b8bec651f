/*
 * Runs each desk window as a modal Qt dialog built on the stack for one showing, reading rooms and
 * the signed-in grade from the board's model and the database it was given. Windows whose use
 * rests on a grade are wrapped in a Graded guard, which lists them in gradedWindows_ while their
 * exec() runs. closeGradedWindows walks that list on sign-out and rejects them, along with
 * anything stacked above them. Two callbacks, signInChanged and ratesChanged, tell the owner of
 * this object when the password window or the rate window may have changed shared state.
 */
#include "app/ModalWindows.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <memory>
#include <optional>

#include "admin/AboutWindow.h"
#include "admin/EnvironmentSetupWindow.h"
#include "admin/MorningCallWindow.h"
#include "admin/PasswordWindow.h"
#include "admin/RateWindow.h"
#include "admin/RoomSetupWindow.h"
#include "board/BoardModel.h"
#include "board/ui/RoomActionPopup.h"
#include "settlement/ui/SettlementView.h"
#include "store/AliasRegistry.h"
#include "store/Database.h"
#include "store/IniStore.h"

ModalWindows::ModalWindows(BoardModel& board, PasswordRules& passwords, Database& db,
                           QWidget* owner)
    : board_(board), passwords_(passwords), db_(db), owner_(owner) {}

// The short form passes an empty PaymentAsk and drops the payment from the full answer, keeping
// only the action and the ID check.
PopupChoice ModalWindows::runPopup(const RoomOffer& offer, const QString& room) {
    // Without a stay to pay towards the popup has no payment line.
    const PopupAnswer answer = runPopup(offer, room, PaymentAsk{});
    return {answer.action, answer.idCheck};
}

PopupAnswer ModalWindows::runPopup(const RoomOffer& offer, const QString& room,
                                   const PaymentAsk& pay) {
    // Slots are searched from 1 to kSlots, and only the first slot whose caption matches the room
    // gives the memo and the price-change offer. A room found in no slot gets a popup with
    // neither.
    RoomActionPopup popup(offer, room, QDate::currentDate().year(), owner_, pay);
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        const RoomSlot& s = board_.slot(n);
        if (!s.hasRoom() || s.roomCaption() != room) continue;
        popup.setMemo(board_.view(n).hint);
        // The price change is offered only for a stay that has started and is not yet finished.
        if (!s.stayStart.isEmpty() && s.state != RoomState::Finished) popup.offerPriceChange();
        break;
    }
    popup.exec();
    return {popup.chosen(), popup.payment(), popup.idCheck()};
}

std::optional<RoomModalWindows::PriceChange> ModalWindows::runPriceChange(const QString& room,
                                                                          qint64 current) {
    QDialog dialog(owner_, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("priceChangeWindow"));
    dialog.setWindowTitle(QStringLiteral("%1호 요금변경").arg(room));
    auto* amount = new QLineEdit(QString::number(current), &dialog);
    amount->setObjectName(QStringLiteral("priceBox"));
    // The validator accepts one to nine digits, so the largest price, 999999999, converts with
    // toLongLong without trouble.
    amount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,9}")), amount));
    auto* reason = new QLineEdit(&dialog);
    reason->setObjectName(QStringLiteral("reasonBox"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("요금 (원)"), amount);
    form->addRow(QStringLiteral("사유"), reason);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // This window is graded, so a sign-out rejects it and the method then returns nullopt.
    Graded graded(*this, &dialog);
    // Cancel, a close, or an empty price box all count as no change.
    if (dialog.exec() != QDialog::Accepted || amount->text().isEmpty()) return std::nullopt;
    return PriceChange{amount->text().toLongLong(), reason->text()};
}

ModalWindows::Graded::Graded(ModalWindows& windows, QDialog* window)
    : windows_(windows), window_(window) {
    // The list holds QPointers, so a dialog destroyed while still listed reads as null rather than
    // dangling.
    windows_.gradedWindows_.append(window);
}

ModalWindows::Graded::~Graded() {
    // Entries are removed by pointer identity, so the window's entry leaves the list whether or
    // not the dialog is still alive.
    windows_.gradedWindows_.removeIf([this](const QPointer<QDialog>& w) { return w == window_; });
}

void ModalWindows::closeGradedWindows() {
    const auto anyShown = [this] {
        for (const QPointer<QDialog>& w : gradedWindows_)
            if (w && w->isVisible()) return true;
        return false;
    };
    // Whatever is shown over a graded window was opened from it (they are
    // modal); closing from the top down lets each nested exec() return.
    for (int left = 64; left > 0 && anyShown(); --left) {
        auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!top) break;
        top->reject();
    }
    // Graded windows that are still visible but were never the active modal one are rejected
    // directly.
    for (const QPointer<QDialog>& w : gradedWindows_)
        if (w && w->isVisible()) w->reject();
}

RoomSetupResult ModalWindows::runRoomSetup(int slot, const QString& room, Query& history) {
    RoomSetupWindow setup(
        board_, slot, room, history, [this](QWidget* opener) { runPassword(opener); }, owner_);
    Graded graded(*this, &setup);
    setup.exec();
    return setup.result();
}

bool ModalWindows::runPassword(QWidget* opener) {
    PasswordWindow pass(passwords_, board_.context().dialogs, opener ? opener : owner_.data());
    const bool signedIn = pass.exec() == QDialog::Accepted;
    // The callback fires after every showing, whether or not the sign-in succeeded.
    if (signInChanged) signInChanged();
    return signedIn;
}

void ModalWindows::runEnvironmentSetup(EnvironmentSetup& setup) {
    EnvironmentSetupWindow window(setup, owner_);
    // The rate window opened from the environment window has that window as its parent.
    window.openRates = [this, &window] { runRates(&window); };
    Graded graded(*this, &window);
    window.exec();
}

void ModalWindows::runRates(QWidget* opener) {
    // The grade is checked before the database, so a lower grade is told about its grade even when
    // the database is closed.
    if (board_.context().session.grade < 2) {
        board_.showInfo(QStringLiteral("요금표는 2등급 이상만 열 수 있습니다"));
        return;
    }
    if (!db_.isOpen()) {
        board_.showError(QStringLiteral("데이터베이스가 열려 있지 않습니다"));
        return;
    }
    QList<RateWindow::Room> rooms;
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        const RoomSlot& s = board_.slot(n);
        if (s.hasRoom()) rooms.append({s.roomCaption(), s.dayUseFee, s.overnightFee});
    }
    RateWindow window(db_.connection(), rooms, board_.now().date(),
                      opener ? opener : owner_.data());
    // The rate window's change notice is passed on only when someone has set ratesChanged.
    window.changed = [this] {
        if (ratesChanged) ratesChanged();
    };
    Graded graded(*this, &window);
    window.exec();
}

void ModalWindows::runMorningCalls() {
    // Morning calls and About are not graded, so a sign-out leaves them open.
    MorningCallWindow window(board_, owner_);
    window.exec();
}

void ModalWindows::runAbout() {
    AboutWindow window(owner_);
    window.exec();
}

void ModalWindows::runSettlement(SettlementKind kind) {
    BoardContext& ctx = board_.context();
    // The program's folder and the alias registry's are the desk's too.
    const ExportTargets targets(
        ctx.session.dataDir,
        {QCoreApplication::applicationDirPath(), QFileInfo(AliasRegistry().path()).absolutePath()});
    SettlementViewParts parts{db_,
                              board_.ini(),
                              ctx.clock,
                              ctx.dialogs,
                              [this] { return board_.context().session.grade; },
                              [this](int grade) {
                                  board_.context().session.gradeToCheck = grade;
                                  runPassword(owner_);
                              },
                              [this](int months) { board_.ledgerMonths = months; },
                              targets};
    const auto view = std::make_unique<SettlementView>(kind, parts, owner_);
    // The monthly view needs a grade to open; the daily view asks for one
    // at each deletion.
    std::optional<Graded> graded;
    // Graded is declared after the view, so it is destroyed first and never outlives the dialog it
    // lists.
    if (kind == SettlementKind::Monthly) graded.emplace(*this, view.get());
    view->exec();
}
