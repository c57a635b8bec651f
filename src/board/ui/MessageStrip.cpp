/*
 * Shows a one-line strip with the board's latest notice on the left and its storage warning on the
 * right, both read from BoardModel on demand. Each noticeChanged runs sync, which takes any new
 * notice into a short newest-first list for the tooltip, lays the strip out again through fit and
 * emits wantedChanged when wanted() flips. fit also reruns on resize and on a new text size. A
 * left click on the notice marks every notice so far as seen, which hides it until noticeCount
 * grows again.
 */
#include "board/ui/MessageStrip.h"

#include <QLabel>
#include <QMouseEvent>

#include "board/BoardModel.h"

namespace {
// The tooltip lists the newest messages whole; the rest are in tavolen.log.
constexpr int kTooltipMessages = 10;

// Builds a hidden label on the strip's pale yellow in the given ink; fit alone decides its place
// and whether it shows.
QLabel* line(QWidget* parent, const QString& name, Qt::Alignment alignment, const QColor& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225));
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
    label->hide();
    return label;
}
}  // namespace

MessageStrip::MessageStrip(BoardModel& board, QWidget* parent) : QWidget(parent), board_(board) {
    setObjectName(QStringLiteral("messageStrip"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(p);
    notice_ = line(this, QStringLiteral("noticeLine"), Qt::AlignLeft, QColor(0, 0, 0));
    notice_->setCursor(Qt::PointingHandCursor);
    warning_ = line(this, QStringLiteral("storageWarning"), Qt::AlignRight, QColor(190, 0, 0));
    connect(&board_, &BoardModel::noticeChanged, this, &MessageStrip::sync);
    sync();
}

bool MessageStrip::showsNotice() const {
    // seen_ is the noticeCount at the last click on the notice, so with seen_ 3 and a count of 5
    // the notice shows with 2 unseen.
    return !board_.notice().isEmpty() && board_.noticeCount() > seen_;
}

bool MessageStrip::showsWarning() const { return !board_.storageWarning().isEmpty(); }

void MessageStrip::setTextPixels(int px) {
    QFont f = font();
    // Clamped to 1 because a pixel size must be positive; fit runs even when the font is
    // unchanged.
    f.setPixelSize(std::max(1, px));
    if (f != font()) setFont(f);
    fit();
}

void MessageStrip::sync() {
    // counted_ is the last noticeCount taken in; one sync adds one entry, the current notice,
    // however far the count rose.
    if (board_.noticeCount() > counted_) {
        counted_ = board_.noticeCount();
        recent_.prepend(board_.notice());
        if (recent_.size() > kTooltipMessages) recent_.removeLast();
    }
    fit();
    // Compared with the cached wanted_ so that wantedChanged fires only on a change.
    if (wanted() != wanted_) {
        wanted_ = wanted();
        emit wantedChanged();
    }
}

void MessageStrip::fit() {
    const bool notice = showsNotice();
    const bool warning = showsWarning();
    // Both at once: the warning takes the right two fifths.
    const int warningWidth = !warning ? 0 : notice ? width() * 2 / 5 : width();
    const int gap = notice && warning ? 8 : 0;
    notice_->setGeometry(0, 0, width() - warningWidth - gap, height());
    warning_->setGeometry(width() - warningWidth, 0, warningWidth, height());
    notice_->setVisible(notice);
    warning_->setVisible(warning);
    // Measured only while there is something to show: the strip's face is loaded by its
    // first message, not at every start-up.
    if (!notice && !warning) return;
    // Two average characters are kept free in each label so the text does not touch its edge.
    const int margin = 2 * fontMetrics().averageCharWidth();

    if (notice) {
        const int unseen = board_.noticeCount() - seen_;
        // Three unseen notices add a count of 3; a single one adds nothing.
        const QString count = unseen > 1 ? QStringLiteral("  (%1건)").arg(unseen) : QString();
        const QFontMetrics metrics(notice_->font());
        // The count's width is taken off first so only the message is elided, never the count;
        // room is clamped at 0.
        const int room = notice_->width() - margin - metrics.horizontalAdvance(count);
        notice_->setText(metrics.elidedText(board_.notice(), Qt::ElideRight, std::max(0, room)) +
                         count);
        notice_->setToolTip(recent_.join(QLatin1Char('\n')));
    }
    if (warning) {
        const QFontMetrics metrics(warning_->font());
        warning_->setText(metrics.elidedText(board_.storageWarning(), Qt::ElideRight,
                                             std::max(0, warning_->width() - margin)));
        warning_->setToolTip(board_.storageWarning());
    }
}

void MessageStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void MessageStrip::mouseReleaseEvent(QMouseEvent* event) {
    // Any other button, or a release outside a visible notice, goes on to QWidget.
    if (event->button() != Qt::LeftButton || !notice_->isVisible() ||
        !notice_->geometry().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    // Marks every current notice seen and drops the tooltip history; sync then hides the notice
    // and can emit wantedChanged.
    seen_ = board_.noticeCount();
    recent_.clear();
    sync();
}
