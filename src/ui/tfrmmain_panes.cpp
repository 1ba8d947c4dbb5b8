// Every place where the main window talks to its two file panes.
#include "tfrmmain.h"

#include "helpers.h"
#include "remotebrowser.h"
#include "remotepath.h"
#include "tfilelistview.h"
#include "tfrmsetattrib.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QDir>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QFileInfo>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

namespace {
// Fills the panel with the view alone, without margins or in-place editing, and routes header
// clicks to the view's ColumnClick.
void PlaceInPanel(QWidget *panel, TCustomFileListView *view, const char *name)
{
    view->setObjectName(QLatin1String(name));
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The header and two rows whatever the window's size (the header has no sections yet).
    view->setMinimumHeight(4 * view->fontMetrics().height() + 16);
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    QObject::connect(view->header(), &QHeaderView::sectionClicked, view, &TCustomFileListView::ColumnClick);
}

// Option style codes (0 details, 1 list, 2 large icons, 3 small icons) to the list view's
// style numbers (0 large icons, 1 small icons, 2 list, 3 details) and back.
int ListStyleFromOption(int option)
{
    // Indexed by option code: details 0 gives 3, list 1 gives 2, large icons 2 gives 0, small
    // icons 3 gives 1; any other code falls back to details.
    static const int map[4] = {3, 2, 0, 1};
    return option >= 0 && option < 4 ? map[option] : 3;
}

int OptionFromListStyle(int style)
{
    // The inverse table, so OptionFromListStyle(ListStyleFromOption(n)) is n for 0 to 3; a style
    // out of range gives option 0, details.
    static const int map[4] = {2, 3, 1, 0};
    return style >= 0 && style < 4 ? map[style] : 0;
}

}  // namespace

void TfrmMain::BuildLocalList(QWidget *panel)
{
    lvLocal = new TFileListView(panel);
    PlaceInPanel(panel, lvLocal, "lvLocal");
    // The local list takes the header label's text as its accessible name.
    lvLocal->setAccessibleName(pLocalHeader->text());
    connect(lvLocal, &TCustomFileListView::OnFileActivated, this, &TfrmMain::FileActivated);
}

void TfrmMain::BuildRemoteList(QWidget *panel)
{
    lvRemote = new TVirtualFileListView(panel);
    PlaceInPanel(panel, lvRemote, "lvRemote");
    lvRemote->setAccessibleName(QStringLiteral("远程"));  // the header names the site once connected
    // Lines of a listing that no layout reads are logged by the session once per listing, not
    // here: every rescan of the view (sorting, the cache) would name them again.
    connect(lvRemote, &TCustomFileListView::OnDirListed, this, [this](TCustomFileListView *) {
        // A history with the newest folder first: an earlier entry with the same raw path bytes is
        // removed before the new one goes to row 0, so each folder appears once. The blocker keeps
        // these edits from emitting index-change signals.
        const QString path = lvRemote->GetPath();
        pRemoteStatus->setText(path);
        const QSignalBlocker guard(cbRemotePath);
        const int old = cbRemotePath->findData(lvRemote->RemotePath());
        if (old >= 0)
            cbRemotePath->removeItem(old);
        cbRemotePath->insertItem(0, path, lvRemote->RemotePath());
        cbRemotePath->setCurrentIndex(0);
    });
    connect(lvRemote, &TCustomFileListView::OnFileActivated, this, &TfrmMain::FileActivated);
    // The actions depend on both the selection and the listing, so a selection change and a model
    // reset each refresh them.
    connect(lvRemote->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmMain::UpdateActions);
    connect(lvRemote->FileModel(), &QAbstractItemModel::modelReset, this, &TfrmMain::UpdateActions);
    connect(lvRemote, &TVirtualFileListView::OnRemotePathChange, this,
            [this](TCustomFileListView *, const QByteArray &path) { OpenRemoteFolder(path); });
    connect(cbRemotePath, &QComboBox::activated, this, [this](int index) {
        // Row 0 is always the folder already shown, so choosing it opens nothing.
        if (index <= 0)
            return;
        const QVariant bytes = cbRemotePath->itemData(index);
        // An entry without byte data falls back to its text, encoded with the session's name
        // codec.
        OpenRemoteFolder(bytes.isValid() ? bytes.toByteArray() : m_session->Names().Encode(cbRemotePath->itemText(index)));
    });
}

// The path boxes above the lists show the folder shown and take a typed one with Enter.
void TfrmMain::HookPathBoxes()
{
    // Pairs each box with its accessible name and the member that opens what is typed into it.
    const struct {
        QComboBox *box;
        const char *name;
        void (TfrmMain::*open)(const QString &);
    } boxes[] = {{cbDrive, "本地路径", &TfrmMain::OpenTypedLocalPath},
                 {cbRemotePath, "远程路径", &TfrmMain::OpenTypedRemotePath}};
    for (const auto &b : boxes) {
        b.box->setEditable(true);
        // NoInsert keeps Enter from adding the typed text as a history entry.
        b.box->setInsertPolicy(QComboBox::NoInsert);
        // Typed text opens exactly what was typed: no completion from the history, and Enter
        // never picks a history entry that merely resembles it.
        b.box->setCompleter(nullptr);
        b.box->setDuplicatesEnabled(true);
        b.box->setAccessibleName(QString::fromUtf8(b.name));
        QComboBox *box = b.box;
        // The trimmed text goes to OpenTypedLocalPath or OpenTypedRemotePath through the member
        // pointer.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this,
                [this, box, open = b.open] { (this->*open)(box->lineEdit()->text().trimmed()); });
    }
}

void TfrmMain::OpenTypedLocalPath(const QString &typed)
{
    // A leading "~" stands for the home folder, and a relative path is taken from the shown
    // folder: with "/home/u/" shown, "docs" becomes "/home/u/docs"; an absolute path stays as
    // typed. A path that is not a folder is logged and the box goes back to the shown folder.
    QString path = typed;
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    path = QDir(LocalFolder()).absoluteFilePath(path);
    if (!QFileInfo(path).isDir()) {
        Log(lkError, QStringLiteral("文件夹“%1”不存在。").arg(typed), false, false);
        cbDrive->setEditText(LocalFolder());
        return;
    }
    ShowLocalFolder(path);
}

void TfrmMain::OpenTypedRemotePath(const QString &typed)
{
    // Without a login, or with empty text, the box only returns to the shown path. A typed path
    // starting with a slash is absolute; any other is appended to the shown remote path's bytes.
    if (!m_session->LoggedIn() || typed.isEmpty()) {
        cbRemotePath->setEditText(lvRemote->GetPath());
        return;
    }
    const QByteArray path = m_session->Names().Encode(typed);
    OpenRemoteFolder(path.startsWith('/') ? path : lvRemote->RemotePath() + path);
}

// The last folder or the chosen one; a folder that is gone, or none, gives the home folder.
QString TfrmMain::StartFolder() const
{
    QString folder = m_options.RememberFolder ? m_options.LocalFolder : m_options.DefaultFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return IncludeTrailingChar(folder, u'/');
}

void TfrmMain::ShowLocalFolder(const QString &folder)
{
    // cleanPath removes "." and ".." steps, doubled slashes and the trailing slash, and one slash
    // is added back: "/a/b/../c" becomes "/a/c/", the form the tree callback compares against.
    lvLocal->SetPath(IncludeTrailingChar(QDir::cleanPath(folder), u'/'));
}

QString TfrmMain::LocalFolder() const
{
    return lvLocal->GetPath();
}

void TfrmMain::RescanLocal()
{
    lvLocal->Rescan();
}

// A folder chosen in the remote pane, its tree or its path history. The session selects the
// folder it has just listed in its tree, which reports it here again: the browser lists no
// folder it shows.
void TfrmMain::OpenRemoteFolder(const QByteArray &path)
{
    // Only a listing served from the cache is logged, with its path decoded and ending in a slash.
    if (m_browser->Open(path) == TRemoteBrowser::TOpened::FromCache)
        Log(lkInfo, QStringLiteral("使用 %1 的已缓存的目录列表").arg(m_session->Names().Decode(WithSlash(path))), false,
            false);
}

void TfrmMain::ShowRemoteListing(const QByteArray &path, const std::shared_ptr<const TListing> &listing)
{
    // The codec is set before the listing so that its names are decoded with the current session's
    // codec.
    lvRemote->SetNameCodec(m_session->Names());
    lvRemote->ShowListing(path, listing);
}

void TfrmMain::ClearRemoteList()
{
    // Forgets the browser's folders as well as the rows, and drops any stale mark.
    m_browser->Clear();
    lvRemote->Clear();
    pRemoteStatus->clear();
    ClearRemoteStale();
}

void TfrmMain::MarkRemoteStale()
{
    // Only while logged in, and only once: a second call would save the warning as the text to
    // restore.
    if (!m_session->LoggedIn() || m_remoteStale)
        return;
    m_remoteStale = true;
    m_remoteHeaderText = pRemoteHeader->text();
    pRemoteHeader->setText(QStringLiteral("请刷新列表!"));
    pRemoteHeader->setAutoFillBackground(true);
    // The header is painted in the highlight colours; ClearRemoteStale returns it to the default
    // palette and the saved text.
    QPalette highlighted = pRemoteHeader->palette();
    highlighted.setColor(QPalette::Window, highlighted.color(QPalette::Highlight));
    highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::HighlightedText));
    pRemoteHeader->setPalette(highlighted);
}

void TfrmMain::ClearRemoteStale()
{
    if (!m_remoteStale)
        return;
    m_remoteStale = false;
    pRemoteHeader->setText(m_remoteHeaderText);
    pRemoteHeader->setAutoFillBackground(false);
    pRemoteHeader->setPalette(QPalette());
}

void TfrmMain::RefreshRemote()
{
    // A reload clears both the stale mark and the pending-refresh flag.
    m_browser->Reload();
    ClearRemoteStale();
    m_refreshPending = false;
}

QList<TScanItem> TfrmMain::SelectedRemoteItems() const
{
    // Items are copied in row order; empty names, ".", ".." and names containing a slash are
    // dropped, so every kept name is a single path component.
    QList<TScanItem> items;
    QModelIndexList rows = lvRemote->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex &row : rows) {
        TScanItem item = lvRemote->GetItem(row.row());
        const QByteArray name = item.RemoteName();
        if (!name.isEmpty() && name != "." && name != ".." && !name.contains('/'))
            items << item;
    }
    return items;
}

// The permission window for the selected rows, preset from the first of them; every row gets
// the same mode, each by its absolute path.
void TfrmMain::acRemoteSetAttribExecute()
{
    const QList<TScanItem> items = SelectedRemoteItems();
    if (items.isEmpty() || !m_session->LoggedIn())
        return;
    TfrmSetAttrib window(this);
    // Preset from the first item's attributes only; the mode chosen then goes out for all of the
    // items in one call.
    window.SetModeText(ModeFromAttributes(items.first().Attributes));
    if (window.exec() != QDialog::Accepted)
        return;
    QList<QByteArray> paths;
    for (const TScanItem &item : items)
        paths << RemotePathOf(item.RemoteName());
    // Set before the request; RefreshRemote clears it.
    m_refreshPending = true;
    m_session->SetAttributes(paths, window.ModeText().toUtf8(), true);
}

void TfrmMain::RemoteTreeSelected(const QByteArray &path)
{
    OpenRemoteFolder(path);
}

void TfrmMain::SetLocalViewStyle(int listViewMode)
{
    // The style is clamped to 0 to 3, and the menu item checked is the one for the style the view
    // then reports, indexed by option code.
    lvLocal->SetViewStyle(qBound(0, listViewMode, 3));
    m_localStyleItems[OptionFromListStyle(lvLocal->ViewStyle())]->setChecked(true);
}

void TfrmMain::SetRemoteViewStyle(int listViewMode)
{
    lvRemote->SetViewStyle(qBound(0, listViewMode, 3));
    m_remoteStyleItems[OptionFromListStyle(lvRemote->ViewStyle())]->setChecked(true);
}

int TfrmMain::LocalViewStyle() const
{
    return lvLocal->ViewStyle();
}

int TfrmMain::RemoteViewStyle() const
{
    return lvRemote->ViewStyle();
}

void TfrmMain::ApplyListViewSettings(bool firstStart)
{
    TOptions &o = m_options;
    // On the first start with remembering off, the remembered fields take the configured defaults,
    // so later menu choices, which write those fields, start from the defaults.
    if (firstStart) {
        if (!o.RememberLocalListView) {
            o.LocalLastListStyle = o.LocalListViewStyle;
            o.LocalLastVisibleColumn = o.LocalVisibleColumn;
        }
        if (!o.RememberRemoteListView) {
            o.RemoteLastListStyle = o.RemoteListViewStyle;
            o.RemoteLastVisibleColumn = o.RemoteVisibleColumn;
        }
    }
    const int localStyle = o.RememberLocalListView ? o.LocalLastListStyle : o.LocalListViewStyle;
    const int localColumns = o.RememberLocalListView ? o.LocalLastVisibleColumn : o.LocalVisibleColumn;
    const int remoteStyle = o.RememberRemoteListView ? o.RemoteLastListStyle : o.RemoteListViewStyle;
    const int remoteColumns = o.RememberRemoteListView ? o.RemoteLastVisibleColumn : o.RemoteVisibleColumn;
    SetLocalViewStyle(ListStyleFromOption(localStyle));
    SetRemoteViewStyle(ListStyleFromOption(remoteStyle));
    // Bits 2, 4 and 8 drive the first, second and third menu items: with localColumns 7 both local
    // items are checked.
    for (int i = 0; i < 2; ++i)
        m_localColumnItems[i]->setChecked(localColumns & (2 << i));
    for (int i = 0; i < 3; ++i)
        m_remoteColumnItems[i]->setChecked(remoteColumns & (2 << i));
    RebuildPaneColumns(true, localColumns);
    RebuildPaneColumns(false, remoteColumns);
}

void TfrmMain::SaveListViewSettings()
{
    TOptions &o = m_options;
    if (o.RememberLocalListView) {
        o.LocalLastListStyle = OptionFromListStyle(lvLocal->ViewStyle());
        // Bit 1 is always set and each checked item adds its bit: both local items checked gives 1
        // + 2 + 4 = 7.
        o.LocalLastVisibleColumn = 1 + (m_localColumnItems[0]->isChecked() ? 2 : 0) +
                                   (m_localColumnItems[1]->isChecked() ? 4 : 0);
    }
    if (o.RememberRemoteListView) {
        o.RemoteLastListStyle = OptionFromListStyle(lvRemote->ViewStyle());
        o.RemoteLastVisibleColumn = 1 + (m_remoteColumnItems[0]->isChecked() ? 2 : 0) +
                                    (m_remoteColumnItems[1]->isChecked() ? 4 : 0) +
                                    (m_remoteColumnItems[2]->isChecked() ? 8 : 0);
    }
}

void TfrmMain::ViewStyleChosen(bool local, int optionStyle)
{
    if (local) {
        // The remembered style is written whether or not remembering is on; ApplyListViewSettings
        // reads it only when it is.
        m_options.LocalLastListStyle = optionStyle;
        SetLocalViewStyle(ListStyleFromOption(optionStyle));
    } else {
        m_options.RemoteLastListStyle = optionStyle;
        SetRemoteViewStyle(ListStyleFromOption(optionStyle));
    }
}

void TfrmMain::ColumnToggled(bool local, int bit)
{
    qint32 &flags = local ? m_options.LocalLastVisibleColumn : m_options.RemoteLastVisibleColumn;
    // XOR flips the one bit: 7 ^ 4 = 3 turns off the column with bit 4.
    flags ^= bit;
    RebuildPaneColumns(local, flags);
}

void TfrmMain::ApplyCacheSettings()
{
    // The lifetime in seconds: 1 hour, 30 minutes and 0 seconds gives 3600 + 1800 = 5400.
    m_browser->SetCache(m_options.DirCacheEnabled, m_options.DirCacheHours * 3600 + m_options.DirCacheMinutes * 60 +
                                                       m_options.DirCacheSeconds);
}

// Opens the tree's current node only after keyboard moves stop for 300 ms: each move restarts the
// single-shot timer, so stepping quickly through ten nodes opens only the last. The timer belongs
// to the tree, and the shared persistent index lets both lambdas see the same node; it turns
// invalid if that row is removed before the timer fires.
void TfrmMain::FollowTreeKeys(QTreeView *tree, std::function<void(const QModelIndex &)> open)
{
    auto *pause = new QTimer(tree);
    pause->setSingleShot(true);
    pause->setInterval(300);
    auto target = std::make_shared<QPersistentModelIndex>();
    // A mouse press moves the current node too; the click handler acts on that at once.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, pause,
            [pause, target](const QModelIndex &current) {
                // While a mouse button is down the change comes from a click, which the click
                // handler already acts on.
                if (QGuiApplication::mouseButtons() != Qt::NoButton)
                    return;
                *target = current;
                pause->start();
            });
    connect(pause, &QTimer::timeout, tree, [target, open] {
        if (target->isValid())
            open(*target);
    });
}
