// What the window brings back from the last run: its bounds (a share of the screen at the
// first start), the widths of its lists' columns and the panes' sort order.
#include "tfrmmain.h"

#include "sortkeys.h"
#include "tfilelistview.h"
#include "tqueuelistmodel.h"
#include "tsplitterbar.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QDateTime>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

namespace {
QList<int> ParseWidths(const QString &text)
{
    QList<int> widths;
    for (const QString &part : text.split(u',', Qt::KeepEmptyParts))
        widths << qBound(0, part.trimmed().toInt(), 4000);
    return widths;
}

QString JoinWidths(const QList<int> &widths)
{
    QStringList parts;
    for (int w : widths)
        parts << QString::number(w);
    return parts.join(u',');
}

// The fixed width of a pane column, widened until its caption and its widest usual text show.
int FittingPaneWidth(const QFontMetrics &metrics, int kind, bool remote)
{
    QString sample;
    switch (kind) {
    case ckSize: sample = QStringLiteral("999,999 KB"); break;
    case ckDate: sample = DateTimeText(QDate(2000, 10, 28), QTime(20, 8), !remote); break;
    case ckFlags: sample = QStringLiteral("-rwxrwxrwx"); break;
    default: break;
    }
    const int text = qMax(metrics.horizontalAdvance(ColumnHeader(kind)), metrics.horizontalAdvance(sample));
    return qMax(ColumnWidth(kind, remote), text + 2 * metrics.averageCharWidth() + 12);
}
}  // namespace

// The first start, and a start whose stored place lies off every screen: a centred window
// over about three quarters of the screen, tall enough for long lists.
QRect TfrmMain::FirstStartBounds() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize size(qMax(kMinWidth, area.width() * 4 / 5), qMax(kMinHeight, area.height() * 9 / 10));
    QRect bounds(QPoint(0, 0), size.boundedTo(area.size()));
    bounds.moveCenter(area.center());
    return bounds;
}

void TfrmMain::ApplyWindowBounds()
{
    const TSettings &s = m_settings;
    const bool stored = m_options.RememberWindow && !(s.X == s.CX && s.Y == s.CY);
    const bool maximised = stored && s.CX < 0 && s.CY < 0;
    QRect bounds = maximised ? QRect(-s.X, -s.Y, -s.CX, -s.CY) : QRect(s.X, s.Y, s.CX, s.CY);
    bool onScreen = false;
    for (const QScreen *screen : QGuiApplication::screens())
        onScreen |= screen->availableGeometry().intersects(bounds);
    if (!stored || !onScreen)
        bounds = FirstStartBounds();
    move(bounds.topLeft());
    resize(bounds.size());
    m_restoreBounds = bounds;
    if (maximised && onScreen)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::RebuildPaneColumns(bool local, int flags)
{
    TCustomFileListView *view = local ? static_cast<TCustomFileListView *>(lvLocal) : lvRemote;
    KeepPaneColumnWidths(local);  // a column switched on or off leaves the others as they are
    const QList<int> stored = ParseWidths(local ? m_settings.LocalColumnWidths : m_settings.RemoteColumnWidths);
    const QFontMetrics metrics(view->font());
    QList<QPair<int, int>> columns;
    int others = 0;
    for (int kind : {ckName, ckSize, ckDate, ckFlags, ckDebug}) {
        if (kind == ckFlags && local)
            continue;
        if (kind == ckName || (flags & ColumnBit(kind))) {
            const int width = stored.value(kind) > 0 ? stored.value(kind) : FittingPaneWidth(metrics, kind, !local);
            columns.append({kind, width});
            others += kind == ckName ? 0 : width;
        }
    }
    view->ClearColumns();
    for (auto [kind, width] : columns) {
        // A name column of no stored width takes what the other columns leave of half the window.
        if (kind == ckName && stored.value(kind) <= 0)
            width = qMax(width, (this->width() - VSplitter1->width()) / 2 - others - 24);
        view->AddColumn(kind, width);
    }
    view->BuildColumns();
}

// The widths of the pane's columns now shown go into the settings, by column kind.
void TfrmMain::KeepPaneColumnWidths(bool local)
{
    TCustomFileListView *view = local ? static_cast<TCustomFileListView *>(lvLocal) : lvRemote;
    QString &text = local ? m_settings.LocalColumnWidths : m_settings.RemoteColumnWidths;
    QList<int> widths = ParseWidths(text);
    const QList<int> kinds = view->ColumnKinds();
    // Only widths the user has seen are worth keeping; hidden columns have none.
    if (!m_layoutShown || view->ViewStyle() != TCustomFileListView::vsReport || kinds.isEmpty())
        return;
    for (int i = 0; i < kinds.size(); ++i) {
        while (widths.size() <= kinds[i])
            widths << 0;
        widths[kinds[i]] = view->columnWidth(i);
    }
    text = JoinWidths(widths);
}

void TfrmMain::ApplyQueueColumnWidths()
{
    const QList<int> stored = ParseWidths(m_settings.QueueColumnWidths);
    for (QTreeView *view : {lvQueue, lvUploaded, lvDownloaded}) {
        const auto layout = view == lvQueue ? TQueueListModel::QueueLayout : TQueueListModel::DoneLayout;
        const QList<int> fitting = TQueueListModel::FittingWidths(layout, QFontMetrics(view->font()));
        for (int c = 0; c < fitting.size(); ++c) {
            const int width = view == lvQueue ? stored.value(c) : 0;
            view->setColumnWidth(c, width > 0 ? width : fitting[c]);
        }
    }
}

void TfrmMain::SaveQueueColumnWidths()
{
    QList<int> widths;
    for (int c = 0; c < lvQueue->model()->columnCount(); ++c)
        widths << lvQueue->columnWidth(c);
    m_settings.QueueColumnWidths = JoinWidths(widths);
}

void TfrmMain::ApplySortOrders()
{
    for (const auto &[view, stored] : {std::pair<TCustomFileListView *, qint32>{lvLocal, m_settings.LocalSort},
                                       std::pair<TCustomFileListView *, qint32>{lvRemote, m_settings.RemoteSort}}) {
        view->SetSortColumn(qBound(int(ckName), stored & 0xFF, int(ckDebug)));
        view->SetDescending(stored & 0x100);
    }
}

void TfrmMain::SaveListLayouts()
{
    m_settings.LocalSort = lvLocal->SortColumn() | (lvLocal->Descending() ? 0x100 : 0);
    m_settings.RemoteSort = lvRemote->SortColumn() | (lvRemote->Descending() ? 0x100 : 0);
    KeepPaneColumnWidths(true);
    KeepPaneColumnWidths(false);
    SaveQueueColumnWidths();
}
