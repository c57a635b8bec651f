// The board's side of the room history and the cash ledger: a slot's rows
// are found by its room's number (RoomSlot::roomCaption) and its stay's key, the
// first 12 characters of its `Time`.
#include "board/BoardModel.h"
#include "board/RoomLook.h"
#include "platform/Errors.h"
#include "store/IdCheckTable.h"
#include "store/PaymentStore.h"
#include "money/RateStore.h"
#include "store/RoomRecords.h"

void BoardModel::setRecords(RoomRecords* records) {
    records_ = records;
    journal_.setDatabase(records ? &records->database() : nullptr);
    if (!records) return;
    // Outside a step a row is a step of its own, written at once.
    records->collectStep = [this](StepStatement statement) {
        const Step step(*this);
        journal_.addStatement(std::move(statement));
    };
}

namespace {
QString stayKey(const RoomSlot& s) { return s.stayStart.stamp(); }
}  // namespace

void BoardModel::addHistory(int n, const QString& action, const QString& comm) {
    if (records_) records_->addHistory(slot(n).roomCaption(), action, comm);
}

void BoardModel::openLedgerRow(int n, bool byController) {
    RoomSlot& s = slot(n);
    s.terms = priceTerms(n, s.kind);
    if (!records_) return;
    records_->openLedgerRowAt(s.roomCaption(), stayKey(s), s.kind, s.terms.base);
    if (s.terms.byRule) keepStayTerms(n);
    const qint64 price = s.terms.base;
    const std::optional<PayMethod> method = byController ? payDefault() : std::nullopt;
    if (method && price > 0) {
        // Paid in full by the default method, whatever the price becomes (StayMoney.h).
        Payment p;
        p.room = s.roomCaption();
        p.stayStart = stayKey(s);
        p.method = *method;
        p.amount = price;
        p.paidAt = now();
        p.reason = payDefaultReason();
        const Step step(*this);
        journal_.addStatement(payments::insertStatement(p));
        showOpenAmount(n, 0);
        return;
    }
    showOpenAmount(n, price);
}

void BoardModel::closeLedgerRow(int n) {
    if (records_) records_->closeLedgerRow(slot(n).roomCaption(), stayKey(slot(n)));
}

void BoardModel::convertLedgerRow(int n, StayKind kind) {
    RoomSlot& s = slot(n);
    const bool wasByRule = s.terms.byRule;
    s.terms = priceTerms(n, kind);
    if (!records_) return;
    // What was paid so far, against the new price.
    StayAccount account;
    try {
        account = stayAccount(n);
    } catch (const std::exception&) {
        // The panel's 미수 waits for the next look at the stay.
    }
    if (s.terms.byRule)
        records_->setLedgerAmount(s.roomCaption(), stayKey(s), s.terms.base, kind);
    else
        records_->convertLedgerRow(s.roomCaption(), stayKey(s), kind, s.dayUseFee, s.overnightFee);
    if (s.terms.byRule || wasByRule) keepStayTerms(n);
    if (!account.hasStay) return;
    account.stay.price = s.terms.base;
    showOpenAmount(n, account.open());
}

void BoardModel::cancelLedgerRow(int n, StayKind kind) {
    if (records_) records_->cancelLedgerRow(slot(n).roomCaption(), stayKey(slot(n)), kind);
}

void BoardModel::moveLedgerRow(int n, StayKind kind) {
    const RoomSlot& s = slot(n);
    if (!records_) return;
    if (s.terms.byRule)
        records_->moveLedgerRowAt(s.roomCaption(), stayKey(s), s.elapsed, s.terms.base);
    else
        records_->moveLedgerRow(s.roomCaption(), stayKey(s), kind, s.elapsed, s.dayUseFee,
                                s.overnightFee);
}

void BoardModel::renumberLedgerRow(int n, const QString& oldRoomCaption) {
    if (!records_) return;
    records_->renumberLedgerRow(oldRoomCaption, slot(n).roomCaption(), stayKey(slot(n)));
    if (slot(n).terms.byRule)
        records_->deliverStatement(
            rateStore::renumberStay(oldRoomCaption, slot(n).roomCaption(), stayKey(slot(n))));
    if (slot(n).idChecked) {
        const Step step(*this);
        journal_.addStatement(
            idCheckTable::renumber(oldRoomCaption, slot(n).roomCaption(), stayKey(slot(n))));
    }
}

void BoardModel::recordIdCheck(int n, const IdCheck& check) {
    RoomSlot& s = slot(n);
    if (!canCheckId(s))
        throw TavolenError(
            QStringLiteral("%1호에는 신분을 확인할 투숙이 없습니다").arg(s.roomCaption()));
    const Step step(*this);
    const QString method = idMethodText(check.method);
    if (records_)
        journal_.addStatement(idCheckTable::record(
            s.roomCaption(), stayKey(s), now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            ctx_.session.grade, method,
            check.birthYear ? QString::number(*check.birthYear) : QString()));
    // The trail and the central ledger learn who checked, when and how; the year of birth stays
    // in the desk's own table.
    recordAction(audit::Action::IdChecked, {{QStringLiteral("room"), s.roomCaption()},
                                            {QStringLiteral("stay"), stayKey(s)},
                                            {QStringLiteral("method"), method}});
    s.idChecked = true;
    logEvent(QStringLiteral("신분확인"), s.roomCaption());
    showIdCheck(n);
}

void BoardModel::showIdCheck(int n) {
    const bool due = idCheckMark(slot(n), now(), idCheckMinutes);
    SlotView& v = editView(n);
    if (v.idCheckDue == due) return;
    v.idCheckDue = due;
    viewChanged(n);
}
