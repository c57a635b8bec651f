// A month's settlement with its method columns on five years of ledger: about 200,000 stays and
// 300,000 payments (most stays paid once, every second one split, a few refunded, some open).
// Times the three faces that sum a month: the desk's monthly view (its reading and grid), the
// report command (the real program writing a CSV) and the live view's month, beside the month's
// plain day-use and overnight sums read alone, as the settlement read them before payments.
// Goal: each under 100 ms.
//
//   bench_money_month [directory] [repeats]

#include <time.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "store/Database.h"
#include "store/PaymentStore.h"
#include "store/SqliteSteps.h"
#include "web/WebLedger.h"

namespace {

using namespace sqliteSteps;

// Thirty rooms with 3 or 4 stays each a day over 1,826 days (2021-07-01 to 2026-06-30) gives about
// 30 × 3.5 × 1,826 ≈ 192,000 stays.
constexpr int kRooms = 30;
// The business day starts at 09; the same hour is written as start=09 into the ini below, so the
// live view and the report command cut the month as the desk does.
constexpr int kHour = 9;

void print(const char* what, const std::vector<double>& ms) {
    std::printf("%-58s median %8.2f ms   p90 %8.2f ms   (n=%zu)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.9), ms.size());
}

// Each run's wall time in milliseconds (nanoseconds / 1e6), including whatever the callable
// allocates and frees.
template <typename Run>
std::vector<double> timed(int repeats, Run&& run) {
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < repeats; ++i) {
        timer.start();
        run();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return ms;
}

// Five years of stays, a little over three a room a day, and their payments.
void buildLedger(sqlite3* db, QDate first, QDate last, int& stays, int& paid) {
    // Twelve digits, so that text order is time order: 2026-03-01 09:07 becomes "202603010907" and
    // the range queries can compare IDateTime as text.
    const QString stamp = QStringLiteral("yyyyMMddHHmm");
    // All inserts share one transaction committed at the end, instead of one commit for each of
    // the half million rows.
    Transaction transaction(db);
    const Statement stay = prepare(
        db, R"(INSERT INTO "Cash.DB" (roomNum, IDateTime, ODateTime, Action, Cash)
               VALUES (?1, ?2, ?3, ?4, ?5))");
    const Statement payment = prepare(
        db, "INSERT INTO tavolen_payment (room, stayStart, method, amount, paidAt, grade, "
            "approval, reason) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7)");
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `u` is destroyed when
    // the lambda returns.
    const auto bind = [](sqlite3_stmt* s, int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    };
    // One payment row: the statement is reset before rebinding, paidAt is the start stamp with
    // "05" appended, and only 카드 gets an approval number; each call adds one to `paid`.
    const auto pay = [&](const QString& room, const QString& start, const QString& method,
                         qint64 amount, const QString& reason) {
        sqlite3_reset(payment.get());
        bind(payment.get(), 1, room);
        bind(payment.get(), 2, start);
        bind(payment.get(), 3, method);
        sqlite3_bind_int64(payment.get(), 4, amount);
        bind(payment.get(), 5, start + QStringLiteral("05"));
        bind(payment.get(), 6, method == QStringLiteral("카드") ? QStringLiteral("12345678") : QString());
        bind(payment.get(), 7, reason);
        step(db, payment.get());
        ++paid;
    };
    // `n` counts stays across all days and rooms and picks the open, split, app and refund cases;
    // `continue` still advances it, since the increment sits in the for header.
    int n = 0;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        for (int room = 0; room < kRooms; ++room) {
            // Alternates by room and day: room 0 on day 1 of the year gets 3 + 1 = 4 stays, room 1
            // the same day gets 3.
            const int count = 3 + (room + day.dayOfYear()) % 2;  // 3 or 4 stays
            for (int k = 0; k < count; ++k, ++n) {
                // Start hours 9, 13, 17, 21 for k = 0..3, minutes spread by room: room 2 at k = 1
                // starts at 13:27.
                const QDateTime start(day, QTime((9 + k * 4) % 24, (room * 7 + k * 13) % 60));
                // The last stay of a room's day is the overnight one at 60,000; earlier ones are
                // day-use at 35,000.
                const bool overnight = k == count - 1;
                const qint64 cash = overnight ? 60000 : 35000;
                const QString roomText = QString::number(101 + room);
                const QString startText = start.toString(stamp);
                sqlite3_reset(stay.get());
                bind(stay.get(), 1, roomText);
                bind(stay.get(), 2, startText);
                bind(stay.get(), 3, start.addSecs(4 * 3600).toString(stamp));
                bind(stay.get(), 4, overnight ? QStringLiteral("숙박") : QStringLiteral("대실"));
                bind(stay.get(), 5, QString::number(cash));
                step(db, stay.get());
                ++stays;
                // One stay in 50 (n = 7, 57, 107, …) gets no payment rows at all, not even a
                // refund.
                if (n % 50 == 7) continue;  // open
                // Even n splits the price: an overnight 60,000 becomes 50,000 by 카드 and 10,000 by
                // 현금.
                if (n % 2 == 0) {
                    pay(roomText, startText, QStringLiteral("카드"), cash - 10000, {});
                    pay(roomText, startText, QStringLiteral("현금"), 10000, {});
                } else {
                    // Odd n pays once; n ≡ 1 mod 5 among the odd ones (n = 1, 11, 21, …) pays by
                    // 앱결제, the rest by 카드.
                    pay(roomText, startText, n % 5 == 1 ? QStringLiteral("앱결제") : QStringLiteral("카드"),
                        cash, {});
                }
                // About one paid stay in 97 also gets a −5,000 카드 row with reason 환불, on top of
                // its payments.
                if (n % 97 == 3) pay(roomText, startText, QStringLiteral("카드"), -5000, QStringLiteral("환불"));
            }
        }
    }
    transaction.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    // At least three repeats; a non-number gives atoi 0 and so 3.
    const int repeats = argc > 2 ? std::max(3, std::atoi(argv[2])) : 20;
    // The XXXXXX part is filled in by QTemporaryDir, and the directory is removed with everything
    // in it when `dir` goes out of scope.
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("tavolen-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    int stays = 0, paid = 0;
    {
        Database db(dir.path());
        db.open();
        // The stamp, in the same yyyyMMddHHmm form, lies before the first built stay of
        // 2021-07-01.
        payments::setSince(db.connection(), QStringLiteral("200001010000"));
        QElapsedTimer timer;
        timer.start();
        buildLedger(db.connection(), QDate(2021, 7, 1), QDate(2026, 6, 30), stays, paid);
        std::printf("ledger of %d stays and %d payments built in %.1f s\n", stays, paid,
                    timer.elapsed() / 1000.0);
    }
    // Written after the build and before the timed connection, into the data directory that the
    // live view and the report command are given.
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("TavolenConfig.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[CashTime]\r\nstart=09\r\nSaveMonth=6\r\n");
    ini.close();

    Database db(dir.path());
    db.open();
    const BusinessMonth month{2026, 3, kHour};
    qint64 total = 0;
    // Reads every stay of the month in start order and sums the Cash column, which SQLite converts
    // from text; `total` keeps the last run's sum for the printout.
    const std::vector<double> plain = timed(repeats, [&] {
        // The month's day-use and overnight sums alone, as the settlement read them before.
        const Statement s = prepare(db.connection(),
                                    R"(SELECT Action, Cash FROM "Cash.DB" WHERE IDateTime >= ?1
                                       AND IDateTime < ?2 ORDER BY IDateTime)",
                                    {month.startStamp(), month.endStamp()});
        qint64 sum = 0;
        while (step(db.connection(), s.get())) sum += sqlite3_column_int64(s.get(), 1);
        total = sum;
    });
    size_t found = 0;
    // `found` is the number of book entries the payment read returned for the month's stamps.
    const std::vector<double> paymentsRead = timed(repeats, [&] {
        found = ledger::readPayments(db.connection(), month.startStamp(), month.endStamp()).book.size();
    });
    MonthSums sums;
    // The read and the grid are timed together; a grid of fewer than two rows aborts, so a broken
    // read cannot pass as a fast one. `sums` keeps the last run for the printout.
    const std::vector<double> desk = timed(repeats, [&] {
        sums = ledger::readMonth(db.connection(), month);
        const SettlementGrid grid = monthlySettlement::grid(sums);
        if (grid.size() < 2) std::abort();
    });
    // Fixed to the ledger's last day, so March 2026 lies in the past for the live view.
    const QDateTime now(QDate(2026, 6, 30), QTime(12, 0));
    const std::vector<double> live = timed(repeats, [&] {
        const QJsonObject m = webLedger::month(dir.path(), QStringLiteral("2026-3"), now);
        if (m.isEmpty()) std::abort();
    });
    // The program's path is the TAVOLEN_BIN macro given at compile time.
    const QString program = QStringLiteral(TAVOLEN_BIN) ;
    const QString out = dir.filePath(QStringLiteral("month.csv"));
    // The whole program starts each time, so it runs a quarter as often, at least three: 20
    // repeats give 5 runs.
    const std::vector<double> report = timed(std::max(3, repeats / 4), [&] {
        QProcess p;
        p.start(program, {"--data-dir", dir.path(), "report", "month", "2026-03", "--out", out});
        // Waits at most 60 s; a nonzero exit code aborts the bench.
        p.waitForFinished(60000);
        if (p.exitCode() != 0) std::abort();
    });
    // Adds the method columns of every entry of the last desk read into one set of totals.
    MethodColumns c;
    for (const MethodColumns& d : sums.money) c += d;
    std::printf("March 2026 at H=%d: %zu open stays; 현금 %lld 카드 %lld 앱결제 %lld 미수 %lld 합계 %lld "
                "(plain sum %lld)\n",
                kHour, sums.open.size(), (long long)c.paidBy(PayMethod::Cash),
                (long long)c.paidBy(PayMethod::Card), (long long)c.paidBy(PayMethod::App),
                (long long)c.open, (long long)c.total, (long long)total);
    print("month's plain sums, before payments (today's read)", plain);
    print(qPrintable(QStringLiteral("the month's payments alone (%1)").arg(found)), paymentsRead);
    print("desk's monthly view: month with method columns + grid", desk);
    print("live view's month (JSON, own read-only connection)", live);
    print("tavolen report month (whole program, CSV)", report);
    std::printf("goal: each face under 100 ms (the report command includes the program's start)\n");
    return 0;
}
