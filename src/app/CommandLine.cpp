/*
 * Parses the program's arguments against a table of command specs without any Qt application
 * object, and prints help, version or a usage mistake. parseCommandLine first sorts the arguments
 * into bare words and long options. It looks each option up across every command, so it knows
 * whether the option takes a value before the command word is known. It then picks the command
 * from the first word, or falls back to the board (the entry with an empty name), and checks the
 * word counts. Only after that does it tie each option to that command and run the option's value
 * check. Help and version win over any later mistake in the command or its counts.
 */
#include "app/CommandLine.h"

#include <cstdio>

namespace {

const QString kDataDir = QStringLiteral("data-dir");
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// Empty when `value` parses as an integer within low..high inclusive. For example, "24" against
// 0..23 fails, and so does "x". Option checks build on it, and the hour check swaps in its own
// message.
QString checkCount(const QString& value, int low, int high) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n >= low && n <= high) return QString();
    return QStringLiteral("'%1' is not a number from %2 to %3").arg(value).arg(low).arg(high);
}

// Go with every command.
QList<CommandOption> commonOptions() {
    return {
        {kDataDir, QStringLiteral("DIR"),
         QStringLiteral("the data directory (default: the program's own)")},
        {kHelp, QString(), QStringLiteral("show this text")},
        {kVersion, QString(), QStringLiteral("show the version")},
    };
}

// The first option of that name wins. The pointer points into `options`, so that list must outlive
// its use.
const CommandOption* findOption(const QList<CommandOption>& options, const QString& name) {
    for (const CommandOption& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// Any command's option of that name: whether it takes a value is known before
// the command is.
const CommandOption* anyOption(const QList<CommandSpec>& commands, const QString& name) {
    // The common options are searched first, so no command can give --data-dir, --help or
    // --version another value shape. When commands share a name (hour, out), the first command in
    // the table decides whether the option takes a value.
    static const QList<CommandOption> common = commonOptions();
    if (const CommandOption* o = findOption(common, name)) return o;
    for (const CommandSpec& c : commands)
        if (const CommandOption* o = findOption(c.options, name)) return o;
    return nullptr;
}

const CommandSpec* findCommand(const QList<CommandSpec>& commands, const QString& name) {
    for (const CommandSpec& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// The board's spec has an empty name, which would leave a hole in messages such as "does not go
// with".
QString displayName(const CommandSpec& spec) {
    return spec.name.isEmpty() ? QStringLiteral("the board") : spec.name;
}

// Every error becomes a Usage action. answerWithoutRunning then prints the error and the usage and
// returns 2.
CommandLine mistake(const QString& error) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.error = error;
    return line;
}

// The settlement hour, taken by the report and by the group's report alike.
CommandOption hourOption() {
    // Shared by report and central, so both take the same 0–23 range and give the same message.
    return {QStringLiteral("hour"), QStringLiteral("H"),
            QStringLiteral("settlement hour (default: CashTime/start)"), [](const QString& v) {
                return checkCount(v, 0, 23).isEmpty()
                           ? QString()
                           : QStringLiteral("bad hour '%1' (0 to 23)").arg(v);
            }};
}

}  // namespace

// Built once, on the first call. The first entry, with an empty name and no words, is the board
// that runs when no command word is given. min and max count the words after the command word. For
// example, holidays takes 1 ("list"), 2 ("remove DATE") or 3 ("add DATE NAME").
const QList<CommandSpec>& tavolenCommands() {
    static const QList<CommandSpec> commands{
        {QString(),
         QString(),
         0,
         0,
         {{QStringLiteral("windowed"), QString(),
           QStringLiteral("show the board in an ordinary window that can be closed")},
          {QStringLiteral("quit-after"), QStringLiteral("MS"),
           QStringLiteral("end after MS milliseconds (tests)"),
           [](const QString& v) { return checkCount(v, 0, 1 << 30); }},
          {QStringLiteral("quit-after-first-frame"), QString(),
           QStringLiteral("end once the board is painted (benchmarks)")}},
         QStringLiteral("runs the desk's board")},
        {QStringLiteral("report"),
         QStringLiteral("day YYYY-MM-DD | month YYYY-MM"),
         2,
         2,
         {hourOption(),
          {QStringLiteral("out"), QStringLiteral("FILE"),
           QStringLiteral("the file to write: .xlsx, .xls, .pdf or .csv")}},
         QStringLiteral("writes the settlement of a day or a month, without a display")},
        {QStringLiteral("passwd"),
         QStringLiteral("GRADE"),
         1,
         1,
         {},
         QStringLiteral("sets the password of grade 1 (user), 2 (Windows use) or 3 (supplier), "
                        "read twice from the terminal")},
        {QStringLiteral("web-user"),
         QStringLiteral("add NAME | passwd NAME | remove NAME | list"),
         1,
         2,
         {{QStringLiteral("downloads"), QString(),
           QStringLiteral("with add: the account may fetch the report files too")}},
         QStringLiteral("the live view's own accounts; a password (10 characters or more) is "
                        "read twice from the terminal")},
        {QStringLiteral("cards"),
         QStringLiteral("import FILE"),
         2,
         2,
         {},
         QStringLiteral("matches the card terminal's list (CSV: 승인일시, 승인번호, 금액, 구분) to "
                        "the card payments recorded; exit 0 all matched, 1 something not, 2 an "
                        "unreadable list")},
        {QStringLiteral("rates"),
         QStringLiteral("import FILE | export FILE"),
         2,
         2,
         {},
         QStringLiteral("the rate plan as CSV (rooms,kind,day,price,dayuse_hours,checkout,"
                        "extra_price,extra_minutes); import replaces the whole plan or, when a "
                        "line is bad, changes nothing")},
        {QStringLiteral("holidays"),
         QStringLiteral("add DATE NAME | remove DATE | list [YEAR]"),
         1,
         3,
         {},
         QStringLiteral("the public holidays the rate plan prices by")},
        {QStringLiteral("central"),
         QStringLiteral("init | grant SITE ROLE | report day YYYY-MM-DD | report month YYYY-MM "
                        "| watch"),
         1,
         3,
         {{QStringLiteral("connection"), QStringLiteral("CONNINFO"),
           QStringLiteral("the central server (default: Central/Connection)")},
          hourOption(),
          {QStringLiteral("out"), QStringLiteral("FILE"),
           QStringLiteral("the group report's file: .xlsx, .csv or .pdf")},
          {QStringLiteral("trail"), QString(),
           QStringLiteral("with report month: the desks' trail of actions, per site")},
          {QStringLiteral("minutes"), QStringLiteral("N"),
           QStringLiteral("with watch: alert for each site silent for more than N minutes"),
           [](const QString& v) { return checkCount(v, 1, 7 * 24 * 60); }},
          {QStringLiteral("settings"), QStringLiteral("FILE"),
           QStringLiteral("with watch: its own settings ([Alert], [Central]); what it told "
                          "is kept beside it")}},
         QStringLiteral("the group's central ledger: its schema, a site's role, group reports, "
                        "the watch over silent desks")},
    };
    return commands;
}

CommandLine parseCommandLine(const QStringList& args, const QList<CommandSpec>& commands) {
    QStringList words;
    QHash<QString, QString> options;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // -h and -v are the only short forms. Any other word that starts with one dash and is
        // longer than it is refused, while a lone "-" counts as an ordinary word.
        if (a == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (a == QLatin1String("-v")) {
            version = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
                return mistake(QStringLiteral("unknown option %1").arg(a));
            words << a;
            continue;
        }
        // Splits at the first '='. "--hour=5" gives name "hour" and value "5", and "--out=a=b.csv"
        // gives name "out" and value "a=b.csv".
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
        const CommandOption* option = anyOption(commands, name);
        if (!option) return mistake(QStringLiteral("unknown option --%1").arg(name));
        QString value;
        // A switch given with '=' is refused. An option that takes a value and has no '=' takes
        // the next argument whatever it is, so "--out --help" sets out to "--help".
        if (option->valueName.isEmpty()) {
            if (eq >= 0) return mistake(QStringLiteral("--%1 takes no value").arg(name));
        } else if (eq >= 0) {
            value = a.mid(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return mistake(QStringLiteral("--%1 needs %2").arg(name, option->valueName));
        }
        // --help and --version spelled out are stored like any other option, so giving one twice
        // is a mistake, while a repeated -h only sets the flag again.
        if (name == kHelp) help = true;
        if (name == kVersion) version = true;
        // Any repeated option is refused rather than letting the last one win.
        if (options.contains(name)) return mistake(QStringLiteral("--%1 given twice").arg(name));
        options.insert(name, value);
    }
    // Answered before the command is looked at, so `tavolen nosuch --help` prints the usage and
    // exits 0. An unknown option seen during the loop has already returned a mistake, though.
    if (help) {
        CommandLine line;
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (version) {
        CommandLine line;
        line.action = CommandLine::Action::Version;
        return line;
    }

    // The first word is tried as a command. If it is not one, all words stay and the board's spec
    // is used, which takes no words. So `tavolen foo` finds no "foo", the board's maximum of 0 is
    // less than 1, and the result is "unknown command 'foo'".
    const CommandSpec* spec = findCommand(commands, words.isEmpty() ? QString() : words.first());
    if (spec && !spec->name.isEmpty()) words.removeFirst();
    if (!spec) spec = findCommand(commands, QString());
    if (!spec || (spec->name.isEmpty() && spec->maxArguments < words.size()))
        return mistake(QStringLiteral("unknown command '%1'").arg(words.first()));
    // Counted after the command word was removed. The first extra word is named, so `report day D
    // x` names 'x'.
    if (words.size() > spec->maxArguments)
        return mistake(QStringLiteral("stray argument '%1'").arg(words[spec->maxArguments]));
    if (words.size() < spec->minArguments)
        return mistake(QStringLiteral("%1 needs: %2").arg(spec->name, spec->arguments));

    // Only now, with the command known, is each option tied to it: the command's own list first,
    // then the common ones. An option known only to another command is refused here, so `report
    // --minutes 5` fails with "does not go with report". QHash order is unspecified, so when
    // several options are bad, which one is reported can vary.
    static const QList<CommandOption> common = commonOptions();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const CommandOption* option = findOption(spec->options, it.key());
        if (!option) option = findOption(common, it.key());
        if (!option)
            return mistake(
                QStringLiteral("--%1 does not go with %2").arg(it.key(), displayName(*spec)));
        if (option->check) {
            const QString bad = option->check(it.value());
            if (!bad.isEmpty()) return mistake(QStringLiteral("--%1: %2").arg(it.key(), bad));
        }
    }

    CommandLine line;
    line.command = spec->name;
    line.arguments = words;
    line.options = options;
    return line;
}

QString usageText(const QList<CommandSpec>& commands) {
    QString text = QStringLiteral("usage: tavolen [--data-dir DIR] [COMMAND ...] [OPTIONS]\n\n");
    // The left column is padded to 26 characters; a negative field width makes QString::arg
    // left-align.
    auto optionLine = [](const CommandOption& o) {
        const QString left = QStringLiteral("--") + o.name +
                             (o.valueName.isEmpty() ? QString() : QLatin1Char(' ') + o.valueName);
        return QStringLiteral("    %1  %2\n").arg(left, -26).arg(o.help);
    };
    for (const CommandSpec& c : commands) {
        QString synopsis = QStringLiteral("tavolen");
        if (!c.name.isEmpty()) synopsis += QLatin1Char(' ') + c.name;
        if (!c.arguments.isEmpty()) synopsis += QLatin1Char(' ') + c.arguments;
        text += QStringLiteral("  %1\n      %2\n").arg(synopsis, c.help);
        for (const CommandOption& o : c.options) text += optionLine(o);
    }
    text += QStringLiteral("\nwith every command:\n");
    for (const CommandOption& o : commonOptions()) text += optionLine(o);
    return text;
}

// TAVOLEN_VERSION must expand to a string literal, since it is joined to the other literal at
// compile time.
QString versionText() { return QStringLiteral("tavolen " TAVOLEN_VERSION); }

// Help and Version print to stdout and return 0. Usage prints the error and the usage to stderr
// and returns 2. Run prints nothing and returns 0, leaving the caller to start the command.
int answerWithoutRunning(const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(usageText().toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("%s\n", versionText().toLocal8Bit().constData());
            return 0;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "tavolen: %s\n\n%s", line.error.toLocal8Bit().constData(),
                         usageText().toLocal8Bit().constData());
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return 0;
}
