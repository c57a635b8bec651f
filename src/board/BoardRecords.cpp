// The board's side of the room history and the cash ledger: a slot's rows
// are found by its room's number (RoomSlot::roomCaption) and its stay's key, the
// first 12 characters of its `Time`.
#include "board/BoardModel.h"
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

void BoardModel::openLedgerRow(int n) {
    RoomSlot& s = slot(n);
    s.terms = priceTerms(n, s.kind);
    if (!records_) return;
    records_->openLedgerRowAt(s.roomCaption(), stayKey(s), s.kind, s.terms.base);
    if (s.terms.byRule) keepStayTerms(n);
}

void BoardModel::closeLedgerRow(int n) {
    if (records_) records_->closeLedgerRow(slot(n).roomCaption(), stayKey(slot(n)));
}

void BoardModel::convertLedgerRow(int n, StayKind kind) {
    RoomSlot& s = slot(n);
    const bool wasByRule = s.terms.byRule;
    s.terms = priceTerms(n, kind);
    if (!records_) return;
    if (s.terms.byRule)
        records_->setLedgerAmount(s.roomCaption(), stayKey(s), s.terms.base, kind);
    else
        records_->convertLedgerRow(s.roomCaption(), stayKey(s), kind, s.dayUseFee, s.overnightFee);
    if (s.terms.byRule || wasByRule) keepStayTerms(n);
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
    const RoomSlot& s = slot(n);
    if (!records_) return;
    records_->renumberLedgerRow(oldRoomCaption, s.roomCaption(), stayKey(s));
    if (s.terms.byRule)
        records_->deliverStatement(
            rateStore::renumberStay(oldRoomCaption, s.roomCaption(), stayKey(s)));
}
