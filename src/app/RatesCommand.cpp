/*
 * Serves two command-line requests against the desk's database without a display: exporting the
 * rate rules to a CSV file or importing one to replace them all, and adding, removing or listing
 * holidays. Each run checks its arguments first, and only then builds a QCoreApplication and opens
 * the database through openDatabase. Results go to stdout and problems to stderr through fail.
 * motelRooms reads the room captions from the room-state file so that an imported plan can be
 * checked against the rooms the motel has.
 */
#include "app/RatesCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/CommandLine.h"
#include "app/DeskTerminal.h"
#include "board/BoardModel.h"
#include "money/RateCsv.h"
#include "money/RateStore.h"
#include "store/Database.h"
#include "store/IniStore.h"

namespace {

// Prints "tavolen <command>: <message>" to stderr and returns the exit code, so callers can write
// return fail(...). The code is 2 unless a caller passes 1 for a refused plan or date.
int fail(const char* command, const QString& message, int code = 2) {
    std::fprintf(stderr, "tavolen %s: %s\n", command, message.toLocal8Bit().constData());
    return code;
}

// The desk's database, opened without ever bringing the default passwords back; a data
// directory without one is refused (the desk's first start makes it).
QString openDatabase(const CommandLine& line, QString& dataDir, std::unique_ptr<Database>& db) {
    // On any problem the text is returned and db stays empty, so callers must check the text
    // before they touch db.
    const QString problem = deskDataDirProblem(line, dataDir);
    if (!problem.isEmpty()) return problem;
    if (!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("DB/motel.db"))))
        return QStringLiteral("no database in %1 yet: start the desk once first").arg(dataDir);
    db = std::make_unique<Database>(dataDir);
    db->open(Database::Installation::SetUp);
    return QString();
}

}  // namespace

QStringList motelRooms(const QString& dataDir) {
    QStringList rooms;
    try {
        // Any exception while reading the room-state file gives an empty list rather than ending
        // the command.
        const IniStore ini(QDir(dataDir).filePath(QLatin1String(BoardModel::kIniName)));
        const IniStore::Snapshot file = ini.snapshot();
        // Slots run from 1 to kSlots inclusive. A slot whose LName<n> is missing reads as empty
        // and is left out, like any caption that RoomSlot::isRoomNumber rejects.
        for (int n = 1; n <= BoardModel::kSlots; ++n) {
            const QString name =
                file.readString(QStringLiteral("Name"), QStringLiteral("LName%1").arg(n), {});
            if (RoomSlot::isRoomNumber(name)) rooms << name;
        }
    } catch (const std::exception&) {
        return {};
    }
    return rooms;
}

int runRatesCommand(const CommandLine& line, int& argc, char** argv) {
    const QString verb = line.arguments.value(0);
    const QString path = line.arguments.value(1);
    // The verb is checked before the argument count, so "rates foo" reports the unknown request
    // rather than a missing file name.
    if (verb != QLatin1String("import") && verb != QLatin1String("export"))
        return fail("rates", QStringLiteral("unknown request '%1' (import or export)").arg(verb));
    if (line.arguments.size() != 2)
        return fail("rates", QStringLiteral("%1 takes the file's name").arg(verb));
    // The application object is made only after the arguments pass, so a mistaken command line
    // needs no Qt setup.
    QCoreApplication app(argc, argv);
    QString dataDir;
    std::unique_ptr<Database> db;
    try {
        const QString problem = openDatabase(line, dataDir, db);
        if (!problem.isEmpty()) return fail("rates", problem);
        if (verb == QLatin1String("export")) {
            QStringList unreadable;
            // Rules that cannot be read are named in unreadable and left out of the export. The
            // file is still written, but the exit code becomes 1.
            const QList<RateRule> rules = rateStore::rules(db->connection(), &unreadable);
            for (const QString& p : unreadable)
                std::fprintf(stderr, "tavolen rates: left out: %s\n", p.toLocal8Bit().constData());
            // QSaveFile writes to a temporary file and replaces path only on commit, so a failed
            // export leaves any earlier file as it was.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(rateCsv::write(rules)) < 0 ||
                !out.commit())
                return fail("rates",
                            QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            std::printf("%lld rules written to %s\n", static_cast<long long>(rules.size()),
                        path.toLocal8Bit().constData());
            return unreadable.isEmpty() ? 0 : 1;
        }
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail("rates", QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
        // The whole file is parsed and checked before anything in the database changes.
        const rateCsv::Reading reading = rateCsv::read(in.readAll(), motelRooms(dataDir));
        if (!reading.ok()) {
            for (const QString& p : reading.problems)
                std::fprintf(stderr, "%s: %s\n", path.toLocal8Bit().constData(),
                             p.toLocal8Bit().constData());
            return fail("rates", QStringLiteral("the plan was not changed"), 1);
        }
        // Reached only when the reading reported no problems; the stored rules are then replaced
        // by reading.rules.
        rateStore::replaceRules(db->connection(), reading.rules);
        std::printf("the plan now has %lld rules\n", static_cast<long long>(reading.rules.size()));
        return 0;
    } catch (const std::exception& e) {
        return fail("rates", errorText(e));
    }
}

int runHolidaysCommand(const CommandLine& line, int& argc, char** argv) {
    const QStringList& a = line.arguments;
    const QString verb = a.value(0);
    // Accepted shapes are add DATE NAME (3 arguments), remove DATE (2), and list or list YEAR (1
    // or 2). Anything else gets the usage text and exit code 2.
    const bool shapeOk = (verb == QLatin1String("add") && a.size() == 3) ||
                         (verb == QLatin1String("remove") && a.size() == 2) ||
                         (verb == QLatin1String("list") && a.size() <= 2);
    if (!shapeOk)
        return fail("holidays", QStringLiteral("add DATE NAME | remove DATE | list [YEAR]"));
    QDate date;
    int year = 0;
    // For list, date stays a null QDate, and year stays 0 unless a year is given.
    if (verb != QLatin1String("list")) {
        date = QDate::fromString(a.value(1), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            return fail("holidays", QStringLiteral("'%1' is no date (YYYY-MM-DD)").arg(a.value(1)));
    } else if (a.size() == 2) {
        bool ok = false;
        year = a.value(1).toInt(&ok);
        if (!ok || year < 1900 || year > 9999)
            return fail("holidays", QStringLiteral("'%1' is no year").arg(a.value(1)));
    }
    // A name made only of spaces counts as missing, because it is trimmed here and again when
    // stored.
    if (verb == QLatin1String("add") && a.value(2).trimmed().isEmpty())
        return fail("holidays", QStringLiteral("a holiday needs a name"));
    QCoreApplication app(argc, argv);
    QString dataDir;
    std::unique_ptr<Database> db;
    try {
        const QString problem = openDatabase(line, dataDir, db);
        if (!problem.isEmpty()) return fail("holidays", problem);
        sqlite3* c = db->connection();
        const QByteArray day = date.toString(QStringLiteral("yyyy-MM-dd")).toLocal8Bit();
        if (verb == QLatin1String("add")) {
            const bool added = rateStore::addHoliday(c, date, a.value(2).trimmed());
            // addHoliday's result tells a new date apart from one that was already present and
            // whose name was replaced.
            std::printf("%s %s\n", day.constData(), added ? "added" : "renamed");
        } else if (verb == QLatin1String("remove")) {
            // Removing a date that is no holiday is a refusal with exit code 1, not a mistake.
            if (!rateStore::removeHoliday(c, date))
                return fail("holidays", QStringLiteral("%1 is no holiday").arg(a.value(1)), 1);
            std::printf("%s removed\n", day.constData());
        } else {
            for (const Holiday& h : rateStore::holidays(c, year))
                std::printf("%s\t%s\n",
                            h.date.toString(QStringLiteral("yyyy-MM-dd")).toLocal8Bit().constData(),
                            h.name.toLocal8Bit().constData());
        }
        return 0;
    } catch (const std::exception& e) {
        return fail("holidays", errorText(e));
    }
}
