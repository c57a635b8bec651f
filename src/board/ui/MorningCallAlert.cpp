/*
 * Keeps a top-most tool window listing board_.dueCalls, one row per call with a 확인 button, rebuilt
 * from nothing on each dueCallsChanged. 확인 passes the call's slot to
 * BoardModel::confirmMorningCall, and the window follows the model only through that signal.
 * rebuild shows and raises the window while calls wait and hides it once none do. A one-second
 * timer, running only while calls wait, reruns checkSound so the no-sound line follows the sound
 * device coming or going.
 */
#include "board/ui/MorningCallAlert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "board/BoardModel.h"
#include "platform/SoundPlayer.h"

MorningCallAlert::MorningCallAlert(BoardModel& board, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint),
      board_(board) {
    setObjectName(QStringLiteral("morningCallAlert"));
    setWindowTitle(QStringLiteral("모닝콜"));
    setWindowModality(Qt::NonModal);
    // Together with the non-modal tool flags, the window appears on top without taking the
    // keyboard from the board.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont f(QStringLiteral("굴림"));
    f.setPixelSize(18);
    f.setBold(true);
    setFont(f);
    auto* page = new QVBoxLayout(this);
    rows_ = new QVBoxLayout;
    page->addLayout(rows_);
    sound_ = new QLabel(this);
    sound_->setObjectName(QStringLiteral("noSoundLine"));
    sound_->setStyleSheet(QStringLiteral("color: #c00000;"));
    QFont small = f;
    small.setPixelSize(13);
    sound_->setFont(small);
    sound_->setWordWrap(true);
    sound_->hide();
    page->addWidget(sound_);
    connect(&board_, &BoardModel::dueCallsChanged, this, &MorningCallAlert::rebuild);
    soundCheck_.setInterval(1000);
    connect(&soundCheck_, &QTimer::timeout, this, &MorningCallAlert::checkSound);
    rebuild();
}

void MorningCallAlert::rebuild() {
    // Each row layout is emptied first: its widgets are hidden at once and deleted later, then the
    // layout items themselves are deleted.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            // Later: the 확인 pressed may be the one emitting now.
            while (QLayoutItem* part = row->takeAt(0)) {
                if (QWidget* w = part->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete part;
            }
        }
        delete item;
    }
    // The old labels are on their way to deletion, so their pointers go before new ones are added.
    texts_.clear();
    for (const DueCall& c : board_.dueCalls) {
        auto* row = new QHBoxLayout;
        auto* text = new QLabel(
            QStringLiteral("%1호  모닝콜 %2").arg(c.room, c.call.mid(11)), this);
        text->setObjectName(QStringLiteral("dueCall%1").arg(c.slot));
        texts_.append(text);
        auto* ok = new QPushButton(QStringLiteral("확인"), this);
        ok->setObjectName(QStringLiteral("confirmCall%1").arg(c.slot));
        ok->setFocusPolicy(Qt::NoFocus);
        // The slot is captured by value, so the button confirms its own call after later rebuilds.
        connect(ok, &QPushButton::clicked, this, [this, n = c.slot] { confirm(n); });
        row->addWidget(text, 1);
        row->addWidget(ok);
        rows_->addLayout(row);
    }
    // Run before the empty test so the warning line is cleared and hidden when the last call goes.
    checkSound();
    if (board_.dueCalls.isEmpty()) {
        soundCheck_.stop();
        hide();
        return;
    }
    soundCheck_.start();
    // Sizes the window to the current number of rows.
    adjustSize();
    // Placed only when it first shows, so a window the clerk moved stays put over later rebuilds;
    // it is raised every time.
    if (!isVisible()) {
        // Top right of the board, clear of the toolbar.
        if (QWidget* p = parentWidget())
            move(p->mapToGlobal(QPoint(p->width() - width() - 40, 60)));
        show();
    }
    raise();
}

void MorningCallAlert::checkSound() {
    // Silent only while calls wait and no sound device is found.
    const bool silent = !board_.dueCalls.isEmpty() && !board_.context().sound.hasDevice();
    sound_->setText(silent ? QStringLiteral("소리 장치가 없어 모닝콜 소리가 나지 않습니다. "
                                            "직접 전화해 주십시오")
                           : QString());
    sound_->setVisible(silent);
}

// The row goes only if the model then emits dueCallsChanged, which reruns rebuild.
void MorningCallAlert::confirm(int n) { board_.confirmMorningCall(n); }

// In the order of board_.dueCalls at the last rebuild.
QStringList MorningCallAlert::lines() const {
    QStringList out;
    for (const QLabel* l : texts_) out << l->text();
    return out;
}

QString MorningCallAlert::soundLine() const { return sound_->text(); }
