// Drag and drop: rows dragged from one pane to the other or onto the queue list, and files
// dragged in from other programs. The remote pane and the queue list take local files; the
// local pane takes only remote rows of this window; nothing is taken while disconnected.
#include "tfrmmain.h"

#include "tdroptarget.h"
#include "tfilelistview.h"
#include "tftpmainthread.h"
#include "transferitems.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

namespace {

// Rows of a pane with the window they were dragged from, so that rows of another window or
// program are never taken for this window's own.
const QString kRowsType = QStringLiteral("application/x-tarnel-rows");
enum TPane : quint8 { pnLocal = 1, pnRemote = 2 };
enum TDropPlace { dpLocal, dpRemote, dpQueue };

struct TDrop {
    QStringList Uploads;           // local paths
    QList<QByteArray> Downloads;   // texts of DownloadItemText
    bool Empty() const { return Uploads.isEmpty() && Downloads.isEmpty(); }
};

QByteArray WindowId(const QObject *window)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(quintptr(window), 16);
}

QByteArray PackRows(const QByteArray &window, quint8 pane, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << window << pane << lines;
    return bytes;
}

// Local paths from another program: its files, else the lines of its text that name an
// existing file or folder (a dropped line may carry "|size|date").
QStringList ForeignLocalPaths(const QMimeData &data)
{
    QStringList paths;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls())
            if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
                paths << QDir::cleanPath(url.toLocalFile());
        return paths;
    }
    if (!data.hasText())
        return paths;
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    for (const QString &line : data.text().split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString path = UploadItemPath(line);
        if (QDir::isAbsolutePath(path) && QFileInfo::exists(path))
            paths << QDir::cleanPath(path);
    }
    return paths;
}

// What dropping `data` on `place` transfers: remote rows go down, local rows and files up,
// never back onto the pane they came from.
TDrop DropFor(int place, const QMimeData &data, const QByteArray &window)
{
    TDrop drop;
    if (data.hasFormat(kRowsType)) {
        QDataStream in(data.data(kRowsType));
        QByteArray from;
        quint8 pane = 0;
        QList<QByteArray> lines;
        in >> from >> pane >> lines;
        if (in.status() != QDataStream::Ok || from != window)
            return drop;
        if (pane == pnRemote && place != dpRemote)
            drop.Downloads = lines;
        else if (pane == pnLocal && place != dpLocal)
            for (const QByteArray &line : lines)
                drop.Uploads << QFile::decodeName(line);
        return drop;
    }
    if (place != dpLocal)
        drop.Uploads = ForeignLocalPaths(data);
    return drop;
}

}  // namespace

void TfrmMain::HookDragAndDrop()
{
    lvLocal->OnStartDrag = [this] { return RowDragData(true); };
    lvRemote->OnStartDrag = [this] { return RowDragData(false); };
    // Pressing on one of several selected rows keeps them selected for the drag.
    lvLocal->setDragEnabled(true);
    lvRemote->setDragEnabled(true);
    const std::pair<QAbstractItemView *, int> places[] = {{lvLocal, dpLocal},   {lvLocal->IconView(), dpLocal},
                                                          {lvRemote, dpRemote}, {lvRemote->IconView(), dpRemote},
                                                          {lvQueue, dpQueue}};
    for (const auto &[view, place] : places) {
        auto *target = new TDropTarget(view);
        target->Accepts = [this, place = place](const QMimeData &data) {
            return m_session->LoggedIn() && !DropFor(place, data, WindowId(this)).Empty();
        };
        target->OnDrop = [this, place = place](const QMimeData &data) { RowsDropped(place, data); };
    }
}

// The selected rows of a pane as drag data: this window's own rows, and for other programs
// one line per row, each after a line break.
QMimeData *TfrmMain::RowDragData(bool local) const
{
    QList<QByteArray> lines;
    QString text;
    if (local) {
        for (const QString &path : SelectedUploadPaths()) {
            lines << QFile::encodeName(path);
            text += QStringLiteral("\r\n") + path;
        }
    } else {
        lines = SelectedDownloadTexts();
        for (const QByteArray &line : lines)
            text += QStringLiteral("\r\n") + QString::fromUtf8(line);
    }
    if (lines.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kRowsType, PackRows(WindowId(this), local ? pnLocal : pnRemote, lines));
    data->setText(text);
    return data;
}

// A drop on a pane starts the transfers at once; one on the queue list only queues them.
void TfrmMain::RowsDropped(int place, const QMimeData &data)
{
    if (!m_session->LoggedIn())
        return;
    const TDrop drop = DropFor(place, data, WindowId(this));
    if (!drop.Downloads.isEmpty())
        m_transfers->PrepareDownload(drop.Downloads, place == dpLocal ? tfStartDownloads : 0, TransferOrigin());
    else
        UploadPaths(drop.Uploads, place == dpRemote ? tfStartUploads : 0);
}
