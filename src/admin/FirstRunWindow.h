#pragma once

#include <QWidget>
#include <functional>

class EnvironmentSetup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The first start on an empty data directory: instead of a blank board, the
// supplier is greeted with the three things the desk needs (the business
// name, the controller's port picked from the ports this PC has, how many
// panels the board carries) and one button that stores them behind the
// supplier's password. It holds nothing up (not modal) and closes for good
// once stored; 나중에 leaves it for 환경정보.
class FirstRunWindow : public QWidget {
    Q_OBJECT
public:
    // `signInSupplier` shows the password window for grade 3 and says
    // whether the supplier is signed in afterwards.
    FirstRunWindow(EnvironmentSetup& setup, std::function<bool()> signInSupplier,
                   QWidget* parent = nullptr, const QString& devRoot = QStringLiteral("/dev"));

    // Whether the board is as a first start leaves it: no panel and no name.
    static bool wanted(EnvironmentSetup& setup);
    // 저장: true once everything was stored.
    bool store();

private:
    EnvironmentSetup& setup_;
    std::function<bool()> signInSupplier_;
    QLineEdit* name_ = nullptr;
    QComboBox* port_ = nullptr;
    QSpinBox* rooms_ = nullptr;
};
