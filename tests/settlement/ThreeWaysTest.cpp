// A month's money computed three ways on one ledger: the desk's monthly settlement, the real
// program's `tavolen report month` (run under a faked clock) and the live view's month, at clock
// times around the settlement hour. A stay belongs to the business day in which it began, so
// none of them may depend on the hour at which someone looks.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

#include "money/BusinessDay.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "settlement/SettlementFixture.h"
#include "store/PaymentStore.h"
#include "web/WebLedger.h"

namespace {

const QString kTavolen = QStringLiteral(TAVOLEN_BIN_DIR "/tavolen");

struct Stay {
    const char* room;
    const char* start;
    const char* action;
    qint64 cash;
    std::vector<std::pair<PayMethod, qint64>> paid;  // none: 미수
};

// Around the end of February 2024 (a leap year): stays straddling midnight and each hour H.
const Stay kStays[] = {
    {"101", "202401312330", "숙박", 50000, {{PayMethod::Card, 50000}}},
    {"102", "202402010830", "대실", 30000, {{PayMethod::Cash, 30000}}},  // 9시 전: Jan 31 at H=9
    {"103", "202402281000", "대실", 30000, {{PayMethod::Card, 20000}, {PayMethod::Cash, 10000}}},
    {"104", "202402290230", "숙박", 60000, {{PayMethod::App, 60000}}},  // the leap day's small hours
    {"105", "202402292330", "숙박", 55000, {}},                         // open
    {"106", "202403010000", "대실", 25000, {{PayMethod::Transfer, 25000}}},  // midnight
    {"107", "202403010100", "대실", 35000, {{PayMethod::Card, 40000}, {PayMethod::Card, -5000}}},
    {"108", "202403010500", "숙박", 70000, {{PayMethod::Other, 70000}}},
    {"109", "202403010900", "대실", 45000, {{PayMethod::Card, 45000}}},  // H=9 itself
    {"110", "202403312359", "숙박", 80000, {{PayMethod::Card, 80000}}},
    {"111", "202404010859", "대실", 15000, {{PayMethod::Cash, 15000}}},  // March's at H=9
};

// The month a stay belongs to, worked out here on its own: before H o'clock a stay belongs to
// the day before.
QString monthOf(const QString& start, int hour) {
    QDate date = QDate::fromString(start.left(8), QStringLiteral("yyyyMMdd"));
    if (start.mid(8, 2).toInt() < hour) date = date.addDays(-1);
    return date.toString(QStringLiteral("yyyy-M"));
}

struct Expected {
    qint64 total = 0, open = 0;
    std::map<PayMethod, qint64> paid;
};

Expected expected(const QString& month, int hour) {
    Expected e;
    for (const Stay& s : kStays) {
        if (monthOf(QString::fromLatin1(s.start), hour) != month) continue;
        e.total += s.cash;
        qint64 paid = 0;
        for (const auto& [method, amount] : s.paid) {
            e.paid[method] += amount;
            paid += amount;
        }
        e.open += s.cash - paid;
    }
    return e;
}

struct Figures {
    qint64 total = 0, open = 0;
    std::map<PayMethod, qint64> paid;
};

// The 총합 line of a monthly CSV, by its column titles.
Figures fromCsv(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    Figures fig;
    QStringList titles, total;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("일자,"))) titles = line.split(',');
        if (line.startsWith(QStringLiteral("총합,"))) total = line.split(',');
    }
    EXPECT_EQ(titles.size(), total.size()) << lines.join('\n').toStdString();
    for (int c = 0; c < titles.size() && c < total.size(); ++c) {
        if (titles[c] == QStringLiteral("합계")) fig.total = total[c].toLongLong();
        if (titles[c] == QStringLiteral("미수")) fig.open = total[c].toLongLong();
        if (const auto m = payMethodOfWord(titles[c])) fig.paid[*m] = total[c].toLongLong();
    }
    return fig;
}

Figures fromColumns(const MethodColumns& c) {
    Figures fig{c.total, c.open, {}};
    for (PayMethod m : kPayMethods)
        if (c.paidBy(m) != 0) fig.paid[m] = c.paidBy(m);
    return fig;
}

Figures fromJson(const QJsonObject& money) {
    Figures fig{qint64(money[QStringLiteral("합계")].toDouble()),
                qint64(money[QStringLiteral("미수")].toDouble()),
                {}};
    for (PayMethod m : kPayMethods) {
        const qint64 v = qint64(money[payMethodWord(m)].toDouble());
        if (v != 0) fig.paid[m] = v;
    }
    return fig;
}

void expectSame(const Figures& f, const Expected& e, const std::string& what) {
    EXPECT_EQ(f.total, e.total) << what;
    EXPECT_EQ(f.open, e.open) << what;
    std::map<PayMethod, qint64> paid;
    for (const auto& [m, v] : e.paid)
        if (v != 0) paid[m] = v;
    EXPECT_EQ(f.paid, paid) << what;
}

TEST(ThreeWays, AMonthSumsTheSameInEveryFaceAtEveryHour) {
    LedgerFixture f;
    f.ini.writeString("CashTime", "SaveMonth", "6");
    payments::setSince(f.db.connection(), QStringLiteral("202401010000"));
    for (const Stay& s : kStays) {
        f.addStay(s.room, s.start, "", s.action, QString::number(s.cash));
        for (const auto& [method, amount] : s.paid) {
            Payment p;
            p.room = s.room;
            p.stayStart = s.start;
            p.method = method;
            p.amount = amount;
            p.paidAt = QDateTime::fromString(s.start, QStringLiteral("yyyyMMddHHmm"));
            p.reason = amount < 0 ? QStringLiteral("일부 환불") : QString();
            payments::insert(f.db.connection(), p);
        }
    }
    const bool faked = QFile::exists(QStringLiteral("/usr/bin/faketime"));
    const char* clocks[] = {"2024-02-29 23:59", "2024-03-01 00:00", "2024-03-01 02:59",
                            "2024-03-01 03:00", "2024-03-01 08:59", "2024-03-01 09:00",
                            "2024-04-01 08:00"};
    for (const int hour : {0, 3, 9}) {
        f.ini.writeString("CashTime", "start", QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
        for (const char* month : {"2024-1", "2024-2", "2024-3"}) {
            const Expected e = expected(QString::fromLatin1(month), hour);
            int year = 0, m = 0;
            monthlySettlement::parseMonth(QString::fromLatin1(month), year, m);
            // The desk's monthly view reads the month this way; no clock enters it.
            const MonthSums sums = ledger::readMonth(f.db.connection(), BusinessMonth{year, m, hour});
            MethodColumns desk;
            for (const MethodColumns& c : sums.money) desk += c;
            const std::string what = std::string(month) + " H=" + std::to_string(hour);
            expectSame(fromColumns(desk), e, what + " desk");
            // Its grid's 총합 line says the same.
            const SettlementGrid grid = monthlySettlement::grid(sums);
            EXPECT_EQ(grid[size_t(sums.days()) + 1].back(), QString::number(e.total)) << what;

            for (const char* clock : clocks) {
                const std::string at = what + " at " + clock;
                const QDateTime now =
                    QDateTime::fromString(QString::fromLatin1(clock), QStringLiteral("yyyy-MM-dd HH:mm"));
                const QJsonObject live = webLedger::month(f.dir.path(), QString::fromLatin1(month), now);
                if (live[QStringLiteral("month")].toString() == QString::fromLatin1(month))
                    expectSame(fromJson(live[QStringLiteral("money")].toObject()), e, at + " live");
                // The program itself at the clock times on either side of the hour that matters.
                const QString shortly = QStringLiteral("2024-03-01 %1").arg(hour == 0 ? 0 : hour - 1, 2, 10, QLatin1Char('0'));
                if (QString::fromLatin1(month) == QStringLiteral("2024-1") ||
                    (!QString::fromLatin1(clock).startsWith(shortly) &&
                     QString::fromLatin1(clock) != QStringLiteral("2024-04-01 08:00")))
                    continue;
                const QString out = f.dir.filePath(QStringLiteral("month.csv"));
                const QStringList args{"--data-dir", f.dir.path(), "report", "month",
                                       QStringLiteral("%1-%2").arg(year).arg(m, 2, 10, QLatin1Char('0')),
                                       "--out", out};
                const ProcessResult r =
                    faked ? runProcess(QStringLiteral("/usr/bin/faketime"),
                                       QStringList{QString::fromLatin1(clock) + ":00", kTavolen} + args)
                          : runProcess(kTavolen, args);
                ASSERT_EQ(r.exitCode, 0) << at << r.err.toStdString();
                expectSame(fromCsv(out), e, at + " report");
            }
        }
    }
}

}  // namespace
