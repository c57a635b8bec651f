#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "alerts/AlertMessage.h"
#include "alerts/AlertQueue.h"
#include "alerts/AlertSettings.h"
#include "alerts/DayEndWatch.h"
#include "store/Database.h"
#include "store/PaymentStore.h"
#include "support/StoreHelpers.h"

namespace {

TEST(DayEndWatch, NamesTheDaysCashPaymentsWithoutAReceiptOnceTheDayHasEnded) {
    QTemporaryDir dir;
    Database db(dir.path());
    db.open();
    AlertSettings settings;
    settings.webhook = QStringLiteral("https://owner.example/hook");
    settings.kinds = {QStringLiteral("cash_receipt_missing")};
    alertQueue::install(db.connection(), settings);
    const auto pay = [&](const char* room, const char* stayStart, qint64 amount,
                         const char* receipt) {
        Payment p;
        p.room = QString::fromLatin1(room);
        p.stayStart = QString::fromLatin1(stayStart);
        p.amount = amount;
        p.paidAt = QDateTime::fromString(p.stayStart, QStringLiteral("yyyyMMddHHmm"));
        p.receipt = QString::fromLatin1(receipt);
        payments::insert(db.connection(), p);
    };
    pay("101", "202612121000", 120000, "");         // the day of 12-12: no number
    pay("102", "202612121100", 150000, "9876543");  // with its number
    pay("103", "202612130830", 100000, "");         // still 12-12's day (before 09:00)
    pay("104", "202612131000", 200000, "");         // 12-13's day, not ended yet
    const auto alerts = [&] {
        return rowsOf(db,
                      "SELECT detail FROM tavolen_alert_queue WHERE kind = "
                      "'cash_receipt_missing'");
    };

    // Before 09:00 on the 13th, the day that ended last is the 11th's: nothing to tell.
    EXPECT_TRUE(dayEndWatch::check(db.connection(), QDateTime(QDate(2026, 12, 13), QTime(8, 59)), 9)
                    .empty());
    EXPECT_TRUE(alerts().empty());

    const auto told =
        dayEndWatch::check(db.connection(), QDateTime(QDate(2026, 12, 13), QTime(9, 0)), 9);
    ASSERT_EQ(told.size(), 2u);
    ASSERT_EQ(alerts().size(), 1u);
    const QJsonObject detail = QJsonDocument::fromJson(alerts()[0][0].toUtf8()).object();
    EXPECT_EQ(detail.value("day").toString(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(detail.value("payments").toArray().size(), 2);
    EXPECT_EQ(detail.value("payments").toArray()[0].toString(),
              QStringLiteral("101호 12-12 10:00 현금 120,000원"));

    // Every further minute of the day tells nothing again.
    EXPECT_TRUE(dayEndWatch::check(db.connection(), QDateTime(QDate(2026, 12, 13), QTime(9, 1)), 9)
                    .empty());
    EXPECT_EQ(alerts().size(), 1u);
}

}  // namespace

namespace {

TEST(DayEndWatch, TheOwnerReadsTheDrawerAndTheReceiptsInWords) {
    AlertSettings settings;
    settings.businessName = QStringLiteral("타볼렌모텔");
    const alertQueue::Batch drawer{
        "webhook",
        "drawer_difference",
        {{1, "2026-12-12 22:00:00",
          R"({"counted":38000,"expected":50000,"difference":-12000,"grade":1,"clerk":"김"})"}}};
    const AlertMessage d = AlertMessage::compose(settings, drawer);
    EXPECT_TRUE(d.body.contains(QStringLiteral("12,000원 부족합니다"))) << d.body.toStdString();
    EXPECT_TRUE(d.body.contains(QStringLiteral("있어야 할 돈 50,000원, 센 돈 38,000원")))
        << d.body.toStdString();
    const alertQueue::Batch receipts{
        "webhook",
        "cash_receipt_missing",
        {{2, "2026-12-13 09:00:00",
          R"({"day":"2026-12-12","payments":["101호 12-12 10:00 현금 120,000원"]})"}}};
    const AlertMessage r = AlertMessage::compose(settings, receipts);
    EXPECT_TRUE(r.body.contains(QStringLiteral("101호 12-12 10:00 현금 120,000원")))
        << r.body.toStdString();
    EXPECT_TRUE(r.subject.contains(QStringLiteral("현금영수증"))) << r.subject.toStdString();
}

}  // namespace
