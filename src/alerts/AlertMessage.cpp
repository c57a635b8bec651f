/*
 * Turns a batch of queued alert events into a message. compose() parses the newest event's JSON
 * detail, and tell() picks a title, a description and an action by the batch's kind. compose()
 * then builds the subject and body around the business name, with a note when older events of the
 * batch were folded in. mail() wraps the composed fields in a plain-text mail with a MIME-encoded
 * subject and a base64 body, and json() gives the same fields as one compact JSON object.
 * compose() must fill the message before mail() or json() can use it.
 */
#include "alerts/AlertMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

#include "alerts/AlertSettings.h"
#include "audit/AuditTrail.h"

namespace {

// If the detail is not a JSON object, object() gives an empty object, so every later lookup falls
// back to an empty string or 0.
QJsonObject detailOf(const alertQueue::Event& event) {
    return QJsonDocument::fromJson(event.detail.toUtf8()).object();
}

// Uses Korean locale digit grouping, e.g. 1234567 becomes "1,234,567원".
QString won(qint64 amount) { return QLocale(QLocale::Korean).toString(amount) + "원"; }

struct Told {
    QString title, what, todo;
};

// The web's accounts and addresses that wrong passwords brought to their limit.
QString webWrongPasswords(const QJsonObject& d) {
    // Collects one part per non-empty list, plus counts, and joins them with "; ".
    QStringList limited;
    const auto list = [&](const char* key, const QString& what) {
        QStringList items;
        for (const QJsonValue& v : d.value(QLatin1String(key)).toArray()) items << v.toString();
        if (!items.isEmpty()) limited << what + QLatin1Char(' ') + items.join(QStringLiteral(", "));
        return items.size();
    };
    // Each list call returns how many names it added, so the sum is how many of the limited places
    // were named.
    const qsizetype listed =
        list("accounts", QStringLiteral("계정")) + list("addresses", QStringLiteral("주소"));
    // The places counted under "limited" but not named are reported only as a number. For example,
    // limited 5 with 2 accounts and 1 address listed gives 2 others; a missing "limited" reads as
    // 0, goes negative and is skipped.
    const qint64 others = d.value(QStringLiteral("limited")).toInteger() - listed;
    if (others > 0) limited << QStringLiteral("그 밖에 %1곳").arg(others);
    // Names that are no account are never repeated to the owner, only counted.
    const qint64 unknown = d.value(QStringLiteral("unknownNames")).toInteger();
    if (unknown > 0) limited << QStringLiteral("계정이 아닌 이름 %1개").arg(unknown);
    return QStringLiteral(
               "웹 화면 로그인에서 암호가 거듭 틀려 로그인을 제한했습니다: %1. "
               "틀린 암호 %2번, 막힌 시도 %3번.")
        .arg(limited.join(QStringLiteral("; ")))
        .arg(d.value(QStringLiteral("count")).toInteger())
        .arg(d.value(QStringLiteral("held")).toInteger());
}

// Chooses the text by comparing kind against each known name in turn. The first match returns, and
// a kind matching none falls to the generic form at the end. grade is computed up front for the
// branches that print it.
Told tell(const QString& kind, const QJsonObject& d) {
    const QString grade = audit::gradeText(d.value(QStringLiteral("grade")).toInt());
    if (kind == QLatin1String("line_silent"))
        return {QStringLiteral("컨트롤러 통신 끊김"),
                QStringLiteral("투숙 중인 객실이 있는데 컨트롤러에서 %1분 넘게 신호가 없습니다.")
                    .arg(d.value(QStringLiteral("minutes")).toInt()),
                QStringLiteral("컨트롤러의 전원과 연결선을 확인하십시오.")};
    if (kind == QLatin1String("unclean_start"))
        return {QStringLiteral("비정상 종료 후 재시작"),
                QStringLiteral("프로그램이 정상 종료되지 않았다가 다시 시작했습니다. 약 %1분 동안 "
                               "꺼져 있었습니다 (마지막 동작 %2).")
                    .arg(d.value(QStringLiteral("downMinutes")).toInt())
                    .arg(d.value(QStringLiteral("lastAlive")).toString()),
                QStringLiteral("정전이나 PC 이상이 없었는지, 객실 상태가 맞는지 확인하십시오.")};
    if (kind == QLatin1String("storage_warning"))
        return {QStringLiteral("저장 실패"), d.value(QStringLiteral("text")).toString(),
                QStringLiteral("PC의 디스크 공간과 상태를 확인하십시오.")};
    if (kind == QLatin1String("central_stopped"))
        return {QStringLiteral("중앙 전송 중단"), d.value(QStringLiteral("text")).toString(),
                QStringLiteral("중앙 서버와 인터넷 연결을 확인하십시오.")};
    // total sums each row's Cash, and each row also becomes one line of its own. For example, rows
    // of 30000 and 50000 give "2건(합계 80,000원)" followed by the two lines.
    if (kind == QLatin1String("ledger_rows_deleted")) {
        const QJsonArray rows = d.value(QStringLiteral("rows")).toArray();
        qint64 total = 0;
        QStringList listed;
        for (const QJsonValue& r : rows) {
            const QJsonObject row = r.toObject();
            total += row.value(QStringLiteral("Cash")).toInteger();
            listed << QStringLiteral("%1호 %2 %3 %4")
                          .arg(row.value(QStringLiteral("roomNum")).toString(),
                               row.value(QStringLiteral("IDateTime")).toString(),
                               row.value(QStringLiteral("Action")).toString(),
                               won(row.value(QStringLiteral("Cash")).toInteger()));
        }
        return {QStringLiteral("매출 장부 삭제"),
                QStringLiteral("정산에서 매출 %1건(합계 %2)이 삭제되었습니다:\n")
                        .arg(rows.size())
                        .arg(won(total)) +
                    listed.join(QLatin1Char('\n')),
                QStringLiteral("삭제가 정당한지 카운터 근무자에게 확인하십시오.")};
    }
    // Refund and change share one sentence; the bool swaps only the title and the verb phrase. The
    // multi-argument arg() fills %1 to %7 in one pass.
    if (kind == QLatin1String("payment_refunded") || kind == QLatin1String("payment_changed")) {
        const bool refund = kind == QLatin1String("payment_refunded");
        return {refund ? QStringLiteral("환불") : QStringLiteral("결제 변경"),
                QStringLiteral("%1호(입실 %2)의 %3 %4 %5 (%6 등급). 사유: %7")
                    .arg(d.value(QStringLiteral("room")).toString(),
                         d.value(QStringLiteral("stayStart")).toString(),
                         d.value(QStringLiteral("method")).toString(),
                         won(d.value(QStringLiteral("amount")).toInteger()),
                         refund ? QStringLiteral("환불") : QStringLiteral("결제로 변경"), grade,
                         d.value(QStringLiteral("reason")).toString()),
                QStringLiteral("정당한 처리인지 카운터 근무자에게 확인하십시오.")};
    }
    // The amount is printed unsigned, and the sign picks the wording instead. For example, -5000
    // gives "5,000원 부족합니다" and 5000 gives "5,000원 남습니다". The clerk is appended after ", " only
    // when the key is present.
    if (kind == QLatin1String("drawer_difference")) {
        const qint64 difference = d.value(QStringLiteral("difference")).toInteger();
        return {QStringLiteral("시재 차액"),
                QStringLiteral("근무 교대 때 현금이 %1 %2 (있어야 할 돈 %3, 센 돈 %4, %5 등급%6).")
                    .arg(won(difference < 0 ? -difference : difference),
                         difference < 0 ? QStringLiteral("부족합니다") : QStringLiteral("남습니다"),
                         won(d.value(QStringLiteral("expected")).toInteger()),
                         won(d.value(QStringLiteral("counted")).toInteger()), grade,
                         d.contains(QStringLiteral("clerk"))
                             ? QStringLiteral(", ") + d.value(QStringLiteral("clerk")).toString()
                             : QString()),
                QStringLiteral("교대한 근무자와 함께 현금, 지출 기록과 환불을 확인하십시오.")};
    }
    // Each entry of "payments" is shown as one line of its string value, and the count is the
    // number of entries.
    if (kind == QLatin1String("cash_receipt_missing")) {
        QStringList listed;
        for (const QJsonValue& v : d.value(QStringLiteral("payments")).toArray())
            listed << v.toString();
        return {QStringLiteral("현금영수증 미발급"),
                QStringLiteral("%1 영업일에 10만원 이상 현금 결제 %2건에 현금영수증 승인번호가 "
                               "없습니다:\n%3")
                    .arg(d.value(QStringLiteral("day")).toString())
                    .arg(listed.size())
                    .arg(listed.join(QLatin1Char('\n'))),
                QStringLiteral("현금영수증을 발급하고 결제에 승인번호를 기록하십시오. 미발급 시 "
                               "금액의 20%가 과태료입니다.")};
    }
    if (kind == QLatin1String("remove_all"))
        return {QStringLiteral("전체제거 실행"),
                QStringLiteral("모든 객실 설정과 객실 기록, 매출 장부가 지워졌습니다."),
                QStringLiteral("의도한 작업이 아니면 자료복사본(DB/Backup)으로 복구하십시오.")};
    if (kind == QLatin1String("password_changed"))
        return {QStringLiteral("암호 변경"), grade + QStringLiteral(" 등급의 암호가 바뀌었습니다."),
                QStringLiteral("직접 바꾼 것이 아니면 공급업체에 연락하십시오.")};
    if (kind == QLatin1String("morning_call_missed"))
        return {QStringLiteral("모닝콜 놓침"),
                QStringLiteral("%1호의 모닝콜(%2)이 울리지 못했습니다.")
                    .arg(d.value(QStringLiteral("room")).toString(),
                         d.value(QStringLiteral("call")).toString()),
                QStringLiteral("손님께 직접 연락하십시오.")};
    // This web-specific case must stay ahead of the general wrong_passwords branch, or web
    // lockouts would get the counter-style message.
    if (kind == QLatin1String("wrong_passwords") &&
        d.value(QStringLiteral("where")).toString() == QLatin1String("web"))
        return {QStringLiteral("웹 로그인 암호 연속 오류"), webWrongPasswords(d),
                QStringLiteral("웹 계정의 암호가 새지 않았는지 확인하고, 모르는 주소라면 "
                               "공유기에서 막으십시오.")};
    if (kind == QLatin1String("wrong_passwords"))
        return {QStringLiteral("암호 연속 오류"),
                QStringLiteral("%1 등급의 암호가 %2번 연속 틀렸습니다 (%3).")
                    .arg(grade)
                    .arg(d.value(QStringLiteral("count")).toInt())
                    .arg(d.value(QStringLiteral("where")).toString() == QLatin1String("web")
                             ? QStringLiteral("웹")
                             : QStringLiteral("카운터")),
                QStringLiteral("누가 시도했는지 확인하십시오.")};
    // The group's watch, about a desk that has gone silent and one that is back.
    const QString site = d.value(QStringLiteral("site")).toString();
    // site is read once above for both the silent and back cases, and it also appears in the
    // title.
    if (kind == QLatin1String("site_silent"))
        return {QStringLiteral("데스크 연락 끊김: ") + site,
                QStringLiteral("%1 데스크에서 %2분 넘게 소식이 없습니다 (마지막 소식 %3). PC나 "
                               "프로그램이 꺼졌거나 인터넷이 끊겼을 수 있습니다.")
                    .arg(site)
                    .arg(d.value(QStringLiteral("minutes")).toInteger())
                    .arg(d.value(QStringLiteral("lastSeen")).toString()),
                QStringLiteral("업소에 연락해 카운터 PC와 프로그램이 켜져 있는지, 인터넷이 되는지 "
                               "확인하십시오.")};
    // The two-argument arg() fills %1 and %2 together, and the following arg() then fills the
    // remaining %3 with the minutes.
    if (kind == QLatin1String("site_back"))
        return {QStringLiteral("데스크 연락 복구: ") + site,
                QStringLiteral("%1 데스크가 다시 소식을 보냅니다. %2부터 약 %3분 동안 소식이 "
                               "없었습니다.")
                    .arg(site, d.value(QStringLiteral("lastSeen")).toString())
                    .arg(d.value(QStringLiteral("minutes")).toInteger()),
                QStringLiteral("그동안의 매출이 그룹 보고서에 들어왔는지, 정전 뒤 재시작 알림이 "
                               "왔는지 확인하십시오.")};
    // Unknown kinds still produce a message: the raw kind becomes the title and the whole detail
    // object, as compact JSON, becomes the description.
    return {kind, QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact)),
            QStringLiteral("카운터에 확인하십시오.")};
}

// Splits the base64 text into lines of at most 76 characters, each ending in CRLF. For example,
// 100 bytes encode to 136 characters, giving lines of 76 and 60.
QByteArray base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < encoded.size(); i += 76) lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

}  // namespace

// Text made only of printable ASCII is returned as it is, and empty text gives an empty result.
// Anything else becomes a run of UTF-8 "B" encoded-words.
QByteArray encodedWords(const QString& text) {
    bool plain = true;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) plain = false;
    if (plain) return text.toLatin1();
    // "=?UTF-8?B?" + "?=" leave 63 characters: 45 bytes of UTF-8, never a character cut.
    QByteArrayList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one unit so that the UTF-8 of one character is never split
        // across two words.
        const qsizetype width = text.at(i).isHighSurrogate() ? 2 : 1;
        const QByteArray next = text.mid(i, width).toUtf8();
        i += width - 1;
        // The chunk is flushed before it would pass 45 bytes; 45 bytes encode to exactly 60 base64
        // characters. A Hangul syllable is 3 bytes, so each word holds 15 of them.
        if (chunk.size() + next.size() > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += next;
    }
    if (!chunk.isEmpty()) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    // Joining with CRLF and a space folds the header, so each encoded-word sits on its own
    // continuation line.
    return words.join("\r\n ");
}

// batch.events must not be empty, because last() and first() are read. The newest event supplies
// the text and the time, and every other event only adds to folded. For example, 3 events give
// folded 2, and the body names the first event's time.
AlertMessage AlertMessage::compose(const AlertSettings& settings, const alertQueue::Batch& batch) {
    const alertQueue::Event& newest = batch.events.last();
    QJsonObject detail = detailOf(newest);
    const Told told = tell(batch.kind, detail);
    AlertMessage m;
    m.kind = batch.kind;
    m.at = newest.at;
    m.folded = int(batch.events.size()) - 1;
    // An empty business name is replaced by a generic word, so the subject and body always have a
    // site.
    const QString business =
        settings.businessName.isEmpty() ? QStringLiteral("업소") : settings.businessName;
    m.subject = QStringLiteral("[%1] %2").arg(business, told.title);
    m.body = QStringLiteral("업소: %1\n시각: %2\n내용: %3\n조치: %4\n")
                 .arg(business, newest.at, told.what, told.todo);
    if (m.folded > 0)
        m.body += QStringLiteral("\n같은 알림 %1건이 이 알림에 묶였습니다 (%2부터).\n")
                      .arg(m.folded)
                      .arg(batch.events.first().at);
    return m;
}

// The caller supplies the date. From and To are copied as raw UTF-8, and only the subject is
// encoded. The body's newlines become CRLF before encoding. A new UUID is made on each call, so
// two calls give different Message-IDs.
QByteArray AlertMessage::mail(const AlertSettings& settings, const QDateTime& date) const {
    QByteArray text;
    text += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    text += "From: " + settings.from.toUtf8() + "\r\n";
    text += "To: " + settings.to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    text += "Subject: " + encodedWords(subject) + "\r\n";
    text += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
            "@tavolen>\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text +=
        base64Lines(QString(body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8());
    return text;
}

// Carries the business name as "site" along with the composed fields, and folded as a number.
QByteArray AlertMessage::json(const AlertSettings& settings) const {
    return QJsonDocument(QJsonObject{{QStringLiteral("site"), settings.businessName},
                                     {QStringLiteral("kind"), kind},
                                     {QStringLiteral("subject"), subject},
                                     {QStringLiteral("text"), body},
                                     {QStringLiteral("at"), at},
                                     {QStringLiteral("folded"), folded}})
        .toJson(QJsonDocument::Compact);
}
