#pragma once

#include <QSpinBox>
#include <functional>
#include <optional>

#include "admin/EditingDialog.h"
#include "admin/MorningCallList.h"

class BoardModel;
class QCalendarWidget;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimeEdit;

// The morning-call and memo list: a grid of the rooms with their calls and
// memos. A call is set in one place at the top (the room's number, the
// time, Enter: the next such time from now on); Enter or a click on a call
// opens the alarm window for another day, on a memo the memo box. 저장
// stores every edit; 닫기 asks first when an edit is not stored. The line
// above the grid tells which call rings next.
class MorningCallWindow : public EditingDialog {
    Q_OBJECT
public:
    // Each returns the new text, or nothing when the clerk left it as it was.
    using Ask = std::function<std::optional<QString>(const QString& current)>;

    MorningCallWindow(BoardModel& board, QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    // For tests: what the alarm window and the memo box would answer.
    void setPickers(Ask alarm, Ask memo);
    // Edits the cell of `row` (0 = the first room) and `column` (1 call, 2 memo).
    void editCell(int row, int column);
    // The call typed at the top: the room box and the time box.
    void setTypedCall();
    QString nextCallText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool hasUnsavedChanges() const override { return list_.hasEdits(); }
    bool saveChanges() override;

private:
    void fill();

    BoardModel& board_;
    MorningCallList list_;
    QLineEdit* roomBox_ = nullptr;
    QTimeEdit* timeBox_ = nullptr;
    QLabel* nextCall_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* grid_ = nullptr;
    Ask pickAlarm_;
    Ask askMemo_;
};

// An hour or minute box that shows two digits ("07") and takes typed
// numbers as well as its arrows.
class TwoDigitBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

// Picks the date and time of one morning call.
class AlarmWindow : public EditingDialog {
    Q_OBJECT
public:
    AlarmWindow(BoardModel& board, const QString& call, QWidget* parent = nullptr);

    // After exec: the new call, empty for 모닝콜 해제, nothing for 닫기.
    const std::optional<QString>& result() const { return result_; }
    AlarmTime chosen() const;

protected:
    bool hasUnsavedChanges() const override;
    bool saveChanges() override;

private:
    BoardModel& board_;
    QCalendarWidget* calendar_ = nullptr;
    QSpinBox* hour_ = nullptr;
    QSpinBox* minute_ = nullptr;
    AlarmTime opened_;
    std::optional<QString> result_;
};

// The memo of one room, typed on one line.
class MemoWindow : public EditingDialog {
    Q_OBJECT
public:
    MemoWindow(BoardModel& board, const QString& memo, QWidget* parent = nullptr);

    // After exec: the new memo, nothing for 닫기.
    const std::optional<QString>& result() const { return result_; }

protected:
    bool hasUnsavedChanges() const override;
    bool saveChanges() override;

private:
    QString opened_;
    QLineEdit* box_ = nullptr;
    std::optional<QString> result_;
};
