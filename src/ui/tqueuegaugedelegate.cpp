/*
 * Paints the queue rows. Columns other than the gauge column go to the standard delegate. The
 * gauge column is filled by hand with a bar and centred text. When switched on, grid lines are
 * drawn over every cell afterwards. With gaugeColumn -1 no column matches, so every cell is
 * painted the standard way.
 */
#include "tqueuegaugedelegate.h"

#include <QtGui/QPainter>
#include <QtCore/QVariant>

TQueueGaugeDelegate::TQueueGaugeDelegate(int gaugeColumn, int progressRole, QObject *parent)
    : QStyledItemDelegate(parent), m_gaugeColumn(gaugeColumn), m_progressRole(progressRole)
{
}

void TQueueGaugeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (index.column() != m_gaugeColumn) {
        QStyledItemDelegate::paint(painter, option, index);
    } else if (option.rect.width() >= 2) {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        const QColor back = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        const QColor bar = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const QRect cell = option.rect.adjusted(1, 1, -1, -1);
        painter->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->fillRect(cell, back);
        const int percent = qBound(0, index.data(m_progressRole).toInt(), 100);
        // The percentage is clamped to 0..100 first; a 100-pixel cell at 37 percent gets a
        // 37-pixel bar.
        const int width = cell.width() * percent / 100;
        const QRect done(cell.left(), cell.top(), width, cell.height());
        if (width > 0)
            painter->fillRect(done, bar);
        // The percentage in the middle, in the colour that stands out from what lies beneath.
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            painter->save();
            painter->setFont(option.font);
            // The text is drawn twice under two clips: over the bar in the background colour, and
            // to the bar's right in the bar colour.
            painter->setClipRect(done);
            painter->setPen(back);
            painter->drawText(cell, Qt::AlignCenter, text);
            painter->setClipRect(cell.adjusted(width, 0, 0, 0));
            painter->setPen(bar);
            painter->drawText(cell, Qt::AlignCenter, text);
            painter->restore();
        }
    }
    // Draws the bottom and right edges of each cell, so neighbouring cells together form a grid.
    if (m_gridLines) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
}
