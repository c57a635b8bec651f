/*
 * Shows the board's event log as a list that follows the log step by step instead of being
 * rebuilt. LogList listens for the board's logChanged and queues one sync per burst of changes.
 * sync drops the rows the log trimmed from the top, appends the new lines with their colour and
 * time stored in item roles, and mirrors the log's selected line. LogLinePainter draws each row
 * from those roles at a fixed height, and a row the clerk selects is passed back to the board.
 */
#include "board/ui/LogList.h"

#include <QPainter>
#include <algorithm>

#include "board/BoardModel.h"

void LogLinePainter::paintLine(QPainter& painter, const QRect& rect, const QString& text,
                               const std::optional<LogColor>& colour, const QColor& preparedText,
                               const QColor& preparedBack, bool lastLineSelected,
                               const QString& time) {
    // The outer optional tells whether the line has a colour of its own at all; the inner one
    // tells whether that colour is set, and an unset one means the palette's window text.
    QColor textColour = preparedText;
    if (colour)
        textColour =
            colour->has_value() ? toQColor(**colour) : QPalette().color(QPalette::WindowText);
    // While the newest line is selected, every row, selected or not, is painted on white, so the
    // highlight background is dropped.
    const QColor back = lastLineSelected ? QColor(Qt::white) : preparedBack;
    painter.fillRect(rect, back);
    const QFontMetrics metrics(painter.font());
    // Text and time share this baseline: 2 pixels below the row's top plus the line font's ascent.
    const int baseline = rect.top() + 2 + metrics.ascent();
    int left = rect.left() + 4;
    if (!time.isEmpty()) {
        // The time in a smaller grey face, on the line's baseline.
        const QFont lineFont = painter.font();
        QFont small = lineFont;
        small.setBold(false);
        // Example: a line font 20 pixels high gives an 11-pixel time face, never less than 1
        // pixel.
        small.setPixelSize(std::max(1, metrics.height() * 11 / 20));
        painter.setFont(small);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(QPoint(left, baseline), time);
        left += QFontMetrics(small).horizontalAdvance(time) + 3;
        painter.setFont(lineFont);
    }
    painter.setPen(textColour);
    painter.drawText(QPoint(left, baseline), text);
}

void LogLinePainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& p = option.palette;
    const auto* view = qobject_cast<const QListWidget*>(parent());
    // Compares the current row with the last one; the count check makes an empty list give false.
    const bool lastSelected = view && view->count() > 0 && view->currentRow() == view->count() - 1;
    painter->save();
    painter->setFont(option.font);
    // Items without a colour role paint in the prepared text colour.
    const QVariant colour = index.data(kColourRole);
    paintLine(*painter, option.rect, index.data().toString(),
              colour.isValid() ? colour.value<std::optional<LogColor>>() : std::nullopt,
              selected ? p.color(QPalette::HighlightedText) : p.color(QPalette::WindowText),
              selected ? p.color(QPalette::Highlight) : QColor(Qt::white), lastSelected,
              index.data(kTimeRole).toString());
    painter->restore();
}

QSize LogLinePainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row is 24 pixels high whatever the font, which keeps setUniformItemSizes in LogList
    // true to the painting.
    return QSize(option.rect.width(), kLineHeight);
}

LogList::LogList(BoardModel& board, QWidget* parent) : QListWidget(parent), board_(board) {
    setObjectName(QStringLiteral("eventLog"));
    setFocusPolicy(Qt::NoFocus);
    setItemDelegate(new LogLinePainter(this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // syncing_ keeps the rows that sync itself selects from being sent back to the board as a
        // clerk's choice.
        if (!syncing_) board_.selectLogLine(row);
        viewport()->update();
    });
    connect(&board_, &BoardModel::logChanged, this, [this] {
        // Many logChanged signals in one pass of the event loop cost a single queued sync; a
        // direct sync call clears the flag, and a queued one that arrives later returns early if
        // nothing changed.
        if (syncQueued_) return;
        syncQueued_ = true;
        QMetaObject::invokeMethod(this, &LogList::sync, Qt::QueuedConnection);
    });
}

void LogList::sync() {
    syncQueued_ = false;
    const EventLog& log = board_.eventLog();
    const QStringList& lines = log.lines();
    // Lines are only appended at the bottom and trimmed from the top: each
    // sync takes both as one change of the list, which is never rebuilt.
    const qint64 trimmed = log.trimmed() - trimmed_;
    trimmed_ = log.trimmed();
    if (trimmed == 0 && count() == lines.size() && currentRow() == log.selected()) return;
    syncing_ = true;
    // Capped at count(), so a trim larger than the rows shown removes no more rows than exist.
    if (trimmed > 0 && count() > 0) model()->removeRows(0, int(std::min<qint64>(trimmed, count())));
    // A frame's new lines are usually one or two; each carries its event's colour.
    for (qsizetype i = count(); i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i]);
        item->setData(LogLinePainter::kColourRole, QVariant::fromValue(log.lineColor(i)));
        // A line without a time gets an empty string from value(), and no time is drawn before it.
        item->setData(LogLinePainter::kTimeRole, log.times().value(i));
        addItem(item);
    }
    if (currentRow() != log.selected()) setCurrentRow(log.selected());
    scrollToItem(currentItem());
    syncing_ = false;
    viewport()->update();
}
