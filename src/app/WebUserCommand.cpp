/*
 * Manages the web accounts in the desk's database from the command line: add, passwd, remove or
 * list. Arguments are checked before a QCoreApplication exists, and then the data directory and
 * its existing database are required. Each change runs inside AuditTrail, so the account change
 * and its audit row are committed together. The outcome's change names the account and what
 * happened, for the closing message.
 */
#include "app/WebUserCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "app/CommandLine.h"
#include "app/DeskTerminal.h"
#include "audit/AuditTrail.h"
#include "platform/Clock.h"
#include "store/Database.h"

namespace {

// Returns exit code 2 with no change recorded, for every refusal or error in this command.
WebUserOutcome fail(const QString& message) {
    std::fprintf(stderr, "tavolen web-user: %s\n", message.toLocal8Bit().constData());
    return {2, std::nullopt};
}

// The second prompt is skipped when the first gets no answer. Both answers are passed on unchanged
// to WebAccounts.
bool askTwice(QString& fresh, QString& repeat) {
    return askHidden("new password: ", fresh) && askHidden("again: ", repeat);
}

}  // namespace

WebUserOutcome runWebUserCommand(const CommandLine& line, int& argc, char** argv) {
    const QString verb = line.arguments.value(0);
    const QString name = line.arguments.value(1);
    const bool needsName = verb != QLatin1String("list");
    if (!QStringList{"add", "passwd", "remove", "list"}.contains(verb))
        return fail(QStringLiteral("unknown request '%1' (add, passwd, remove or list)").arg(verb));
    // Every verb except list needs exactly one name, and list must have none, so "list bob" and
    // "add" alone both fail.
    if (needsName != (line.arguments.size() == 2))
        return fail(needsName ? QStringLiteral("%1 takes the account's name").arg(verb)
                              : QStringLiteral("list takes no name"));
    if (line.has(QStringLiteral("downloads")) && verb != QLatin1String("add"))
        return fail(QStringLiteral("--downloads goes with add"));

    QCoreApplication app(argc, argv);
    QString dataDir;
    const QString problem = deskDataDirProblem(line, dataDir);
    if (!problem.isEmpty()) return fail(problem);
    // A database made here would hold none of the desk's passwords: its first start makes it.
    if (!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("DB/motel.db"))))
        return fail(QStringLiteral("no database in %1 yet: start the desk once, then add the "
                                   "accounts")
                        .arg(dataDir));
    // Called before any password is asked for.
    restoreTerminalOnSignals();

    WebUserOutcome outcome;
    try {
        Database db(dataDir);
        // Whatever the database holds, this never brings the desk's default passwords back.
        db.open(Database::Installation::SetUp);
        WebAccounts accounts(db.connection());
        const QDateTime now = QDateTime::currentDateTime();
        // Listing changes nothing, so it returns before an audit trail is made.
        if (verb == QLatin1String("list")) {
            for (const WebAccount& a : accounts.list())
                std::printf("%s\t%s\t%s\n", a.name.toLocal8Bit().constData(),
                            a.downloads ? "downloads" : "read-only",
                            a.changed.toLocal8Bit().constData());
            return outcome;
        }
        SystemClock clock;
        AuditTrail trail(db, clock);
        if (verb == QLatin1String("remove")) {
            // The account is removed inside the trail's transaction, so the removal and its audit
            // row are kept or lost together.
            trail.webAccount(false, name, [&] { outcome.change = accounts.remove(name); });
        } else {
            // Refused before a password is asked for.
            const QString bad = WebAccounts::nameProblem(name);
            if (!bad.isEmpty()) return fail(bad + QStringLiteral("; nothing changed"));
            QString fresh, repeat;
            if (!askTwice(fresh, repeat))
                return fail(QStringLiteral("no password given; nothing changed"));
            if (verb == QLatin1String("add"))
                trail.webAccount(true, name, [&] {
                    outcome.change = accounts.add(name, fresh, repeat,
                                                  line.has(QStringLiteral("downloads")), now);
                });
            else
                trail.webPassword(name, [&] {
                    outcome.change = accounts.changePassword(name, fresh, repeat, now);
                });
        }
    } catch (const WebAccountRefused& e) {
        return fail(e.text() + QStringLiteral("; nothing changed"));
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
    // Reached only after add, passwd or remove, each of which sets outcome.change inside its trail
    // call.
    const char* done = outcome.change->kind == WebAccountChange::Kind::Added ? "added"
                       : outcome.change->kind == WebAccountChange::Kind::Removed
                           ? "removed"
                           : "password changed";
    std::printf("web account %s %s\n", outcome.change->name.toLocal8Bit().constData(), done);
    return outcome;
}
