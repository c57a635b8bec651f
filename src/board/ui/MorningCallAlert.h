#pragma once

#include <QTimer>
#include <QWidget>

class BoardModel;
class QLabel;
class QVBoxLayout;

// The box of the morning calls that have sounded: on top of the board but not
// holding it up (not modal), one line per call naming the room and the time,
// each with 확인 for the clerk to say the call was made. It shows by itself
// while a call waits and goes once none does; a call that cannot sound (no
// sound device) is said here too.
class MorningCallAlert : public QWidget {
    Q_OBJECT
public:
    explicit MorningCallAlert(BoardModel& board, QWidget* parent = nullptr);

    // The lines as shown, for tests.
    QStringList lines() const;
    QString soundLine() const;
    // 확인 of the call of slot `n`.
    void confirm(int n);

private:
    void rebuild();
    void checkSound();

    BoardModel& board_;
    QVBoxLayout* rows_ = nullptr;
    QLabel* sound_ = nullptr;
    QList<QLabel*> texts_;
    QTimer soundCheck_;
};
