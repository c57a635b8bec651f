/*
 * Keeps an in-memory count of wrong passwords for each grade and decides each request of the
 * password window from it. check() and change() both ask lockedOut() first, then compare against
 * the database, and on a wrong password hand over to failed(), which turns the fifth in a row into
 * a 30-second lock and one WrongPasswords note. A right password clears the grade's count. check()
 * then fills the session's sign-in fields, and change() stores the new password together with its
 * trail entry. restore() stands apart and touches no count.
 */
#include "auth/PasswordRules.h"

#include "audit/AuditTrail.h"
#include "board/DeskSession.h"
#include "lockdown/Lockdown.h"
#include "platform/Clock.h"
#include "store/Database.h"

PasswordRules::PasswordRules(Database& db, Clock& clock, DeskSession& session, Lockdown& lockdown)
    : db_(db), clock_(clock), session_(session), lockdown_(lockdown) {}

QString PasswordRules::signOutCaption(int grade) {
    switch (grade) {
        case 1:
            return QStringLiteral("사용자인증해제");
        case 2:
            return QStringLiteral("윈도우사용인증해제");
        case 3:
            return QStringLiteral("공급업체인증해제");
        default:
            return QString();
    }
}

PasswordRules::Tries& PasswordRules::triesOf(int grade) {
    // Grades 1 to 3 take slots 0 to 2. Any other grade, such as 0 or 7, lands in slot 3, so a
    // stray grade never clears or locks a real grade's count.
    return tries_[static_cast<std::size_t>(grade >= 1 && grade <= 3 ? grade - 1 : 3)];
}

// With three wrong passwords counted, 5 - 3 = 2 remain. failed() resets the count to 0 when a lock
// starts, so during the lock this reports 5.
int PasswordRules::triesLeft() { return kMaxFailures - triesOf(session_.gradeToCheck).failures; }

bool PasswordRules::lockedOut(int grade) {
    Tries& tries = triesOf(grade);
    if (!tries.lockedSince.isValid()) return false;
    const QDateTime now = clock_.now();
    // A clock set back past the start of the lock ends it too, rather than
    // keeping the desk out for however long the clock went back.
    if (now >= tries.lockedSince && now < tries.lockedSince.addSecs(kLockSeconds)) return true;
    // A lock started at 10:00:00 holds through 10:00:29, since the end at 10:00:30 is excluded.
    // Clearing the start here lets the next call return false at once.
    tries.lockedSince = QDateTime();
    return false;
}

PasswordRules::Outcome PasswordRules::failed(int grade, const QString& where) {
    Tries& tries = triesOf(grade);
    // Failures 1 to 4 only count. The fifth resets the count and starts the lock now, so five more
    // wrong passwords after the lock ends lock the grade again.
    if (++tries.failures < kMaxFailures) return Outcome::Wrong;
    tries.failures = 0;
    tries.lockedSince = clock_.now();
    if (trail)
        trail->note({audit::Action::WrongPasswords,
                     grade,
                     {{QStringLiteral("where"), where}, {QStringLiteral("count"), kMaxFailures}}});
    return Outcome::LockedOut;
}

PasswordRules::Outcome PasswordRules::check(const QString& text) {
    const int grade = session_.gradeToCheck;
    if (lockedOut(grade)) return Outcome::LockedOut;
    if (!db_.checkPassword(grade, text)) return failed(grade, QStringLiteral("desk"));
    triesOf(grade).failures = 0;
    // note() rather than record(): a trail that fails goes to its problem handler, and the sign-in
    // still happens.
    if (trail) trail->note({audit::Action::SignIn, grade, {}});
    session_.grade = grade;
    session_.signInCaption = signOutCaption(grade);
    session_.signInPicture = QStringLiteral("lockO.bmp");
    if (grade == 3) lockdown_.disarmKeyboardFilter();
    return Outcome::SignedIn;
}

PasswordRules::Outcome PasswordRules::change(const QString& current, const QString& fresh,
                                             const QString& repeat) {
    // Mismatch and Empty are settled before the lock and the current password, so a typing slip
    // neither costs a try nor is answered with LockedOut.
    if (fresh != repeat) return Outcome::Mismatch;
    if (fresh.isEmpty()) return Outcome::Empty;
    const int grade = session_.gradeToCheck;
    if (lockedOut(grade)) return Outcome::LockedOut;
    if (!db_.checkPassword(grade, current)) return failed(grade, QStringLiteral("desk"));
    triesOf(grade).failures = 0;
    // The grade is recorded, never the password.
    if (trail)
        trail->record({audit::Action::PasswordChanged, grade, {}},
                      [&] { db_.setPassword(grade, fresh); });
    else
        db_.setPassword(grade, fresh);
    return Outcome::Changed;
}

QString PasswordRules::restore(Database& db, int grade, const QString& fresh,
                               const QString& repeat) {
    // No tries or lock apply here, and nothing is written to the trail.
    if (grade < 1 || grade > 3) return QStringLiteral("the grade is 1, 2 or 3");
    if (fresh != repeat) return QStringLiteral("the two passwords differ");
    if (fresh.isEmpty()) return QStringLiteral("an empty password is not taken");
    db.restorePassword(grade, fresh);
    return QString();
}
