// The board's side of the payments: what a room's last stay costs and what was paid towards it,
// a payment recorded from the popup, and `[Money] PayDefault` for the stays the controller begins.
#include <sqlite3.h>

#include <QJsonObject>

#include "board/BoardModel.h"
#include "board/RoomLook.h"
#include "store/Database.h"
#include "store/PaymentStore.h"
#include "store/RoomRecords.h"
#include "store/SqliteSteps.h"

// Returns an account with hasStay false unless there are records, the slot has a room and its stay
// has a start stamp. Otherwise it reads the ledger row for that room and start. It also reads the
// stay's payments and the `since` value, all from the same connection.
BoardModel::StayAccount BoardModel::stayAccount(int n) {
    StayAccount account;
    const RoomSlot& s = slot(n);
    const QString start = s.stayStart.stamp();
    if (!records_ || !s.hasRoom() || start.isEmpty()) return account;
    sqlite3* db = records_->database().connection();
    using namespace sqliteSteps;
    // If several ledger rows share the same room and start, the one inserted last is used.
    const Statement row = prepare(db,
                                  R"(SELECT Cash FROM "Cash.DB" WHERE roomNum = ?1 AND
                                     IDateTime = ?2 ORDER BY rowid DESC LIMIT 1)",
                                  {s.roomCaption(), start});
    if (!step(db, row.get())) return account;
    bool ok = false;
    // The Cash text is trimmed before parsing, so " 40000" gives 40000. An empty or non-numeric
    // value leaves the account without a stay, so no payment can be recorded against it.
    const qint64 price = text(row.get(), 0).trimmed().toLongLong(&ok);
    if (!ok) return account;
    account.hasStay = true;
    account.stay = {s.roomCaption(), start, price};
    account.payments = payments::ofStay(db, s.roomCaption(), start);
    account.since = payments::since(db);
    return account;
}

// Returns an empty string on success, otherwise the message to show. The checks run in this order:
// a stay must exist, money::checkNewPayment must accept the payment against those already made,
// and a negative amount (a refund) needs session grade 2 or higher.
QString BoardModel::recordPayment(int n, PayMethod method, qint64 amount, const QString& approval,
                                  const QString& reason) {
    StayAccount account = stayAccount(n);
    if (!account.hasStay) return QStringLiteral("결제를 기록할 투숙이 없습니다");
    const QString refused = money::checkNewPayment(account.payments, method, amount, reason);
    if (!refused.isEmpty()) return refused;
    const int grade = ctx_.session.grade;
    if (amount < 0 && grade < 2)
        return QStringLiteral("환불은 2등급 이상으로 인증한 뒤에 할 수 있습니다");
    Payment p;
    p.room = account.stay.room;
    p.stayStart = account.stay.start;
    p.method = method;
    p.amount = amount;
    p.paidAt = now();
    p.grade = grade;
    p.approval = approval.trimmed();
    p.reason = reason.trimmed();
    {
        // The insert, the refund's audit entry and the panel update share one step.
        const Step step(*this);
        journal_.addStatement(payments::insertStatement(p));
        if (amount < 0)
            recordAction(audit::Action::PaymentRefunded,
                         {{QStringLiteral("room"), p.room},
                          {QStringLiteral("stayStart"), p.stayStart},
                          {QStringLiteral("method"), payMethodWord(method)},
                          {QStringLiteral("amount"), -amount},
                          {QStringLiteral("reason"), p.reason}});
        // The new payment is added to the local copy, so the open amount counts it without reading
        // the database again.
        account.payments.push_back(p);
        showOpenAmount(n, account.open());
        logEvent(amount < 0 ? QStringLiteral("환불") : payMethodWord(method), p.room);
    }
    return {};
}

// Without a settings file there is no default method. Otherwise the trimmed PayDefault word is
// turned into a method by payMethodOfWord.
std::optional<PayMethod> BoardModel::payDefault() {
    if (!hasIni()) return std::nullopt;
    return payMethodOfWord(
        ini().readString(QStringLiteral("Money"), QStringLiteral("PayDefault"), QString())
            .trimmed());
}

// The amount is always stored in the slot, but viewChanged fires only when the formatted text
// differs, so repeating the same amount causes no repaint.
void BoardModel::showOpenAmount(int n, qint64 open) {
    slot(n).openAmount = open;
    const QString text = openAmountText(open);
    if (view(n).openText == text) return;
    editView(n).openText = text;
    viewChanged(n);
}

// Slots whose ledger row cannot be found or parsed keep the open amount they already had.
void BoardModel::showOpenAmounts() {
    if (!records_ || !records_->database().isOpen()) return;
    for (int n = 1; n <= kSlots; ++n) {
        if (!slot(n).hasRoom() || slot(n).stayStart.stamp().isEmpty()) continue;
        const StayAccount account = stayAccount(n);
        if (account.hasStay) showOpenAmount(n, account.open());
    }
}
