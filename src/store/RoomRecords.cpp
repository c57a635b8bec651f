/*
 * Writes a room's history rows and its stays' ledger rows on the database's two shared queries,
 * and deletes old rows on the minute tick. Each row operation builds its SQL lines and its
 * :N-numbered values and hands them to deliver(). deliver() either passes them to collectStep as
 * one StepStatement, or runs them at once and shows any exception in the error box. Ledger rows
 * are addressed by roomNum and IDateTime, and the status written to Odatetime comes from
 * LedgerStatus with the current stamp. deleteAllRecords and the purges do not go through
 * deliver().
 */
#include "store/RoomRecords.h"

#include <QDateTime>
#include <algorithm>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/StoredTime.h"
#include "store/Database.h"
#include "store/IdCheckTable.h"
#include "store/LedgerStatus.h"
#include "store/Outbox.h"
#include "store/Query.h"

namespace {

// The overnight fee for an overnight stay, the day-use fee for any other kind, as text ready for
// binding.
QString feeOf(StayKind kind, qint32 dayUseFee, qint32 overnightFee) {
    return QString::number(kind == StayKind::Overnight ? overnightFee : dayUseFee);
}

}  // namespace

// For example, a saveMonth of 0 or below keeps 1, 9 keeps 6, and 3 stays 3.
int ledgerMonthsKept(int saveMonth) { return std::clamp(saveMonth, 1, 6); }

RoomRecords::RoomRecords(Database& db, Clock& clock, Dialogs& dialogs)
    : db_(db), clock_(clock), dialogs_(dialogs) {}

// Rebuilds the shared query from nothing. The n-th value is bound to ":N<n>", so the lines must
// name their values :N1, :N2 and so on in the order of params.
void RoomRecords::execute(Query& query, const QStringList& lines, const QStringList& params) {
    query.clear();
    for (const QString& line : lines) query.addLine(line);
    for (int i = 0; i < params.size(); ++i)
        query.bind(QStringLiteral(":N%1").arg(i + 1), params.at(i));
    query.exec();
}

// With collectStep set, nothing touches the database here: the lines are joined by newlines into
// one statement that joins the pending step with its message. Otherwise the query runs at once,
// and any exception is shown in the error box and swallowed, so the caller goes on either way.
void RoomRecords::deliver(Query& query, const QStringList& lines, const QStringList& params,
                          const QString& message) {
    if (collectStep) {
        collectStep({lines.join(u'\n'), params, message});
        return;
    }
    try {
        execute(query, lines, params);
    } catch (const std::exception&) {
        dialogs_.showError(message);
    }
}

QString RoomRecords::nowStamp() const { return stampText(clock_.now()); }

void RoomRecords::addHistory(const QString& roomCaption, const QString& action,
                             const QString& comm) {
    // Sdate and Stime: the stored time text's date and its hour and minute.
    const QString now = stampText(clock_.now());
    deliver(db_.historyQuery(),
            {QStringLiteral(R"(Insert into "room.DB")"),
             QStringLiteral("(roomNum,Action,Sdate,Stime,Comm)"),
             QStringLiteral("Values(:N1,:N2,:N3,:N4,:N5)")},
            {roomCaption, action, now.left(8), now.mid(8), comm},
            QStringLiteral("룸정보가 초기저장되지 않았습니다."));
}

// Chooses the fee by kind as feeOf does, but keeps it a number and hands it to openLedgerRowAt.
void RoomRecords::openLedgerRow(const QString& roomCaption, const QString& stayKey, StayKind kind,
                                qint32 dayUseFee, qint32 overnightFee) {
    openLedgerRowAt(roomCaption, stayKey, kind,
                    kind == StayKind::Overnight ? overnightFee : dayUseFee);
}

void RoomRecords::openLedgerRowAt(const QString& roomCaption, const QString& stayKey, StayKind kind,
                                  qint64 amount) {
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Insert Into "Cash.DB")"),
             QStringLiteral("(roomNum,IDateTime,Action,Cash)"),
             QStringLiteral("Values(:N1,:N2,:N3,:N4)")},
            {roomCaption, stayKey, stayWord(kind), QString::number(amount)},
            QStringLiteral("요금이 초기저장이 되지 않았습니다"));
}

// With a kind, Action is rewritten along with Cash. Without one, only Cash changes and the row
// keeps the kind it had.
void RoomRecords::setLedgerAmount(const QString& roomCaption, const QString& stayKey, qint64 amount,
                                  const std::optional<StayKind>& kind) {
    if (kind) {
        deliver(
            db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set Action = :N1, Cash = :N2"),
             QStringLiteral("Where (roomNum = :N3) and (IDateTime = :N4)")},
            {stayWord(*kind), QString::number(amount), roomCaption, stayKey},
            QStringLiteral("데이터베이스에 수정이 되지 않았습니다"));
        return;
    }
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set Cash = :N1"),
             QStringLiteral("Where (roomNum = :N2) and (IDateTime = :N3)")},
            {QString::number(amount), roomCaption, stayKey},
            QStringLiteral("데이터베이스에 수정이 되지 않았습니다"));
}

// The statement's SQL goes as a single line, and a failure shows the statement's own message.
void RoomRecords::deliverStatement(const StepStatement& statement) {
    deliver(db_.ledgerQuery(), {statement.sql}, statement.params, statement.failureMessage);
}

// Only the status column is written; the Cash already on the row is left as it is.
void RoomRecords::closeLedgerRow(const QString& roomCaption, const QString& stayKey) {
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set Odatetime = :N1"),
             QStringLiteral("Where (roomNum = :N2) and (IDateTime = :N3)")},
            {LedgerStatus::finished(nowStamp()).text(), roomCaption, stayKey},
            QStringLiteral("완료시간이 저장되지 않았습니다"));
}

void RoomRecords::convertLedgerRow(const QString& roomCaption, const QString& stayKey,
                                   StayKind kind, qint32 dayUseFee, qint32 overnightFee) {
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set Action = :N1, Cash = :N2"),
             QStringLiteral("Where (roomNum = :N3) and (IDateTime = :N4)")},
            {stayWord(kind), feeOf(kind, dayUseFee, overnightFee), roomCaption, stayKey},
            QStringLiteral("데이터베이스에 수정이 되지 않았습니다"));
}

// The cancelled status carries the kind; Cash is left unchanged.
void RoomRecords::cancelLedgerRow(const QString& roomCaption, const QString& stayKey,
                                  StayKind kind) {
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set ODateTime = :N1"),
             QStringLiteral("Where (roomNum = :N2) and (IDateTime = :N3)")},
            {LedgerStatus::cancelled(nowStamp(), kind).text(), roomCaption, stayKey},
            QStringLiteral("데이터베이스에 수정이 되지 않았습니다"));
}

void RoomRecords::moveLedgerRow(const QString& roomCaption, const QString& stayKey, StayKind kind,
                                qint32 elapsed, qint32 dayUseFee, qint32 overnightFee) {
    moveLedgerRowAt(roomCaption, stayKey, elapsed,
                    kind == StayKind::Overnight ? overnightFee : dayUseFee);
}

void RoomRecords::moveLedgerRowAt(const QString& roomCaption, const QString& stayKey,
                                  qint32 elapsed, qint64 fee) {
    // Under 15 elapsed the row is charged nothing: elapsed 14 writes "0", while elapsed 15 writes
    // the fee unchanged.
    const QString amount = elapsed < 15 ? QStringLiteral("0") : QString::number(fee);
    deliver(
        db_.ledgerQuery(),
        {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set ODateTime = :N1 , Cash = :N2"),
         QStringLiteral("Where (roomNum = :N3) and (IDateTime = :N4)")},
        {LedgerStatus::moved(nowStamp()).text(), amount, roomCaption, stayKey},
        QStringLiteral("데이타베이스에 객실교체 저장이 되지 않았습니다"));
}

void RoomRecords::renumberLedgerRow(const QString& roomCaption, const QString& newRoomCaption,
                                    const QString& stayKey) {
    // The added condition limits the update to a row that is still open, so a finished row with
    // the same room and key keeps its old number.
    deliver(db_.ledgerQuery(),
            {QStringLiteral(R"(Update "Cash.DB")"), QStringLiteral("Set roomNum = :N1"),
             QStringLiteral("Where (roomNum = :N2) and (IDateTime = :N3)"),
             QStringLiteral("and ") + QLatin1String(LedgerStatus::kOpenSql)},
            {newRoomCaption, roomCaption, stayKey},
            QStringLiteral("방번호 변경이 요금에 저장되지 않았습니다"));
}

// When collected, both deletes carry one shared failure message. When run at once, they use
// execute() rather than deliver(), so an exception reaches the caller; the history delete runs
// first, and its failure stops the method before the ledger delete.
void RoomRecords::deleteAllRecords() {
    const QString history = QStringLiteral(R"(Delete From "room.DB")");
    const QString ledger = QStringLiteral(R"(Delete From "Cash.DB")");
    if (collectStep) {
        const QString message = QStringLiteral("객실 기록과 매출 장부를 지우지 못했습니다");
        collectStep({history, {}, message});
        collectStep({ledger, {}, message});
        return;
    }
    execute(db_.historyQuery(), {history}, {});
    execute(db_.ledgerQuery(), {ledger}, {});
}

void RoomRecords::purgeHistory() {
    // The same minute of the day, two calendar days earlier.
    const QDateTime now = clock_.now();
    // Sdate || Stime is compared as text against this limit of date plus HHmm. At 14:30, the
    // cutoff is the date two days back followed by "1430".
    const QString limit = now.date().addDays(-2).toString(QStringLiteral("yyyyMMdd")) +
                          now.toString(QStringLiteral("HHmm"));
    outbox::runPurge(db_.connection(), db_.statements(), QByteArrayLiteral("\"room.DB\""),
                     QByteArrayLiteral("Sdate || Stime < :N1"), limit);
}

void RoomRecords::purgeLedger(int saveMonth) {
    // The oldest month offered starts on its 1st, but the settlement window of
    // that day may open at the settlement hour of the day before, so one more
    // day is kept.
    const QDate today = clock_.now().date();
    const int months = ledgerMonthsKept(saveMonth);
    // With saveMonth 3 in the seventh month, oldestMonth is the 1st of the fourth month. The limit
    // becomes the last day of the third month followed by "0000", and only ended rows below it are
    // deleted.
    const QDate oldestMonth = QDate(today.year(), today.month(), 1).addMonths(-months);
    const QString limit =
        oldestMonth.addDays(-1).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
    outbox::runPurge(db_.connection(), db_.statements(), QByteArrayLiteral("\"Cash.DB\""),
                     QByteArrayLiteral("(IDateTime < :N1) and ") + LedgerStatus::kEndedSql, limit);
    // The id-check table is cut at the same limit as the ledger.
    idCheckTable::purge(db_.connection(), limit);
}

void RoomRecords::purge(int saveMonth) {
    QStringList errors;
    // Each purge has its own try, so a failing ledger purge still lets the history purge run, and
    // both errors are reported together.
    try {
        purgeLedger(saveMonth);
    } catch (const std::exception& e) {
        errors.append(errorText(e));
    }
    try {
        purgeHistory();
    } catch (const std::exception& e) {
        errors.append(errorText(e));
    }
    const QString error = errors.join(u'\n');
    // A repeat of the last shown error stays quiet. A success stores an empty error, so the same
    // failure coming back afterwards is shown again.
    if (!error.isEmpty() && error != lastPurgeError_) {
        if (notice)
            notice(error);
        else
            dialogs_.showError(error);
    }
    lastPurgeError_ = error;
}
