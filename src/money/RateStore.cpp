/*
 * Stores the rate plan, the holidays and each stay's pricing terms in SQLite, and reads them back
 * as values. Rules are kept as their text cells: replaceRules writes each rule through ruleText,
 * and rules() turns each row back through readRule, so a row that no longer reads is reported and
 * left out rather than priced. createTables has to have run before the other reads and writes;
 * replaceRules calls it itself, inside its own transaction. The stay statements are only built
 * here as StepStatements with :N placeholders, for the caller to run in a board step, while
 * stayRecord reads one stored row back by room and stay start.
 */
#include "money/RateStore.h"

#include "store/SqliteSteps.h"

namespace rateStore {
namespace {

using namespace sqliteSteps;

// Minute precision, the same form as StayRecord::stayStart: a moment at 22:30 ends in "2230", and
// its seconds are dropped.
const QString kStamp = QStringLiteral("yyyyMMddHHmm");
const QString kDate = QStringLiteral("yyyy-MM-dd");

// True when the query yields a row, which is how createTables learns that the holiday table
// already exists.
bool tableExists(sqlite3* db, const char* name) {
    auto s = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                     {QString::fromLatin1(name)});
    return step(db, s.get());
}

// An invalid moment, a stay with no limit, is written as an empty string, which the NOT NULL
// limit_at column still accepts.
QString wallStamp(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(kStamp) : QString();
}

// The stamp's digits are rebuilt as a UTC QDateTime, so the wall-clock figures come back as
// written with no local-zone conversion; an empty or malformed stamp gives an invalid QDateTime.
QDateTime wallOfStamp(const QString& stamp) {
    QDateTime moment = QDateTime::fromString(stamp, kStamp);
    if (!moment.isValid()) return {};
    return QDateTime(moment.date(), moment.time(), Qt::UTC);
}

}  // namespace

// IF NOT EXISTS lets this run on every open and inside replaceRules without touching rows already
// stored.
void createTables(sqlite3* db) {
    exec(db,
         "CREATE TABLE IF NOT EXISTS tavolen_rate_rule (seq INTEGER PRIMARY KEY, "
         "rooms TEXT NOT NULL, kind TEXT NOT NULL, day TEXT NOT NULL, price TEXT NOT NULL, "
         "dayuse_hours TEXT NOT NULL DEFAULT '', checkout TEXT NOT NULL DEFAULT '', "
         "extra_price TEXT NOT NULL DEFAULT '', extra_minutes TEXT NOT NULL DEFAULT '')");
    exec(db,
         "CREATE TABLE IF NOT EXISTS tavolen_stay_price (room TEXT NOT NULL, "
         "stay_start TEXT NOT NULL, kind TEXT NOT NULL, business_date TEXT NOT NULL, "
         "day_type TEXT NOT NULL, rule_day TEXT NOT NULL, rule TEXT NOT NULL, "
         "base INTEGER NOT NULL, limit_at TEXT NOT NULL, included_minutes INTEGER NOT NULL, "
         "extra_price INTEGER NOT NULL, extra_minutes INTEGER NOT NULL, "
         "extra_periods INTEGER NOT NULL DEFAULT 0, extra_amount INTEGER NOT NULL DEFAULT 0, "
         "PRIMARY KEY (room, stay_start))");
    // Only a table made by this call is filled with the shipped holidays; once it exists, holidays
    // added or removed at the desk are left as they are.
    if (tableExists(db, "tavolen_holiday")) return;
    exec(db, "CREATE TABLE tavolen_holiday (date TEXT PRIMARY KEY, name TEXT NOT NULL)");
    // One prepared statement serves every holiday: it is reset before each row, and
    // SQLITE_TRANSIENT makes SQLite copy the UTF-8 bytes, which live only for one turn of the
    // loop.
    auto s = prepare(db, "INSERT INTO tavolen_holiday (date, name) VALUES (?1, ?2)");
    for (const Holiday& h : shippedHolidays()) {
        sqlite3_reset(s.get());
        const QByteArray date = h.date.toString(kDate).toUtf8();
        const QByteArray name = h.name.toUtf8();
        sqlite3_bind_text(s.get(), 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        step(db, s.get());
    }
}

// ORDER BY seq returns the plan in the order replaceRules saved it; seq is read only to name a row
// that fails.
QList<RateRule> rules(sqlite3* db, QStringList* problems) {
    auto s = prepare(db,
                     "SELECT rooms, kind, day, price, dayuse_hours, checkout, extra_price, "
                     "extra_minutes, seq FROM tavolen_rate_rule ORDER BY seq");
    QList<RateRule> list;
    while (step(db, s.get())) {
        const RuleReading reading =
            readRule({text(s.get(), 0), text(s.get(), 1), text(s.get(), 2), text(s.get(), 3),
                      text(s.get(), 4), text(s.get(), 5), text(s.get(), 6), text(s.get(), 7)});
        // With no problems list a bad row is dropped silently; otherwise it reads like "rule 3:
        // <each problem joined by '; '>".
        if (reading.rule)
            list << *reading.rule;
        else if (problems)
            *problems << QStringLiteral("rule %1: %2")
                             .arg(text(s.get(), 8), reading.problems.join(QStringLiteral("; ")));
    }
    return list;
}

// The deletion and every insert run in one Transaction committed only at the end, so the old plan
// is replaced as a whole.
void replaceRules(sqlite3* db, const QList<RateRule>& rules) {
    Transaction transaction(db);
    // Creating the tables here lets a first save work on a database that has never had the rule
    // table.
    createTables(db);
    exec(db, "DELETE FROM tavolen_rate_rule");
    // seq restarts with each save: the list's rules 0, 1, 2 are stored as seq 1, 2, 3.
    int seq = 0;
    for (const RateRule& rule : rules) {
        const RateRuleText t = ruleText(rule);
        auto s = prepare(db,
                         "INSERT INTO tavolen_rate_rule (seq, rooms, kind, day, price, "
                         "dayuse_hours, checkout, extra_price, extra_minutes) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                         {QString::number(++seq), t.rooms, t.kind, t.day, t.price, t.dayUseHours,
                          t.checkout, t.extraPrice, t.extraMinutes});
        step(db, s.get());
    }
    transaction.commit();
}

// A positive year is padded to four digits and matched as a "yyyy-" prefix of the stored
// yyyy-MM-dd text; zero or less returns every holiday. Rows whose date text does not parse are
// skipped.
QList<Holiday> holidays(sqlite3* db, int year) {
    auto s = year > 0 ? prepare(db,
                                "SELECT date, name FROM tavolen_holiday WHERE date LIKE ?1 "
                                "ORDER BY date",
                                {QStringLiteral("%1-%").arg(year, 4, 10, QLatin1Char('0'))})
                      : prepare(db, "SELECT date, name FROM tavolen_holiday ORDER BY date");
    QList<Holiday> list;
    while (step(db, s.get())) {
        const QDate date = QDate::fromString(text(s.get(), 0), kDate);
        if (date.isValid()) list.append({date, text(s.get(), 1)});
    }
    return list;
}

// Looks up the date first only to know the return value; INSERT OR REPLACE then adds the date or
// renames it, so true means a new holiday and false a renamed one.
bool addHoliday(sqlite3* db, QDate date, const QString& name) {
    const QString day = date.toString(kDate);
    auto found = prepare(db, "SELECT 1 FROM tavolen_holiday WHERE date = ?1", {day});
    const bool existed = step(db, found.get());
    auto s = prepare(db, "INSERT OR REPLACE INTO tavolen_holiday (date, name) VALUES (?1, ?2)",
                     {day, name});
    step(db, s.get());
    return !existed;
}

// sqlite3_changes counts the rows this DELETE removed on this connection, so the result is false
// when the date was no holiday.
bool removeHoliday(sqlite3* db, QDate date) {
    auto s = prepare(db, "DELETE FROM tavolen_holiday WHERE date = ?1", {date.toString(kDate)});
    step(db, s.get());
    return sqlite3_changes(db) > 0;
}

// No row gives nullopt. The table stores no byRule flag, so any row read back is marked byRule =
// true, and terms.businessDate is copied from the row's own business_date.
std::optional<StayRecord> stayRecord(sqlite3* db, const QString& room, const QString& stayStart) {
    auto s = prepare(db,
                     "SELECT kind, business_date, day_type, rule_day, rule, base, limit_at, "
                     "included_minutes, extra_price, extra_minutes, extra_periods, extra_amount "
                     "FROM tavolen_stay_price WHERE room = ?1 AND stay_start = ?2",
                     {room, stayStart});
    if (!step(db, s.get())) return std::nullopt;
    StayRecord r;
    r.room = room;
    r.stayStart = stayStart;
    // The kind is stored as its stayWord text and read back through stayKindOfWord.
    r.kind = stayKindOfWord(text(s.get(), 0));
    r.businessDate = QDate::fromString(text(s.get(), 1), kDate);
    r.dayType = text(s.get(), 2);
    r.terms.byRule = true;
    r.terms.businessDate = r.businessDate;
    r.terms.dayText = text(s.get(), 3);
    r.terms.ruleText = text(s.get(), 4);
    r.terms.base = sqlite3_column_int64(s.get(), 5);
    // An empty limit_at comes back as an invalid QDateTime through wallOfStamp.
    r.terms.limit = wallOfStamp(text(s.get(), 6));
    r.terms.includedMinutes = sqlite3_column_int(s.get(), 7);
    r.terms.extraPrice = sqlite3_column_int64(s.get(), 8);
    r.terms.extraMinutes = sqlite3_column_int(s.get(), 9);
    r.extraPeriods = sqlite3_column_int(s.get(), 10);
    r.extraAmount = sqlite3_column_int64(s.get(), 11);
    return r;
}

// Every value is bound as a string; the CASTs turn the numbers back into integers for the INTEGER
// columns. INSERT OR REPLACE on the (room, stay_start) key means keeping a stay again overwrites
// its earlier terms and overtime.
StepStatement keepStay(const StayRecord& r) {
    return {QStringLiteral(
                "INSERT OR REPLACE INTO tavolen_stay_price (room, stay_start, kind, "
                "business_date, day_type, rule_day, rule, base, limit_at, included_minutes, "
                "extra_price, extra_minutes, extra_periods, extra_amount) VALUES (:N1, :N2, :N3, "
                ":N4, :N5, :N6, :N7, CAST(:N8 AS INTEGER), :N9, CAST(:N10 AS INTEGER), "
                "CAST(:N11 AS INTEGER), CAST(:N12 AS INTEGER), CAST(:N13 AS INTEGER), "
                "CAST(:N14 AS INTEGER))"),
            {r.room, r.stayStart, stayWord(r.kind), r.businessDate.toString(kDate), r.dayType,
             r.terms.dayText, r.terms.ruleText, QString::number(r.terms.base),
             wallStamp(r.terms.limit), QString::number(r.terms.includedMinutes),
             QString::number(r.terms.extraPrice), QString::number(r.terms.extraMinutes),
             QString::number(r.extraPeriods), QString::number(r.extraAmount)},
            QStringLiteral("요금 규칙이 저장되지 않았습니다")};
}

StepStatement forgetStay(const QString& room, const QString& stayStart) {
    return {QStringLiteral("DELETE FROM tavolen_stay_price WHERE room = :N1 AND stay_start = :N2"),
            {room, stayStart},
            QStringLiteral("요금 규칙이 저장되지 않았습니다")};
}

// Changes only the overtime columns and leaves the kept terms as they are; with no row for the
// stay, it changes nothing.
StepStatement settleOvertime(const QString& room, const QString& stayStart, int periods,
                             qint64 amount) {
    return {QStringLiteral("UPDATE tavolen_stay_price SET extra_periods = CAST(:N1 AS INTEGER), "
                           "extra_amount = CAST(:N2 AS INTEGER) "
                           "WHERE room = :N3 AND stay_start = :N4"),
            {QString::number(periods), QString::number(amount), room, stayStart},
            QStringLiteral("추가요금이 저장되지 않았습니다")};
}

// Replaces the price and leaves the stored rule text and the overtime terms untouched.
StepStatement setBase(const QString& room, const QString& stayStart, qint64 base) {
    return {QStringLiteral("UPDATE tavolen_stay_price SET base = CAST(:N1 AS INTEGER) "
                           "WHERE room = :N2 AND stay_start = :N3"),
            {QString::number(base), room, stayStart},
            QStringLiteral("요금이 저장되지 않았습니다")};
}

// Moves the record to another room under the same stay start; since the key is (room, stay_start),
// a row already there for newRoom makes the UPDATE fail its key constraint.
StepStatement renumberStay(const QString& room, const QString& newRoom, const QString& stayStart) {
    return {QStringLiteral("UPDATE tavolen_stay_price SET room = :N1 "
                           "WHERE room = :N2 AND stay_start = :N3"),
            {newRoom, room, stayStart},
            QStringLiteral("방번호 변경이 요금에 저장되지 않았습니다")};
}

}  // namespace rateStore

// Both are read into locals first, so a read that raises leaves plan and holidays unchanged. No
// problems list is passed, so unreadable rule rows are dropped here without a word.
void RateBook::load(sqlite3* db) {
    RatePlan fresh(rateStore::rules(db));
    HolidayCalendar days(rateStore::holidays(db));
    plan = std::move(fresh);
    holidays = std::move(days);
}
