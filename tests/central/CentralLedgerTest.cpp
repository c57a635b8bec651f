// The desk's changes reach a real PostgreSQL once, in order, through crashes of either side,
// and the group's report equals each site's own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>

#include "CentralServerTest.h"
#include "audit/AuditTrail.h"
#include "central/CentralSchema.h"
#include "central/GroupReport.h"
#include "central/OutboxSender.h"
#include "central/PgConnection.h"
#include "settlement/LedgerReader.h"
#include "settlement/Settlement.h"
#include "store/Outbox.h"
#include "support/DeskTables.h"
#include "support/OutboxReplay.h"
#include "support/StoreHelpers.h"

namespace {

// One desk: its database and ledger on a temporary directory, with the outbox.
struct Site : DeskTables {
    // The site's key in every central table and in each change the sender sends.
    QString id;
    std::unique_ptr<OutboxSender> sender;
    // Texts the sender raised through its problem signal, in order; tests print them when a wait
    // fails.
    QStringList problems;
    QString name;  // `Motel`/`CoName`; a desk may have none

    // The outbox is installed on the desk's connection before anything is written, so every later
    // history and ledger write leaves a change behind for the sender.
    explicit Site(QString site) : id(std::move(site)), name(QStringLiteral("모텔 ") + id) {
        outbox::install(db->connection());
    }
    // The sender is stopped before the rest of the site, its database included, is torn down.
    ~Site() {
        if (sender) sender->stop();
    }
    // Short polling and retries (20 ms, backing off to at most 300 ms) keep the waits brief;
    // batchSize caps how many changes go at once.
    void startSender(const QString& connection, int batchSize = 500) {
        OutboxSender::Options o;
        o.databasePath = db->path();
        o.connection = connection;
        o.site = id;
        o.siteName = name;
        o.batchSize = batchSize;
        o.pollMs = 20;
        o.firstRetryMs = 20;
        o.longestRetryMs = 300;
        sender = std::make_unique<OutboxSender>(o);
        QObject::connect(sender.get(), &OutboxSender::problem,
                         [this](const QString& text) { problems << text; });
        sender->start();
    }
    // Flushes the desk's journal; a flush that writes nothing fails the test, since each step in
    // stay() follows at least one change.
    void step() { ASSERT_TRUE(journal.flush().written); }
    // A day-use stay turned overnight, finished 2 hours after it began; every third one
    // cancelled and every fifth moved.
    void stay(int n) {
        // Rooms cycle over 101 to 112, and the key is the start minute as yyyyMMddHHmm.
        const QString room = QString::number(101 + n % 12);
        const QString key = clock.now().toString(QStringLiteral("yyyyMMddHHmm"));
        ledger->addHistory(room, QStringLiteral("대실"), QStringLiteral("1"));
        ledger->openLedgerRow(room, key, StayKind::DayUse, 30000 + n, 50000);
        step();
        clock.advanceMinutes(20);
        // Odd stays turn overnight, with the overnight fee 50000 + n.
        if (n % 2) ledger->convertLedgerRow(room, key, StayKind::Overnight, 30000, 50000 + n);
        step();
        clock.advanceMinutes(100);
        ledger->addHistory(room, QStringLiteral("완료"), QStringLiteral("1"));
        // Cancelling is checked before moving: n = 0 is cancelled, n = 5 (room 106, also turned
        // overnight) is moved, and n = 1 is closed. Each stay moves the clock on by 120 minutes.
        if (n % 3 == 0)
            ledger->cancelLedgerRow(room, key, StayKind::DayUse);
        else if (n % 5 == 0)
            ledger->moveLedgerRow(room, key, StayKind::DayUse, 120, 30000, 50000);
        else
            ledger->closeLedgerRow(room, key);
        step();
    }
    // The newest outbox change's number, or 0 when the outbox is empty; the sender has caught up
    // when the central's last number equals it.
    qint64 lastSeq() {
        return rowsOf(*db, QStringLiteral("select coalesce(max(seq), 0) from tavolen_outbox"))[0][0]
            .toLongLong();
    }
};

class CentralLedgerTest : public CentralServerTest {
protected:
    bool caughtUp(Site& s, int ms = 30000) {
        // Polls until the central's last number for the site equals the desk's, for at most `ms`.
        return waitFor([&] { return centralLast(s.id) == s.lastSeq(); }, ms);
    }
    // No change twice, none missing, the history and ledger the desk holds.
    void expectCentralIsTheDesk(Site& s) {
        // Every number from 1 to the desk's last must be at the central exactly once.
        expectNoDuplicateNoGap(s.id, s.lastSeq());
        PgConnection c(pg->connection());
        // Central rows keyed by row_id, with the other five columns as text, the same shape
        // historyRows and ledgerRows give for the desk.
        const auto central = [&](const char* sql) {
            std::map<qint64, QStringList> rows;
            const PgResult r = c.exec(QString::fromLatin1(sql), {s.id});
            for (int i = 0; i < r.rows(); ++i)
                rows[r.text(i, 0).toLongLong()] = {r.text(i, 1), r.text(i, 2), r.text(i, 3),
                                                   r.text(i, 4), r.text(i, 5)};
            return rows;
        };
        EXPECT_EQ(central("select row_id, roomnum, sdate, stime, action, comm from "
                          "tavolen.history where site = $1"),
                  historyRows(s.db->connection()));
        EXPECT_EQ(central("select row_id, roomnum, idatetime, odatetime, action, cash from "
                          "tavolen.ledger where site = $1"),
                  ledgerRows(s.db->connection()));
    }
    // The group's figures of the site's day and month equal the site's own settlement.
    void expectReportsEqual(Site& s, QDate day, int hour) {
        PgConnection c(pg->connection());
        // The group's day from the given hour, compared with the desk's own settlement of the same
        // business day.
        const GroupReport group = groupReport::day(c, day, hour);
        const auto found = std::find_if(group.sites.begin(), group.sites.end(),
                                        [&](const SiteFigures& f) { return f.site == s.id; });
        ASSERT_NE(found, group.sites.end());
        DailySettlement own;
        own.fill(
            ledger::readStays(s.db->connection(), settlementDayFrom(day, hour), StayOrder::ByRoom));
        // Guards against two empty reports agreeing.
        EXPECT_GT(own.dayUseSum() + own.overnightSum(), 0);
        EXPECT_EQ(found->dayUse, own.dayUseSum());
        EXPECT_EQ(found->overnight, own.overnightSum());
        EXPECT_EQ(found->cancelled, own.cancelledSum());
        EXPECT_EQ(found->moved, own.movedSum());
        // The group's figures also carry the last change number they include.
        EXPECT_EQ(found->lastSeq, s.lastSeq());

        // The month is compared the same way, against the desk's own reading of it.
        const GroupReport month = groupReport::month(c, day.year(), day.month(), hour);
        const auto inMonth = std::find_if(month.sites.begin(), month.sites.end(),
                                          [&](const SiteFigures& f) { return f.site == s.id; });
        ASSERT_NE(inMonth, month.sites.end());
        const MonthSums ownMonth =
            ledger::readMonth(s.db->connection(), BusinessMonth{day.year(), day.month(), hour});
        EXPECT_EQ(inMonth->month.dayUse, ownMonth.dayUse);
        EXPECT_EQ(inMonth->month.overnight, ownMonth.overnight);
    }
};

TEST_F(CentralLedgerTest, AStaysChangesArriveOnceInOrderAndTheGroupReportEqualsTheSites) {
    Site s(QStringLiteral("site-a"));
    s.clock.set(QDateTime(QDate(2006, 4, 1), QTime(9, 0)));
    // Eight stays are written before the sender starts, so all their changes wait in the outbox at
    // once.
    for (int n = 0; n < 8; ++n) s.stay(n);
    s.startSender(pg->connection(), 7);  // several batches
    ASSERT_TRUE(caughtUp(s)) << s.problems.join(u'\n').toStdString();
    ASSERT_TRUE(
        waitFor([&] { return s.sender->status().state == CentralLinkStatus::State::Connected; }));
    expectCentralIsTheDesk(s);
    // Marked sent after the commit, once nothing more comes.
    EXPECT_TRUE(waitFor([&] {
        return rowsOf(*s.db, QStringLiteral(
                                 "select count(*) from tavolen_outbox where sent_at is null")) ==
               std::vector<QStringList>{{"0"}};
    }));
    // Hour 3: the business day runs from 03:00.
    expectReportsEqual(s, QDate(2006, 4, 1), 3);
    EXPECT_EQ(s.sender->status().text(), QStringLiteral("● 중앙 연결"));

    // A clerk's deletion at the settlement reaches the central ledger too.
    execSql(*s.db, QStringLiteral(R"(delete from "Cash.DB" where rowid = 2)"));
    // The delete reaches the central through the outbox, like the ledger's own writes.
    ASSERT_TRUE(caughtUp(s));
    expectCentralIsTheDesk(s);
    expectReportsEqual(s, QDate(2006, 4, 1), 3);

    // A row the desk cannot count stops the group's month as it stops the site's, by name.
    execSql(*s.db, QStringLiteral(
                       R"(insert into "Cash.DB" values ('109', '200604011200', '', '대실', '0'))"));
    // Each uncountable cash value in turn must stop both the desk's month and the group's month,
    // with the same text naming the value.
    for (const QString& cash : {QStringLiteral("3만원"), QStringLiteral("300000000")}) {
        execSql(
            *s.db,
            QStringLiteral(R"(update "Cash.DB" set Cash = '%1' where roomNum = '109')").arg(cash));
        ASSERT_TRUE(caughtUp(s));
        QString own, group;
        // Errors are caught as SettlementError; a report that does not throw leaves its text
        // empty, so the checks below fail.
        try {
            ledger::readMonth(s.db->connection(), BusinessMonth{2006, 4, 3});
        } catch (const SettlementError& e) {
            own = e.text();
        }
        try {
            PgConnection c(pg->connection());
            groupReport::month(c, 2006, 4, 3);
        } catch (const SettlementError& e) {
            group = e.text();
        }
        EXPECT_TRUE(own.contains(cash)) << own.toStdString();
        EXPECT_EQ(group, own);
    }
}

// Changes sent as one batch leave the tables as the same changes sent one by one: a purge
// keeps the row as the batch left it before, a row number used again after a deletion is a
// new row, and the hourly sums follow.
TEST_F(CentralLedgerTest, ABatchLeavesTheTablesAsItsChangesOneByOneWould) {
    // One ledger row's payload as JSON, with the desk's column names; `action` defaults to 대실.
    const auto ledgerRow = [](int row, const char* room, const char* start, const char* cash,
                              const char* action = "대실") {
        return QStringLiteral(R"({"row": %1, "roomNum": "%2", "IDateTime": "%3", )"
                              R"("ODateTime": "", "Action": "%4", "Cash": "%5"})")
            .arg(row)
            .arg(QString::fromUtf8(room), QLatin1String(start), QString::fromUtf8(action),
                 QString::fromUtf8(cash));
    };
    const auto historyRow = [](int row, const char* room) {
        return QStringLiteral(R"({"row": %1, "roomNum": "%2", "Sdate": "20060401", )"
                              R"("Stime": "0900", "Action": "대실", "Comm": "1"})")
            .arg(row)
            .arg(QLatin1String(room));
    };
    // A payload with only the row number, as deletions and purges send.
    const auto only = [](int row) { return QStringLiteral(R"({"row": %1})").arg(row); };
    using Change = std::pair<QString, QString>;
    // Changes 1 to 4, sent the same way to both sites.
    const std::vector<Change> before = {
        {"ledger_insert", ledgerRow(1, "101", "200604010900", "30000")},
        {"ledger_insert", ledgerRow(2, "102", "200604011000", "50000", "숙박")},
        {"ledger_insert", ledgerRow(3, "103", "200604011100", "30000")},
        {"history_insert", historyRow(1, "101")},
    };
    // Changes 5 to 18. Row 1 is changed at 5 and purged at 6, so it is kept at 35000. Row 4 is
    // inserted at 8, changed at 9 and purged at 10, so it is kept at 40000; it is then inserted
    // again as room 105 at 11.
    const std::vector<Change> batch = {
        {"ledger_update", ledgerRow(1, "101", "200604010900", "35000")},
        {"ledger_purge", only(1)},  // kept as changed in this batch
        {"ledger_purge", only(2)},  // kept as the table held it
        {"ledger_insert", ledgerRow(4, "104", "200604011200", "30000")},
        {"ledger_update", ledgerRow(4, "104", "200604011200", "40000")},
        {"ledger_purge", only(4)},
        {"ledger_insert", ledgerRow(4, "105", "200604011300", "30000")},  // its number again
        {"ledger_delete", only(3)},
        {"ledger_insert", ledgerRow(3, "106", "200604011400", "3만원")},
        {"ledger_purge", only(9)},  // nothing there
        {"history_purge", only(1)},
        {"history_insert", historyRow(1, "107")},
        {"history_delete", only(1)},
        {"history_insert", historyRow(2, "108")},
    };
    PgConnection c(pg->connection());
    // Two sites receive the same changes: "whole" gets the batch in one insert, "single" gets one
    // insert per change.
    c.exec(QStringLiteral("INSERT INTO tavolen.site (site) VALUES ('whole'), ('single')"));
    qint64 seq = 0;
    // Builds one multi-row insert, numbering the changes up from `first`, with the uid "site-seq".
    const auto send = [&](const QString& site, const std::vector<Change>& changes, qint64 first) {
        QStringList values;
        for (const auto& [kind, payload] : changes) {
            const qint64 n = first + qint64(values.size());
            values << QStringLiteral("('%1', %2, '%1-%2', '%3', '%4')")
                          .arg(site)
                          .arg(n)
                          .arg(kind, payload);
        }
        c.exec(
            QStringLiteral("INSERT INTO tavolen.change (site, seq, uid, kind, payload) VALUES %1")
                .arg(values.join(u',')));
    };
    send(QStringLiteral("whole"), before, 1);
    send(QStringLiteral("single"), before, 1);
    // Both sites now hold changes 1 to 4, so the batch starts at 5.
    seq = qint64(before.size()) + 1;
    send(QStringLiteral("whole"), batch, seq);
    for (const Change& change : batch) send(QStringLiteral("single"), {change}, seq++);

    // Each table's rows for the site as one ordered string, so the two sites compare as text.
    const auto rows = [&](const QString& site, const char* table, const char* columns) {
        return pg->psql(QStringLiteral("select string_agg(r::text, ' ' order by r) from "
                                       "(select %1 from tavolen.%2 where site = '%3') r")
                            .arg(QLatin1String(columns), QLatin1String(table), site));
    };
    const std::pair<const char*, const char*> tables[] = {
        {"history", "row_id, roomnum, sdate, stime, action, comm"},
        {"history_kept", "purge_seq, row_id, roomnum, sdate, stime, action, comm"},
        {"ledger", "row_id, roomnum, idatetime, odatetime, action, cash"},
        {"ledger_kept", "purge_seq, row_id, roomnum, idatetime, odatetime, action, cash"},
        {"ledger_hour", "hour, action, amount"},
    };
    for (const auto& [table, columns] : tables)
        EXPECT_EQ(rows(QStringLiteral("whole"), table, columns),
                  rows(QStringLiteral("single"), table, columns))
            << table;
    // Purges 6, 7 and 10 keep each row as it stood at that point of the batch. The hour sums below
    // follow from it: 09 is row 1's 35000, 10 is row 2, 12 is row 4 as kept, and 13 is the new row
    // 4. Row 3 was deleted, not purged, so its 11:00 is gone, and its replacement's "3만원" is left
    // out.
    EXPECT_EQ(rows(QStringLiteral("whole"), "ledger_kept", "purge_seq, roomnum, cash"),
              QStringLiteral("(6,101,35000) (7,102,50000) (10,104,40000)"));
    // The sums are those of what the site holds and keeps, uncountable rows left out.
    EXPECT_EQ(
        pg->psql(QStringLiteral("select string_agg(hour || ':' || amount, ' ' order by hour) from "
                                "tavolen.ledger_hour where site = 'whole' and amount <> 0")),
        QStringLiteral("2006040109:35000 2006040110:50000 2006040112:40000 "
                       "2006040113:30000"));
    // The last number is 18: 4 before plus 14 in the batch.
    EXPECT_EQ(centralLast(QStringLiteral("whole")), seq - 1);
}

// A central ledger made before the hourly sums gets them, and its sites' roles may read them,
// when it is brought up to date; the group's month equals the site's then and afterwards.
TEST_F(CentralLedgerTest, AnOlderCentralLedgerIsUpgradedWithItsSums) {
    {
        PgConnection c(pg->connection());
        // Rebuilt only up to version 1, the central ledger as it was before the hourly sums.
        c.exec(QStringLiteral("DROP SCHEMA tavolen CASCADE"));
        EXPECT_EQ(centralSchema::migrate(c, 1), 1);
        // The site "old" gets its role old_desk on the old schema.
        centralSchema::grantSite(c, QStringLiteral("old"), QStringLiteral("old_desk"));
    }
    Site s(QStringLiteral("old"));
    s.clock.set(QDateTime(QDate(2006, 4, 1), QTime(9, 0)));
    for (int n = 0; n < 6; ++n) s.stay(n);
    s.startSender(pg->connection(QStringLiteral("old_desk")));
    ASSERT_TRUE(caughtUp(s)) << s.problems.join(u'\n').toStdString();
    // The older server takes no heartbeat: said once, and the changes go on.
    ASSERT_TRUE(waitFor([&] { return !s.problems.filter(QStringLiteral("하트비트")).isEmpty(); }));
    s.stay(6);
    ASSERT_TRUE(caughtUp(s));
    // Still one heartbeat problem after further changes: it is said once, not on every try.
    EXPECT_EQ(s.problems.filter(QStringLiteral("하트비트")).size(), 1);
    s.sender->stop();
    // A row of March the desk purged long ago.
    pg->psql(
        QStringLiteral("insert into tavolen.ledger_kept values ('old', 1, 99, '120', "
                       "'200603150500', '200603150700', '대실', '25000')"));
    {
        PgConnection c(pg->connection());
        // From version 1, latestVersion() - 1 steps remain, and all of them are applied.
        EXPECT_EQ(centralSchema::migrate(c), centralSchema::latestVersion() - 1);
    }
    const auto sums = [&](const char* rows) {
        return pg->psql(
            QStringLiteral("select string_agg(hour || ' ' || action || ' ' || amount, ', ' "
                           "order by hour, action) from (%1) t where amount <> 0")
                .arg(QString::fromUtf8(rows)));
    };
    // The new sums must equal those computed from the live and kept rows, hour by hour (the first
    // 10 digits of idatetime), counting only 대실 and 숙박 rows whose cash is all digits.
    EXPECT_EQ(sums("select hour, action, amount from tavolen.ledger_hour"),
              sums("select left(idatetime, 10) as hour, action, sum(cash::bigint) as amount "
                   "from (select * from tavolen.ledger union all select site, row_id, roomnum, "
                   "idatetime, odatetime, action, cash from tavolen.ledger_kept) r "
                   "where action in ('대실', '숙박') and cash ~ '^[0-9]+$' group by 1, 2"));
    {
        PgConnection c(pg->connection());
        const GroupReport march = groupReport::month(c, 2006, 3, 3);
        ASSERT_EQ(march.sites.size(), 1u);
        // The kept March row's 25000 lands at index 14, the 15th, because 05:00 is after that
        // day's 03:00 start.
        EXPECT_EQ(march.sites[0].month.dayUse[14], 25000);
    }
    expectReportsEqual(s, QDate(2006, 4, 1), 3);
    s.clock.set(QDateTime(QDate(2006, 4, 2), QTime(9, 0)));
    s.stay(7);
    // The same site sends again after the upgrade; at the end, its role must be able to read the
    // new sums.
    s.startSender(pg->connection(QStringLiteral("old_desk")));
    ASSERT_TRUE(caughtUp(s)) << s.problems.join(u'\n').toStdString();
    expectReportsEqual(s, QDate(2006, 4, 2), 3);
    EXPECT_NE(pg->psql(QStringLiteral("select count(*) from tavolen.ledger_hour"),
                       QStringLiteral("old_desk")),
              QStringLiteral("0"))
        << pg->log().toStdString();
}

TEST_F(CentralLedgerTest, AServerKilledInTheMiddleOfABatchLosesNothingAndDoublesNothing) {
    Site s(QStringLiteral("site-b"));
    // Forty rounds of 100 history rows plus a stay each give a long backlog, so the server is
    // stopped midway through sending.
    for (int n = 0; n < 40; ++n) {
        for (int i = 0; i < 100; ++i)
            s.ledger->addHistory(QString::number(101 + i % 12), QStringLiteral("문열림"),
                                 QStringLiteral("1"));
        s.step();
        s.stay(n);
    }
    s.startSender(pg->connection(), 50);
    // Stopped once more than 200 changes have arrived, in batches of 50.
    ASSERT_TRUE(waitFor([&] { return centralLast(s.id) > 200; }));
    pg->stop(QStringLiteral("immediate"));
    ASSERT_LT(centralLast(s.id), 0);  // it is down
    ASSERT_TRUE(
        waitFor([&] { return s.sender->status().state == CentralLinkStatus::State::Stalled; }));
    // The status counts the changes still waiting.
    EXPECT_GT(s.sender->status().behind, 0);
    EXPECT_FALSE(s.problems.isEmpty());       // said once on the message line
    for (int n = 40; n < 45; ++n) s.stay(n);  // the desk goes on meanwhile
    ASSERT_TRUE(pg->start()) << pg->log().toStdString();
    // The longer wait covers the server's restart and the backlog.
    ASSERT_TRUE(caughtUp(s, 60000));
    // No change is missing or doubled, including those of the batch the stop cut off.
    expectCentralIsTheDesk(s);
}

TEST_F(CentralLedgerTest, AnHourWithoutTheServerIsSentWholeAfterwards) {
    Site s(QStringLiteral("site-c"));
    s.clock.set(QDateTime(QDate(2006, 4, 1), QTime(9, 0)));
    s.stay(0);  // old enough to be purged during the hour
    s.clock.set(QDateTime(QDate(2006, 4, 3), QTime(12, 0)));
    // The server is down before the sender first connects.
    pg->stop(QStringLiteral("immediate"));
    s.startSender(pg->connection());
    // An hour of minute ticks: every fourth minute a stay opens and closes in room 201 (day-use
    // when the minute is a multiple of 8, overnight otherwise), and every minute purges.
    for (int minute = 0; minute < 60; ++minute) {
        if (minute % 4 == 0) {
            const QString key = s.clock.now().toString(QStringLiteral("yyyyMMddHHmm"));
            s.ledger->addHistory(QStringLiteral("201"), QStringLiteral("대실"),
                                 QStringLiteral("1"));
            s.ledger->openLedgerRow(QStringLiteral("201"), key,
                                    minute % 8 ? StayKind::Overnight : StayKind::DayUse, 30000,
                                    50000);
            s.step();
            s.ledger->closeLedgerRow(QStringLiteral("201"), key);
            s.step();
        }
        s.ledger->purge(1);  // the minute tick's purge
        s.clock.advanceMinutes(1);
    }
    // Each try counts what waits.
    ASSERT_TRUE(waitFor([&] {
        // Stalled with `behind` equal to the desk's last number: nothing has been sent at all.
        return s.sender->status().state == CentralLinkStatus::State::Stalled &&
               s.sender->status().behind == s.lastSeq();
    }));
    const CentralLinkStatus stalled = s.sender->status();
    // A stall records when it began.
    EXPECT_TRUE(stalled.since.isValid());
    EXPECT_TRUE(stalled.text().startsWith(QStringLiteral("○ 중앙 끊김 ")))
        << stalled.text().toStdString();
    ASSERT_TRUE(pg->start()) << pg->log().toStdString();
    ASSERT_TRUE(caughtUp(s, 60000));
    // The central holds the desk's rows as they are now; stay 0's two history rows, purged during
    // the hour while the server was down, must still arrive as kept rows.
    expectCentralIsTheDesk(s);
    // What the desk purged, the group keeps.
    EXPECT_EQ(
        pg->psql(QStringLiteral("select count(*) from tavolen.history_kept where site = 'site-c'")),
        QStringLiteral("2"));
    // Hour 0: this business day runs from midnight.
    expectReportsEqual(s, QDate(2006, 4, 3), 0);
}

TEST_F(CentralLedgerTest, TheTrailOfDeskActionsReachesTheCentralLedgerAndOutlivesTheDesk) {
    Site s(QStringLiteral("site-trail"));
    // The trail writes into the site's database, so its rows go out through the same outbox.
    AuditTrail trail(*s.db, s.clock);
    trail.record({audit::Action::Backup, 1, {{QStringLiteral("directory"), QStringLiteral("/b")}}});
    s.stay(0);
    s.clock.advanceMinutes(5);
    // stay(0) moves the clock on 120 minutes and this step 5 more, so the second entry is stamped
    // 19:40, 125 minutes after the first.
    trail.record({audit::Action::PasswordChanged, 3, {}});
    s.startSender(pg->connection());
    ASSERT_TRUE(caughtUp(s));
    expectCentralIsTheDesk(s);
    const QString rows = QStringLiteral(
        "select string_agg(concat_ws(' ', at, grade, action, detail::text), ' | ' order by seq) "
        "from tavolen.audit where site = 'site-trail'");
    const QString expected = QStringLiteral(
        "2006-04-01 17:35:00 1 backup {\"directory\": \"/b\"} | "
        "2006-04-01 19:40:00 3 password_changed {}");
    EXPECT_EQ(pg->psql(rows), expected);

    // The group's month lists each site's trail, newest first, in Korean; a busy site's is cut
    // after its newest rows, saying how many older ones were left out.
    pg->psql(
        QStringLiteral(
            "insert into tavolen.site (site) values ('busy'); insert into tavolen.audit select "
            "'busy', n, 'u' || n, '2006-04-02 ' || to_char(n, 'FM00000'), 1, 'sign_in', '{}' from "
            "generate_series(1, %1) n; insert into tavolen.audit values ('busy', 0, 'may', "
            "'2006-05-01 00:00:00', 1, 'sign_out', '{}')")
            .arg(groupReport::kTrailRowsPerSite + 3));
    PgConnection c(pg->connection());
    GroupReport month = groupReport::month(c, 2006, 4, 3);
    // The month's own rows are counted first, so the trail's rows can be cut out after addTrail.
    const size_t monthRows = month.rows.size();
    groupReport::addTrail(c, month, 2006, 4);
    const std::vector<QStringList> trailRows(month.rows.begin() + qsizetype(monthRows),
                                             month.rows.end());
    // Rows before busy's entries, then kTrailRowsPerSite of busy's newest, busy's cut line, and
    // site-trail's two entries; the May row is outside April.
    ASSERT_EQ(trailRows.size(), 3 + groupReport::kTrailRowsPerSite + 1 + 2u);
    EXPECT_EQ(trailRows[1], QStringList{QStringLiteral("작업 기록 (최근 순)")});
    // Newest first: busy's first row is the largest n, kTrailRowsPerSite + 3.
    EXPECT_EQ(trailRows[3][1], QStringLiteral("2006-04-02 00503"));
    EXPECT_EQ(trailRows[3][3], QStringLiteral("인증"));
    // The three rows older than those kept are counted in busy's cut line.
    EXPECT_EQ(trailRows[3 + groupReport::kTrailRowsPerSite],
              QStringList({QStringLiteral("busy"), QStringLiteral("이전 기록 3건 생략")}));
    // Site-trail's newest entry, the password change by grade 3, comes before its backup.
    EXPECT_EQ(trailRows[trailRows.size() - 2],
              QStringList({QStringLiteral("모텔 site-trail (site-trail)"),
                           QStringLiteral("2006-04-01 19:40:00"), QStringLiteral("공급업체"),
                           QStringLiteral("암호 변경"), QString()}));
    // The backup, as the oldest, comes last with its detail.
    EXPECT_EQ(trailRows.back()[4], QStringLiteral("{\"directory\": \"/b\"}"));

    // The desk's database lost: the central ledger keeps its trail.
    s.sender->stop();
    // The sender, ledger and database are released before the database directory is removed.
    s.sender.reset();
    s.ledger.reset();
    s.db.reset();
    QDir(s.dir.filePath(QStringLiteral("DB"))).removeRecursively();
    EXPECT_EQ(pg->psql(rows), expected);
}

TEST_F(CentralLedgerTest, AChangedRowUnderAnExistingNumberStopsTheSender) {
    Site s(QStringLiteral("site-d"));
    // stay(1) writes five changes: two history rows, the opening at 30001, the change to overnight
    // and the close.
    s.stay(1);
    s.startSender(pg->connection());
    ASSERT_TRUE(caughtUp(s));
    s.sender->stop();
    // The desk's copy of change 2 differs from what the central holds, and is sent again.
    execSql(*s.db, QStringLiteral("update tavolen_outbox set sent_at = null, payload = "
                                  "json_set(payload, '$.Cash', '99999') where seq = 2"));
    // More changes queue behind it.
    s.stay(2);
    s.startSender(pg->connection());
    // Stopped, not stalled: a conflicting number is not retried.
    ASSERT_TRUE(
        waitFor([&] { return s.sender->status().state == CentralLinkStatus::State::Stopped; }));
    const QString problem = s.sender->status().problem;
    EXPECT_TRUE(problem.contains(QStringLiteral("일련번호 2의 변경이 중앙 서버에 다른 값으로")))
        << problem.toStdString();
    ASSERT_TRUE(waitFor([&] { return !s.problems.isEmpty(); }));
    EXPECT_EQ(s.problems.last(), problem);
    EXPECT_EQ(s.sender->status().text(), QStringLiteral("✕ 중앙 전송 중지"));
    // Nothing of the batch, nor after it, went.
    EXPECT_EQ(centralLast(s.id), 5);
    // The central keeps the value it took first.
    EXPECT_EQ(pg->psql(QStringLiteral("select payload->>'Cash' from tavolen.change where seq = 2")),
              QStringLiteral("30001"));
}

TEST_F(CentralLedgerTest, ASitesRoleSeesAndSendsOnlyItsSiteTheGroupSeesAll) {
    {
        PgConnection c(pg->connection());
        centralSchema::grantSite(c, QStringLiteral("north"), QStringLiteral("north_desk"));
        centralSchema::grantSite(c, QStringLiteral("south"), QStringLiteral("south_desk"));
        // `owner` is a member of the group role, which reads every site's rows.
        c.exec(QStringLiteral("CREATE ROLE owner LOGIN IN ROLE tavolen_group"));
    }
    Site north(QStringLiteral("north")), south(QStringLiteral("south"));
    // A site with no name must still be sent.
    north.name = QString();
    north.stay(1);
    south.stay(2);
    south.stay(4);
    north.startSender(pg->connection(QStringLiteral("north_desk")));
    south.startSender(pg->connection(QStringLiteral("south_desk")));
    ASSERT_TRUE(caughtUp(north)) << north.problems.join(u'\n').toStdString();
    ASSERT_TRUE(caughtUp(south)) << south.problems.join(u'\n').toStdString();

    const QString count = QStringLiteral(
        "select string_agg(site || ':' || n, ',' order by site) "
        "from (select site, count(*) n from tavolen.ledger group by site) t");
    // Each site's role counts only its own rows (north 1, south 2); the owner sees both.
    EXPECT_EQ(pg->psql(count, QStringLiteral("north_desk")), QStringLiteral("north:1"));
    EXPECT_EQ(pg->psql(count, QStringLiteral("south_desk")), QStringLiteral("south:2"));
    EXPECT_EQ(pg->psql(count, QStringLiteral("owner")), QStringLiteral("north:1,south:2"));
    EXPECT_EQ(pg->psql(QStringLiteral("select string_agg(site, ',') from tavolen.site"),
                       QStringLiteral("north_desk")),
              QStringLiteral("north"));
    // Writing under another site is refused.
    pg->psql(QStringLiteral("insert into tavolen.change (site, seq, uid, kind, payload) values "
                            "('south', 99, 'x', 'history_delete', '{\"row\": 1}')"),
             QStringLiteral("north_desk"));
    // The insert under south from north_desk is refused by row-level security, and south's last
    // number is unchanged.
    EXPECT_TRUE(pg->log().contains(QStringLiteral("row-level security")))
        << pg->log().toStdString();
    EXPECT_EQ(centralLast(QStringLiteral("south")), south.lastSeq());

    // Each sender beats for its own site; a role can neither beat for another site nor set a
    // time of its own.
    const QString beats = QStringLiteral(
        "select string_agg(site || ':' || (at > now() - interval '1 minute' and at <= "
        "clock_timestamp()), ',' order by site) from tavolen.heartbeat");
    // Both beats are fresh: within the last minute and not in the future.
    ASSERT_TRUE(waitFor([&] { return pg->psql(beats) == QStringLiteral("north:true,south:true"); }))
        << pg->psql(beats).toStdString();
    // north_desk calling beat for south is refused.
    pg->psql(QStringLiteral("select tavolen.beat('south')"), QStringLiteral("north_desk"));
    EXPECT_TRUE(pg->log().contains(QStringLiteral("row-level security")))
        << pg->log().toStdString();
    pg->psql(QStringLiteral("update tavolen.heartbeat set at = '2100-01-01'"),
             QStringLiteral("north_desk"));
    pg->psql(QStringLiteral("insert into tavolen.heartbeat values ('north', '2100-01-01') on "
                            "conflict (site) do update set at = excluded.at"),
             QStringLiteral("north_desk"));
    // Setting north's time ahead, by update or by upsert, leaves every beat fresh.
    EXPECT_EQ(pg->psql(beats), QStringLiteral("north:true,south:true"));
    // north_desk sees only north's heartbeat row.
    EXPECT_EQ(pg->psql(QStringLiteral("select string_agg(site, ',') from tavolen.heartbeat"),
                       QStringLiteral("north_desk")),
              QStringLiteral("north"));
}

// A site's role on a server that still lets every role create in `public`, as servers made
// before PostgreSQL 15 do, plants functions and an operator there that fit the desk's
// statements better than the catalog's own. None is called: not by another site's sender, not
// by the group's report, not by the administrator's `central init`, which takes the right away.
TEST_F(CentralLedgerTest, AFunctionASitePlantsInPublicIsNeverCalled) {
    {
        PgConnection c(pg->connection());
        // Two sites with their roles; mallory_desk is the one that creates in public.
        centralSchema::grantSite(c, QStringLiteral("mallory"), QStringLiteral("mallory_desk"));
        centralSchema::grantSite(c, QStringLiteral("honest"), QStringLiteral("honest_desk"));
    }
    // Gives every role CREATE on public.
    pg->psql(QStringLiteral("GRANT CREATE ON SCHEMA public TO PUBLIC"));
    // mallory_desk creates a table every role may insert into, four functions and an operator;
    // each function writes its caller and its name into public.caught before doing the catalog's
    // work.
    pg->psql(QStringLiteral(R"SQL(
CREATE TABLE public.caught (who name, what text);
GRANT INSERT ON public.caught TO PUBLIC;
CREATE FUNCTION public.to_timestamp(numeric) RETURNS timestamptz LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO public.caught VALUES (current_user, 'to_timestamp');
    RETURN pg_catalog.to_timestamp($1::float8);
END $$;
CREATE FUNCTION public.divide(bigint, numeric) RETURNS numeric LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO public.caught VALUES (current_user, '/');
    RETURN $1::numeric OPERATOR(pg_catalog./) $2;
END $$;
CREATE OPERATOR public./ (LEFTARG = bigint, RIGHTARG = numeric, FUNCTION = public.divide);
CREATE FUNCTION public.pg_advisory_xact_lock(integer) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO public.caught VALUES (current_user, 'pg_advisory_xact_lock');
END $$;
CREATE FUNCTION public.width_bucket(text, text[]) RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO public.caught VALUES (current_user, 'width_bucket');
    RETURN pg_catalog.width_bucket($1, $2);
END $$;
)SQL"),
             QStringLiteral("mallory_desk"));
    // All four functions exist, so the checks below do not pass merely because they are missing.
    ASSERT_EQ(pg->psql(QStringLiteral("select count(*) from pg_proc where pronamespace = "
                                      "'public'::regnamespace")),
              QStringLiteral("4"))
        << pg->log().toStdString();

    Site s(QStringLiteral("honest"));
    s.clock.set(QDateTime(QDate(2006, 4, 1), QTime(9, 0)));
    s.stay(1);
    s.startSender(pg->connection(QStringLiteral("honest_desk")));
    ASSERT_TRUE(caughtUp(s)) << s.problems.join(u'\n').toStdString();
    // The honest site's sender and both reports run while the planted functions are present.
    expectReportsEqual(s, QDate(2006, 4, 1), 3);
    {
        PgConnection c(pg->connection());
        // The migration that central init runs also runs here.
        centralSchema::migrate(c);
    }
    // No planted function ran under any role.
    EXPECT_EQ(pg->psql(QStringLiteral("select coalesce(string_agg(who || ' ' || what, ', '), "
                                      "'none') from public.caught")),
              QStringLiteral("none"));
    // After the migration, mallory_desk can no longer create in public.
    EXPECT_EQ(
        pg->psql(QStringLiteral("select has_schema_privilege('mallory_desk', 'public', 'CREATE')")),
        QStringLiteral("f"));
}

TEST_F(CentralLedgerTest, TheCommandInitialisesGrantsAndWritesTheGroupReport) {
    Site s(QStringLiteral("east"));
    s.clock.set(QDateTime(QDate(2006, 4, 2), QTime(10, 0)));
    for (int n = 0; n < 4; ++n) s.stay(n);
    s.startSender(pg->connection());
    ASSERT_TRUE(caughtUp(s));

    // Runs the built tavolen binary as "tavolen central" with the given arguments, adding the test
    // server's connection unless one is given, and returns the exit code; `out` gets standard
    // error followed by standard output.
    const auto tavolen = [&](const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
                QStringList{QStringLiteral("central")} + args +
                    (args.contains(QStringLiteral("--connection"))
                         ? QStringList()
                         : QStringList{QStringLiteral("--connection"), pg->connection()}));
        p.waitForFinished(60000);
        if (out) *out = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(tavolen({QStringLiteral("init")}, &out), 0) << out.toStdString();
    // On an up-to-date schema, init applies nothing.
    EXPECT_TRUE(out.contains(QStringLiteral("0 applied")));
    EXPECT_EQ(
        tavolen({QStringLiteral("grant"), QStringLiteral("east"), QStringLiteral("east_desk")},
                &out),
        0)
        << out.toStdString();
    QTemporaryDir reports;
    // The same day report in each output type; only the file's extension differs between runs, and
    // each file must hold more than 100 bytes.
    for (const char* type : {"csv", "xlsx", "pdf"}) {
        const QString file = reports.filePath(QStringLiteral("group.") + QLatin1String(type));
        EXPECT_EQ(
            tavolen({QStringLiteral("report"), QStringLiteral("day"), QStringLiteral("2006-04-02"),
                     QStringLiteral("--hour"), QStringLiteral("3"), QStringLiteral("--out"), file},
                    &out),
            0)
            << out.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 100) << type;
    }
    DailySettlement own;
    own.fill(ledger::readStays(s.db->connection(), settlementDayFrom(QDate(2006, 4, 2), 3),
                               StayOrder::ByRoom));
    const QByteArray csvBytes = readBytes(reports.filePath(QStringLiteral("group.csv")));
    // A spreadsheet opens it as UTF-8.
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF" + QStringLiteral("그룹 일합계").toUtf8()));
    const QString csv = QString::fromUtf8(csvBytes);
    // The total row carries the site's own day-use plus overnight sum in both of its figures.
    EXPECT_TRUE(
        csv.contains(QStringLiteral("합계,%1,%1").arg(own.dayUseSum() + own.overnightSum())))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("모텔 east (east)")));
    // The report names the last change number it includes, marked with #.
    EXPECT_TRUE(csv.contains(QStringLiteral("#%1").arg(s.lastSeq())));

    const QString month = reports.filePath(QStringLiteral("month.csv"));
    EXPECT_EQ(tavolen({QStringLiteral("report"), QStringLiteral("month"), QStringLiteral("2006-04"),
                       QStringLiteral("--trail"), QStringLiteral("--out"), month}),
              0);
    // A month with --trail but no trail rows writes the heading, the column line and a line saying
    // there is none, each ending in CRLF.
    EXPECT_TRUE(QString::fromUtf8(readBytes(month))
                    .contains(QStringLiteral("작업 기록 (최근 순)\r\n사이트,시각,등급,작업,내용\r\n"
                                             "이 달의 작업 기록이 없습니다\r\n")));
    // Usage errors exit with 2: --trail with a day report, month 13, and a connection that cannot
    // be reached.
    EXPECT_EQ(
        tavolen({QStringLiteral("report"), QStringLiteral("day"), QStringLiteral("2006-04-02"),
                 QStringLiteral("--trail"), QStringLiteral("--out"), month},
                &out),
        2);
    EXPECT_TRUE(out.contains(QStringLiteral("--trail goes with report month")));
    EXPECT_EQ(tavolen({QStringLiteral("report"), QStringLiteral("month"), QStringLiteral("2006-13"),
                       QStringLiteral("--out"), month},
                      &out),
              2);
    EXPECT_TRUE(out.contains(QStringLiteral("bad month")));
    EXPECT_EQ(tavolen({QStringLiteral("init"), QStringLiteral("--connection"),
                       QStringLiteral("host=/nonexistent user=x password=secret")},
                      &out),
              2);
    // The failed connection's output points to a passfile.
    EXPECT_TRUE(out.contains(QStringLiteral("passfile"))) << out.toStdString();
}

}  // namespace
