// The price of a stay by the rate plan: the terms it takes at its start, kept beside its ledger
// row in the same step; the overtime added to the row when the guest leaves; the lime mark and
// the overtime owed on its panel; the clerk's override. Without a plan nothing here changes
// what the board does.
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

#include "board/BoardModel.h"
#include "money/BusinessDay.h"
#include "money/RateStore.h"
#include "settlement/Settlement.h"
#include "store/Database.h"
#include "store/RoomRecords.h"

namespace {
const QString kStampFormat = QStringLiteral("yyyyMMddHHmm");
}

int BoardModel::graceMinutes() const {
    if (!ini_) return 0;
    return std::max(0,
                    ini_->readInteger(QStringLiteral("Money"), QStringLiteral("GraceMinutes"), 0));
}

StayTerms BoardModel::priceTerms(int n, StayKind kind) const {
    const RoomSlot& s = slot(n);
    const qint64 ownFee = kind == StayKind::Overnight ? s.overnightFee : s.dayUseFee;
    // No plan: not even the file is read.
    StayTerms own;
    own.base = ownFee;
    if (!rates_ || rates_->plan.isEmpty() || !ini_) return own;
    const QDateTime start = s.stayStart.moment();
    if (!start.isValid()) return own;
    return stayTerms(rates_->plan, rates_->holidays, s.roomCaption(), kind, start,
                     settlementSettings::hour(*ini_), ownFee);
}

void BoardModel::keepStayTerms(int n) {
    const RoomSlot& s = slot(n);
    if (!records_) return;
    const QString key = s.stayStart.stamp();
    if (!s.terms.byRule) {
        // A stay priced by its room's fee keeps no terms; a conversion drops the old ones.
        if (rates_ && !rates_->plan.isEmpty())
            records_->deliverStatement(rateStore::forgetStay(s.roomCaption(), key));
        return;
    }
    rateStore::StayRecord record;
    record.room = s.roomCaption();
    record.stayStart = key;
    record.kind = s.kind;
    record.businessDate = s.terms.businessDate;
    if (!record.businessDate.isValid()) {
        const int hour = ini_ ? settlementSettings::hour(*ini_) : 0;
        record.businessDate = BusinessDay::of(s.stayStart.moment(), hour).date;
    }
    record.dayType = reportDayType(record.businessDate, rates_->holidays, rates_->plan);
    record.terms = s.terms;
    records_->deliverStatement(rateStore::keepStay(record));
}

void BoardModel::restoreStayTerms() {
    if (!records_ || !records_->database().isOpen()) return;
    sqlite3* db = records_->database().connection();
    for (int n = 1; n <= kSlots; ++n) {
        RoomSlot& s = slot(n);
        s.terms = {};
        if (s.stayStart.isEmpty() || s.state == RoomState::Finished) continue;
        if (const auto record = rateStore::stayRecord(db, s.roomCaption(), s.stayStart.stamp()))
            s.terms = record->terms;
    }
}

StayPrice BoardModel::stayPriceNow(int n) const {
    const RoomSlot& s = slot(n);
    StayPrice price;
    price.terms = s.terms;
    if (!s.terms.byRule)
        price.terms.base = s.kind == StayKind::Overnight ? s.overnightFee : s.dayUseFee;
    price.extraPeriods = extraPeriods(s.terms, now(), graceMinutes());
    price.extraAmount = qint64(price.extraPeriods) * s.terms.extraPrice;
    price.total = price.terms.base + price.extraAmount;
    return price;
}

void BoardModel::settleOvertime(int n) {
    const RoomSlot& s = slot(n);
    if (!s.terms.byRule || !records_ || s.stayStart.isEmpty()) return;
    // Within the included time nothing is owed and nothing is written.
    const QDateTime t = now();
    const QDateTime wallNow(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC);
    if (s.terms.extraMinutes <= 0 || !s.terms.limit.isValid() || wallNow <= s.terms.limit) return;
    const StayPrice price = stayPriceNow(n);
    const Step step(*this);
    const QString key = s.stayStart.stamp();
    records_->setLedgerAmount(s.roomCaption(), key, price.total);
    records_->deliverStatement(
        rateStore::settleOvertime(s.roomCaption(), key, price.extraPeriods, price.extraAmount));
}

bool BoardModel::overrideStayPrice(int n, qint64 amount, const QString& reason) {
    RoomSlot& s = slot(n);
    if (s.stayStart.isEmpty() || s.state == RoomState::Finished || amount < 0) return false;
    const Step step(*this);
    const qint64 old = stayPriceNow(n).terms.base;
    const QString key = s.stayStart.stamp();
    if (!s.terms.byRule) {
        // The room's own fee overridden: the stay keeps its new price as terms of its own,
        // without overtime.
        s.terms = {};
        s.terms.byRule = true;
        s.terms.dayText = QStringLiteral("변경");
        s.terms.ruleText = QStringLiteral("변경: ") + reason;
        s.terms.base = amount;
        keepStayTerms(n);
    } else {
        s.terms.base = amount;
        if (records_) records_->deliverStatement(rateStore::setBase(s.roomCaption(), key, amount));
    }
    if (records_) records_->setLedgerAmount(s.roomCaption(), key, amount);
    recordAction(audit::Action::PriceOverridden, {{QStringLiteral("room"), s.roomCaption()},
                                                  {QStringLiteral("stay"), key},
                                                  {QStringLiteral("old"), QString::number(old)},
                                                  {QStringLiteral("new"), QString::number(amount)},
                                                  {QStringLiteral("reason"), reason}});
    paintOwed(n);
    return true;
}

void BoardModel::paintOwed(int n) {
    const RoomSlot& s = slot(n);
    SlotView& v = editView(n);
    const QDateTime t = now();
    const QDateTime wallNow(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC);
    const bool timed = s.terms.byRule && s.terms.limit.isValid();
    QString owed;
    // Nothing is owed before the limit: the file (the grace) is not read until then.
    if (timed && wallNow > s.terms.limit && s.terms.extraMinutes > 0 && s.clockRunning == 1 &&
        (s.state == RoomState::DayUse || s.state == RoomState::Overnight ||
         s.state == RoomState::GuestOut)) {
        const StayPrice price = stayPriceNow(n);
        if (price.extraAmount > 0)
            owed = QLatin1Char('+') + QLocale(QLocale::Korean).toString(price.extraAmount);
    }
    bool changed = owed != v.owedText;
    v.owedText = owed;
    // The lime mark when the stay's own included time is up, not after 180 minutes.
    if (timed && s.showElapsed == 1 && s.clockRunning == 1) {
        const WinColor colour = wallNow >= s.terms.limit ? Colors::Lime : Colors::White;
        changed = changed || colour != v.elapsedFontColor;
        v.elapsedFontColor = colour;
    }
    if (changed) viewChanged(n);
}
