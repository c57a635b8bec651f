/*
 * Carries out the board's toolbar commands against the session's grade, where grade 0 means nobody
 * is signed in. A guarded command first checks the grade; if that fails it goes through signInFor,
 * which asks an optional yes/no question, opens the password window and then checks the grade
 * again. Signing out and entering Windows use hide or show the task bar and arm or disarm the
 * keyboard filter through the board's Lockdown. checkIdle signs the session out silently once
 * idleMinutes_ pass without a noteActivity call or a sign-in.
 */
#include "board/ToolbarCommands.h"

#include <algorithm>
#include <utility>

#include "board/BoardModel.h"
#include "lockdown/Lockdown.h"

namespace {
const QString kUserQuestion = QStringLiteral("사용자 인증을 하셔야 합니다. 하시겠습니까?");
const QString kSignedOutPicture = QStringLiteral("lockS.bmp");
const QString kSignInCaption = QStringLiteral("사용자인증");
}  // namespace

// lastActivity_ starts at construction, so the idle count runs from then until the first
// noteActivity or sign-in.
ToolbarCommands::ToolbarCommands(BoardModel& board, ToolbarWindows windows, QObject* parent)
    : QObject(parent),
      board_(board),
      session_(board.context().session),
      windows_(std::move(windows)),
      lastActivity_(board.now()) {}

int ToolbarCommands::grade() const { return session_.grade; }

bool ToolbarCommands::gradeIn(std::initializer_list<int> grades) const {
    return std::find(grades.begin(), grades.end(), session_.grade) != grades.end();
}

QString ToolbarCommands::signInCaption() const {
    // Grade 0 shows the fixed caption even if the session still holds one, and so does a signed-in
    // session with an empty caption.
    if (session_.grade == 0 || session_.signInCaption.isEmpty()) return kSignInCaption;
    return session_.signInCaption;
}

QString ToolbarCommands::signInPicture() const {
    if (session_.grade == 0 || session_.signInPicture.isEmpty()) return kSignedOutPicture;
    return session_.signInPicture;
}

// A refused question returns false before the password window opens, and leaves lastActivity_ and
// signInChanged untouched.
bool ToolbarCommands::signInFor(int grade, const QString& question,
                                std::initializer_list<int> passing) {
    session_.gradeToCheck = grade;
    // An empty question skips asking, as signInOrOut uses it.
    if (!question.isEmpty() && !board_.askYesNo(question)) return false;
    if (windows_.password) windows_.password();
    // The password window's hidden switches may have signed in another grade.
    lastActivity_ = board_.now();
    emit signInChanged();
    // The test is on the grade after the window, not on grade: a request for 1 that ends with
    // grade 3 signed in passes when passing holds 3.
    return gradeIn(passing);
}

void ToolbarCommands::environmentSetup() {
    if (session_.grade != 3 &&
        !signInFor(3, QStringLiteral("공급업체 인증을 하셔야 합니다. 하시겠습니까?"), {3}))
        return;
    if (windows_.environmentSetup) windows_.environmentSetup();
}

void ToolbarCommands::dailySettlement() {
    if (windows_.settlement) windows_.settlement(SettlementKind::Daily);
}

void ToolbarCommands::monthlySettlement() {
    // Example: grade 2 fails {1, 3}, so the clerk is asked to sign in for 1, and a window that
    // leaves grade 3 still opens the monthly settlement.
    if (!gradeIn({1, 3}) && !signInFor(1, kUserQuestion, {1, 3})) return;
    if (windows_.settlement) windows_.settlement(SettlementKind::Monthly);
}

void ToolbarCommands::morningCalls() {
    if (windows_.morningCalls) windows_.morningCalls();
}

void ToolbarCommands::signInOrOut() {
    session_.gradeToCheck = 1;
    // Any non-zero grade signs out with a message; grade 0 signs in with no question and accepts
    // 1, 2 or 3.
    if (session_.grade != 0)
        signOut(true);
    else
        signInFor(1, QString(), {1, 2, 3});
}

void ToolbarCommands::signOut(bool tell) {
    // Recorded before the grade is cleared; idle is true only for the silent sign-out made with
    // tell false, as checkIdle does.
    board_.recordAction(audit::Action::SignOut, {{QStringLiteral("idle"), !tell}});
    session_.grade = 0;
    session_.signInCaption.clear();
    session_.signInPicture.clear();
    if (windows_.closeSignedOutWindows) windows_.closeSignedOutWindows();
    emit signInChanged();
    if (windows_.restore) windows_.restore();
    if (tell) board_.showInfo(QStringLiteral("사용자 인증이 해제되었습니다"));
    // Signing out locks the desk again by hiding the task bar and arming the keyboard filter, the
    // reverse of enterWindowsUse.
    Lockdown& lockdown = board_.context().lockdown;
    lockdown.hideTaskBar();
    lockdown.armKeyboardFilter();
}

void ToolbarCommands::backup() {
    // A missing backup window, or one that returns false, records and shows nothing.
    if (!windows_.backup || !windows_.backup()) return;  // the backup names its own failures
    board_.recordAction(audit::Action::Backup,
                        {{QStringLiteral("directory"), windows_.backupDirectory}});
    board_.showInfo(QStringLiteral("자료를 복사했습니다: ") + windows_.backupDirectory);
}

void ToolbarCommands::about() {
    if (windows_.about) windows_.about();
}

void ToolbarCommands::shutDown() {
    // As every guarded command: the question, the password window, then on.
    if (session_.grade == 0 &&
        !signInFor(1, QStringLiteral("사용자 인증을 하셔야 종료가 됩니다. 하시겠습니까?"),
                   {1, 2, 3}))
        return;
    if (!board_.askYesNo(QStringLiteral("종료를 하시면 윈도우도 종료됩니다.종료 하시겠습니까?")))
        return;
    Lockdown& lockdown = board_.context().lockdown;
    // The lock is armed exactly while the task bar is hidden.
    const bool wasLocked = lockdown.isArmed();
    // wasLocked must be read before this line, since afterwards isArmed no longer tells whether
    // the desk was locked.
    lockdown.disarmKeyboardFilter();
    // On the disk before the PC goes down.
    board_.recordAction(audit::Action::PowerOff);
    board_.writeStep();
    const QString refused = lockdown.powerOffComputer();
    // An empty result ends the command; any other text is shown to the clerk once the lock is
    // back.
    if (refused.isEmpty()) return;
    // The PC stays on: the desk stays locked as it was.
    if (wasLocked) {
        lockdown.hideTaskBar();
        lockdown.armKeyboardFilter();
    }
    board_.notify(QStringLiteral("전원을 끌 수 없어 프로그램을 계속합니다: ") + refused);
}

void ToolbarCommands::useWindows() {
    if (!gradeIn({2, 3}) && !signInFor(2, QStringLiteral("윈도우 사용을 하시겠습니까?"), {2, 3}))
        return;
    enterWindowsUse();
}

// Minimises the board, shows the task bar and disarms the keyboard filter, then records that the
// lock was lifted.
void ToolbarCommands::enterWindowsUse() {
    if (windows_.minimise) windows_.minimise();
    Lockdown& lockdown = board_.context().lockdown;
    lockdown.showTaskBar();
    lockdown.disarmKeyboardFilter();
    board_.recordAction(audit::Action::LockLifted);
}

void ToolbarCommands::noteActivity() { lastActivity_ = board_.now(); }

void ToolbarCommands::checkIdle() {
    const QDateTime now = board_.now();
    // A clock set back starts the count again rather than never ending it.
    if (now < lastActivity_) lastActivity_ = now;
    // Nobody signed in, or idleMinutes_ of 0, turns the idle sign-out off; the clock check above
    // still runs.
    if (session_.grade == 0 || idleMinutes_ == 0) return;
    // Example: idleMinutes_ of 5 signs out once 300 seconds have passed since lastActivity_, with
    // no message.
    if (lastActivity_.secsTo(now) >= qint64(idleMinutes_) * 60) signOut(false);
}
