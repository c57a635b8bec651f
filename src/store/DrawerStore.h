#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "money/Drawer.h"

struct sqlite3;
class Clock;
class Database;
class IniStore;

// The cash drawer's handovers and payouts, in the desk's database: `tavolen_drawer_handover`,
// one row per 근무 교대 with its count, what was expected and the difference, and
// `tavolen_drawer_payout`, one row per payout with its reason. Each is written in one step with
// its row in the trail; a handover whose difference is above `[Money] DrawerAlertWon` raises the
// owner's alert in that same step.
struct DrawerHandover {
    qint64 id = 0;
    QDateTime at;
    int grade = 0;
    QString clerk;  // who hands over, as typed (may be empty)
    DrawerCount count;
    qint64 counted = 0;
    DrawerExpectation expectation;
    qint64 difference = 0;  // counted less expected
    QString note;
    bool alerted = false;
};

// `[Money] DrawerAlertWon`: 0 or more; anything else in the file reads as the default.
qint64 drawerAlertWon(const IniStore& ini);

class DrawerStore {
public:
    DrawerStore(Database& db, Clock& clock) : db_(db), clock_(clock) {}

    // Creates the tables when missing. Raises DatabaseError.
    static void install(sqlite3* db);

    // The drawer as it stands: the last handover (none before the first), and what it should
    // hold now. Before the first handover the drawer is taken to start empty at the beginning
    // of the business day in progress. Raises DatabaseError.
    struct Standing {
        std::optional<DrawerHandover> last;
        QDateTime since;  // the last handover, or the start of the business day
        DrawerExpectation expectation;
        std::vector<DrawerPayout> payouts;
    };
    Standing standing(int settlementHour);

    // Records a payout from the drawer, with its trail row. Raises TavolenError for a payout
    // without an amount or a reason, DatabaseError when it cannot be written (then nothing is).
    DrawerPayout pay(qint64 amount, const QString& reason, int grade);

    // Records a handover: the count, what the drawer should hold and the difference, with its
    // trail row and, above `alertWon`, the owner's alert, all in one transaction. Raises
    // TavolenError for a count that cannot be taken, DatabaseError when it cannot be written
    // (then nothing is).
    DrawerHandover handOver(const DrawerCount& count, int grade, const QString& clerk,
                            const QString& note, qint64 alertWon, int settlementHour);

    // The handovers made from `from` (included) to `to` (excluded), oldest first. Raises
    // DatabaseError.
    static std::vector<DrawerHandover> handoversBetween(sqlite3* db, const QDateTime& from,
                                                        const QDateTime& to);

private:
    Database& db_;
    Clock& clock_;
};
