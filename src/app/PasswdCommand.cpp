/*
 * Implements the terminal passwd command, which sets the password of one grade in the desk's
 * database. The grade word is checked first, then the data directory, and only then are the two
 * hidden lines read. Every failure prints a message prefixed with the command name and ends with
 * exit code 2.
 */
#include "app/PasswdCommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "app/CommandLine.h"
#include "app/DeskTerminal.h"
#include "auth/PasswordRules.h"
#include "platform/Errors.h"
#include "store/Database.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "tavolen passwd: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// Returns 0 for any word it does not know; the caller treats 0 as a refusal.
int gradeOf(const QString& word) {
    if (word == QLatin1String("1") || word == QLatin1String("user")) return 1;
    if (word == QLatin1String("2") || word == QLatin1String("windows")) return 2;
    if (word == QLatin1String("3") || word == QLatin1String("supplier")) return 3;
    return 0;
}

}  // namespace

int runPasswdCommand(const CommandLine& line, int& argc, char** argv) {
    // A missing first argument reads as an empty word, which maps to grade 0.
    const int grade = gradeOf(line.arguments.value(0));
    if (grade == 0)
        return fail(QStringLiteral("unknown grade '%1' (1 user, 2 Windows use, 3 supplier)")
                        .arg(line.arguments.value(0)));
    // The application object is made only after the grade check, because deskDataDirProblem needs
    // it.
    QCoreApplication app(argc, argv);
    QString dataDir;
    bool fresh = false;
    const QString problem = deskDataDirProblem(line, dataDir, &fresh);
    if (!problem.isEmpty()) return fail(problem);

    // The signal handlers are installed before any prompt, so an interrupt while echo is off puts
    // the terminal back before the process exits.
    restoreTerminalOnSignals();
    try {
        Database db(dataDir);
        // A directory the desk has not started in gets the database its first
        // start would make, each grade with its default password until set.
        // Otherwise, whatever the database holds, this never brings the
        // defaults back.
        db.open(fresh ? Database::Installation::New : Database::Installation::SetUp);
        QString fresh, repeat;
        if (!askHidden("new password: ", fresh) || !askHidden("again: ", repeat))
            return fail(QStringLiteral("no password given; nothing changed"));
        // PasswordRules::restore decides whether the two lines are accepted; a non-empty reply
        // means nothing was stored.
        const QString refused = PasswordRules::restore(db, grade, fresh, repeat);
        if (!refused.isEmpty()) return fail(refused + QStringLiteral("; nothing changed"));
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
    std::printf("password of grade %d set\n", grade);
    return 0;
}
