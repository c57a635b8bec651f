/*
 * Runs `tavolen cards import`. It reads and parses the whole card list before any Qt application
 * or database exists, then opens the desk's data and fetches the card payments of the business
 * days the list spans. It matches both sides, prints what did not match and stores the result.
 * Every failure before the store ends in exit 2. A stored result gives 0 when nothing was
 * unmatched and 1 otherwise.
 */
#include "app/CardsCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/DeskTerminal.h"
#include "money/BusinessDay.h"
#include "money/CardList.h"
#include "platform/Errors.h"
#include "settlement/Settlement.h"
#include "store/CardImportStore.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/PaymentsPaid.h"

namespace {

// Every early return comes through here, so 2 is always the code for an unreadable list or
// unusable desk data.
int fail(const QString& message) {
    std::fprintf(stderr, "tavolen cards: %s\n", message.toLocal8Bit().constData());
    return 2;
}

void say(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

// Digits from year to second, so plain string comparison orders times chronologically. It is used
// both to find the list's first and last lines and to test payments against the period.
QString wall(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMddHHmmss")); }

}  // namespace

int runCardsCommand(const CommandLine& line, int& argc, char** argv) {
    if (line.arguments.value(0) != QLatin1String("import"))
        return fail(QStringLiteral("unknown cards command '%1' (import FILE)")
                        .arg(line.arguments.value(0)));
    const QString path = line.arguments.value(1);

    // The list is read whole before anything of the desk is opened: a list that cannot be
    // read changes nothing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("카드 내역 파일을 읽을 수 없습니다: %1 (%2)")
                        .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own, so the device's error is checked and a file cut off
    // mid-read is refused rather than matched.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("카드 내역 파일을 읽을 수 없습니다: %1 (%2)")
                        .arg(path, file.errorString()));
    std::vector<CardLine> lines;
    try {
        lines = readCardList(bytes);
    } catch (const CardListError& e) {
        return fail(e.text() + QStringLiteral(" — ") + path);
    }

    // Created only after the list has parsed, so a bad file fails before the data directory is
    // looked at.
    QCoreApplication app(argc, argv);
    QString dataDir;
    const QString problem = deskDataDirProblem(line, dataDir);
    if (!problem.isEmpty()) return fail(problem);
    if (!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("DB/motel.db"))))
        return fail(QStringLiteral("no database in %1 (DB/motel.db)").arg(dataDir));

    try {
        const IniStore ini(QDir(dataDir).filePath(QStringLiteral("TavolenConfig.ini")));
        const int hour = settlementSettings::hour(ini);
        Database db(dataDir);
        db.open(Database::Installation::SetUp);

        // The business days the list covers; the desk's card payments of those days are the
        // other side. Payments up to 30 minutes outside may still meet a line at the edge.
        QDateTime from, to;
        std::vector<Payment> payments;
        // With an empty list, from and to stay invalid, no payments are fetched and the stored
        // period stays empty.
        if (!lines.empty()) {
            const auto [first, last] = std::minmax_element(
                lines.begin(), lines.end(),
                [](const CardLine& a, const CardLine& b) { return wall(a.at) < wall(b.at); });
            from = BusinessDay::of(first->at, hour).start();
            to = BusinessDay::of(last->at, hour).end();
            // Widened on both sides by kCardMatchSeconds, so a payment just outside the first or
            // last business day can still match a line at the edge.
            payments = payments::paidBetween(db.connection(), from.addSecs(-kCardMatchSeconds),
                                             to.addSecs(kCardMatchSeconds));
        }
        CardMatching matching = matchCardList(lines, payments);
        // The widening also pulls in payments of the neighbouring days. Those that met no line and
        // fall outside [from, to) are dropped, so they are neither printed nor stored. A payment
        // in the margin that did match a line stays.
        std::erase_if(matching.findings, [&](const CardFinding& f) {
            return f.kind == CardFinding::Kind::PaymentWithoutApproval &&
                   (wall(f.payment->paidAt) < wall(from) || wall(f.payment->paidAt) >= wall(to));
        });

        cardImports::Stored result;
        result.importedAt =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        result.file = QFileInfo(path).absoluteFilePath();
        if (from.isValid())
            result.period = from.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                            QStringLiteral(" ~ ") + to.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        result.lines = int(lines.size());
        result.matched = matching.matched();
        result.unmatched = matching.unmatched();
        for (const CardFinding& f : matching.findings)
            if (f.kind != CardFinding::Kind::Matched) result.findings << findingText(f);

        say(QStringLiteral("카드 내역 %1: %2줄, 기간 %3")
                .arg(path)
                .arg(result.lines)
                .arg(result.period.isEmpty() ? QStringLiteral("없음") : result.period));
        for (const QString& text : result.findings) say(text);
        say(QStringLiteral("일치 %1건, 불일치 %2건").arg(result.matched).arg(result.unmatched));
        // Stored last, after printing. An exception from it, or from the ini, database or query
        // above, ends in exit 2 through the handler below.
        cardImports::record(db.connection(), result);
        return result.unmatched == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
}
