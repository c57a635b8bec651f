#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// A stop that is asked for, SIGTERM (systemctl stop, a shutdown) or SIGINT (Ctrl+C in a
// terminal), ends the program the way its own closing does: `stop` runs on the program's
// thread, in a turn of its own, so the step at hand is finished first, and the run is then
// closed as a clean one. Only SIGKILL or a power cut leaves a run that the next start reports.
class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> stop_;
    QSocketNotifier* notifier_ = nullptr;
};
