#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>

struct sqlite3;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

// 요금표: the rate plan as a table the owner edits, the prices of the next 14 days for a room
// and why, and the holidays. Saving checks every rule first and refuses the whole plan, saying
// why, when one cannot be read; nothing is then changed. Works on the desk's database.
class RateWindow : public QDialog {
    Q_OBJECT
public:
    struct Room {
        QString caption;
        qint64 dayUseFee = 0;
        qint64 overnightFee = 0;
    };
    RateWindow(sqlite3* db, QList<Room> rooms, QDate today, QWidget* parent = nullptr);

    // Called after the plan or the holidays were saved, so that the desk prices by them.
    std::function<void()> changed;

    // The table's rows into the plan; false, with the problems shown, when any is refused.
    bool savePlan();
    QStringList problems() const { return problems_; }

private:
    void loadPlan();
    void loadHolidays();
    void showWeek();
    void addHoliday();
    void removeHoliday();
    QStringList roomCaptions() const;

    sqlite3* db_;
    QList<Room> rooms_;
    QDate today_;
    QStringList problems_;
    QTableWidget* plan_ = nullptr;
    QLabel* check_ = nullptr;
    QComboBox* room_ = nullptr;
    QTableWidget* week_ = nullptr;
    QTableWidget* holidays_ = nullptr;
    QDateEdit* holidayDate_ = nullptr;
    QLineEdit* holidayName_ = nullptr;
};
