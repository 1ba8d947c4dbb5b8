/*
 * Compares one listed level of a local and a remote folder and lets the user pick the transfers.
 * SetLocal and SetRemote turn the pane rows into entry vectors whose indices match the rows.
 * Compare feeds both vectors, the chosen direction and the options to CompareFolders, and hands
 * the result to the list's model along with pointers to the vectors; every direction or option
 * click runs it again. The digest check runs once in a TDigestCompare, writes the digests into the
 * entries and compares again. Collect turns the list's rows back into upload and download item
 * texts and closes the dialog with the pressed button's result.
 */
#include "tfrmsync.h"

#include "dialogutil.h"
#include "helpers.h"
#include "remotepath.h"
#include "tdigestcompare.h"
#include "transferitems.h"
#include "tsynclistview.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Names are compared in the server's form: `names` gives the server's form of a local name.
TSyncEntry EntryOf(const TScanItem &row, bool remote, const TNameCodec &names = {})
{
    TSyncEntry e;
    // Remote rows already carry the server's form of the name, and local names pass through
    // `names`, so both sides hold byte strings in one form and equal names line up.
    e.Name = remote ? row.RemoteName() : names.RemoteName(row.Name);
    e.IsDir = row.IsDir != 0;
    e.IsLink = row.IsLink != 0;
    // A folder's entry takes size -1 whatever its row lists; DigestToggled relies on the negative
    // size to leave remote folders out.
    e.Size = row.IsDir ? -1 : row.Size;
    e.Date = DosDateTimeToDays(row.FileDate);
    // A listing line knows the minute or only the day; a local file far more than that.
    e.Precision = remote ? ListingDatePrecision(e.Date) : TDatePrecision::Second;
    return e;
}

}  // namespace

TfrmSync::TfrmSync(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(QStringLiteral("Tarnel 同步文件夹"));

    m_direction = Named(new QGroupBox(QStringLiteral("同步方向"), this), "gbDirection");
    rbUpload = Named(new QRadioButton(QStringLiteral("使用本地文件夹同步远程目录 (上传)"), m_direction), "rbUpload");
    rbDownload = Named(new QRadioButton(QStringLiteral("使用远程目录同步本地文件夹 (下载)"), m_direction), "rbDownload");
    rbBoth = Named(new QRadioButton(QStringLiteral("同步本地文件夹和远程目录 (上传和下载)"), m_direction), "rbBoth");
    auto *directions = new QVBoxLayout(m_direction);
    // Every direction button compares again on click, so the list follows the chosen direction at
    // once.
    for (QRadioButton *rb : {rbUpload, rbDownload, rbBoth}) {
        rb->setAccessibleName(rb->text());
        directions->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TfrmSync::Compare);
    }
    // SyncMode also falls back to upload when neither other button is checked.
    rbUpload->setChecked(true);

    m_options = Named(new QGroupBox(QStringLiteral("选项"), this), "gbOptions");
    ckNoCase = Named(new QCheckBox(QStringLiteral("忽略大小写"), m_options), "ckNoCase");
    ckIncludeDir = Named(new QCheckBox(QStringLiteral("包含目录"), m_options), "ckIncludeDir");
    ckFileSize = Named(new QCheckBox(QStringLiteral("比较文件大小"), m_options), "ckFileSize");
    ckFileDate = Named(new QCheckBox(QStringLiteral("比较文件日期"), m_options), "ckFileDate");
    auto *options = new QVBoxLayout(m_options);
    for (QCheckBox *ck : {ckNoCase, ckIncludeDir, ckFileSize, ckFileDate}) {
        ck->setAccessibleName(ck->text());
        // All four options start switched on.
        ck->setChecked(true);
        options->addWidget(ck);
        connect(ck, &QCheckBox::clicked, this, &TfrmSync::Compare);
    }
    // Only where the server tells digests; off until asked, since it reads every such file.
    ckDigest = Named(new QCheckBox(QStringLiteral("比较校验值"), m_options), "ckDigest");
    ckDigest->setAccessibleName(ckDigest->text());
    ckDigest->setVisible(false);
    options->addWidget(ckDigest);
    // Unlike the other boxes, this one goes through DigestToggled, which may first start the
    // digest job.
    connect(ckDigest, &QCheckBox::clicked, this, &TfrmSync::DigestToggled);

    auto *top = new QHBoxLayout;
    top->addWidget(m_direction, 3);
    top->addWidget(m_options, 1);

    auto *panel = Named(new QWidget(this), "Panel2");
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_list = Named(new TSyncListView(panel), "lvSync");
    m_list->setAccessibleName(QStringLiteral("同步列表"));
    panelLayout->addWidget(m_list);

    bQueue = Named(new QPushButton(QStringLiteral("添加到队列"), this), "bQueue");
    bSync = Named(new QPushButton(QStringLiteral("同步"), this), "bSync");
    bCancel = Named(new QPushButton(QStringLiteral("取消"), this), "bCancel");
    // The default button, so Enter closes the window through Collect with Accepted.
    bSync->setDefault(true);
    // Queue is 2, apart from QDialog::Accepted (1) and Rejected (0), so the caller can tell the
    // two closing buttons apart.
    connect(bQueue, &QPushButton::clicked, this, [this] { Collect(Queue); });
    connect(bSync, &QPushButton::clicked, this, [this] { Collect(Accepted); });
    // Cancel bypasses Collect, so the upload and download lists keep whatever they held before.
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bQueue);
    buttons->addWidget(bSync);
    buttons->addWidget(bCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    // A fixed border: the list scrolls, the window keeps its size.
    setFixedSize(680, 480);
}

TfrmSync::~TfrmSync() = default;

void TfrmSync::EnableDigests(const TConnection &connection, const std::shared_ptr<TTrustStore> &trust)
{
    // Only stored here; nothing is asked of the server until the box is first checked.
    m_digestConnection = connection;
    m_trust = trust;
    ckDigest->setVisible(true);
}

// The first time on, the files of the same name and size on both sides are digested; the
// comparison then uses what was found for as long as the window is open.
void TfrmSync::DigestToggled(bool on)
{
    // Unchecking, digests already gathered, or a job still running: the list is only compared
    // again, and Options leaves digests out until m_digestsKnown is set.
    if (!on || m_digestsKnown || m_digests) {
        Compare();
        return;
    }
    // Remote files by name; a later duplicate name replaces the earlier index. Folders and entries
    // with a negative size are left out.
    QHash<QByteArray, int> remoteFiles;
    for (int i = 0; i < int(m_remote.size()); ++i) {
        const TSyncEntry &r = m_remote[size_t(i)];
        if (!r.IsDir && r.Size >= 0)
            remoteFiles.insert(r.Name, i);
    }
    m_digests = std::make_unique<TDigestCompare>();
    m_digests->Connection = m_digestConnection;
    m_digests->TrustStore = m_trust;
    m_digestRows.clear();
    // Only local files that are not links, and whose remote namesake has exactly the same size,
    // are paired: a.txt with 10 bytes on both sides is asked, 10 against 12 bytes is not.
    for (int i = 0; i < int(m_local.size()); ++i) {
        const TSyncEntry &l = m_local[size_t(i)];
        const int r = remoteFiles.value(l.Name, -1);
        if (l.IsDir || l.IsLink || r < 0 || m_remote[size_t(r)].Size != l.Size)
            continue;
        // m_digestRows keeps the entry indices in the same order as Pairs, and DigestsDone uses
        // that order to put each result back.
        m_digestRows.append({i, r});
        // The remote path uses the server-form name and the local path uses the row's own name
        // from m_localRows; index i fits both because SetLocal builds one entry per row, in order.
        m_digests->Pairs.append({m_remoteFolder + m_remote[size_t(r)].Name, m_localFolder + m_localRows[i].Name});
    }
    connect(m_digests.get(), &TDigestCompare::Done, this, &TfrmSync::DigestsDone);
    // Disabled and relabelled while the job runs; DigestsDone enables it again.
    ckDigest->setEnabled(false);
    ckDigest->setText(QStringLiteral("比较校验值 (正在计算...)"));
    m_digests->start();
}

void TfrmSync::DigestsDone(const TDigestResults &results)
{
    // Result i belongs to pair i; the loop stops at the shorter of the pair list and the remote
    // results.
    for (qsizetype i = 0; i < m_digestRows.size() && i < results.Remote.size(); ++i) {
        m_local[size_t(m_digestRows[i].first)].Digest = results.Local[i];
        m_remote[size_t(m_digestRows[i].second)].Digest = results.Remote[i];
    }
    // Set even when the job reports an error, so the job is not started again while the window is
    // open.
    m_digestsKnown = true;
    // Waits for the job to finish before the object is destroyed.
    m_digests->wait();
    m_digests.reset();
    ckDigest->setEnabled(true);
    // On success the label names the digest algorithm; otherwise it shows the job's error text.
    ckDigest->setText(results.ErrorText.isEmpty() ? QStringLiteral("比较校验值 (%1)").arg(DigestName(results.Algorithm))
                                                  : QStringLiteral("比较校验值: ") + results.ErrorText);
    Compare();
}

void TfrmSync::SetLocal(const QString &folder, const QList<TScanItem> &rows, const TNameCodec &names)
{
    // The trailing slash lets paths be built by appending a name: "/home/u" becomes "/home/u/".
    m_localFolder = IncludeTrailingChar(folder, QLatin1Char('/'));
    m_localRows = rows;
    m_local.clear();
    m_local.reserve(size_t(rows.size()));
    for (const TScanItem &row : rows) {
        TSyncEntry e = EntryOf(row, false, names);
        // Uploading a link to a folder would walk the folder it points to, perhaps this one.
        if (e.IsDir && row.Name != QLatin1String(".."))
            e.IsLink = QFileInfo(m_localFolder + row.Name).isSymLink();
        // The entry's index equals its row's index, which DigestToggled and Collect rely on.
        m_local.push_back(std::move(e));
    }
}

void TfrmSync::SetRemote(const QByteArray &folder, const QList<TScanItem> &rows)
{
    // The same slash rule for the remote side, so a name can be appended directly.
    m_remoteFolder = WithSlash(folder);
    m_remoteRows = rows;
    m_remote.clear();
    m_remote.reserve(size_t(rows.size()));
    for (const TScanItem &row : rows)
        m_remote.push_back(EntryOf(row, true));
}

TSyncMode TfrmSync::SyncMode() const
{
    // Both takes precedence over download, and upload is the remaining case.
    return rbBoth->isChecked() ? smBoth : rbDownload->isChecked() ? smDownload : smUpload;
}

TSyncOptions TfrmSync::Options() const
{
    TSyncOptions o;
    o.NoCase = ckNoCase->isChecked();
    o.IncludeDirs = ckIncludeDir->isChecked();
    o.CompareSize = ckFileSize->isChecked();
    o.CompareDate = ckFileDate->isChecked();
    // A checked box alone does not switch on digest comparison; the results must be in first.
    o.CompareDigest = ckDigest->isChecked() && m_digestsKnown;
    return o;
}

void TfrmSync::SessionEnded()
{
    // Cancel stays enabled, so the window can still be closed.
    m_direction->setEnabled(false);
    m_options->setEnabled(false);
    if (m_digests)
        m_digests->Abort();
    bQueue->setEnabled(false);
    bSync->setEnabled(false);
}

void TfrmSync::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Compares on each show, so rows and options set before the window appears are reflected.
    Compare();
}

void TfrmSync::Compare()
{
    const TSyncMode mode = SyncMode();
    // The model reads names through pointers to m_local and m_remote, so those vectors must stay
    // unchanged while the list shows these rows.
    m_list->SyncModel()->SetRows(CompareFolders(m_local, m_remote, mode, Options()), &m_local, &m_remote, mode);
}

void TfrmSync::Collect(int result)
{
    // Cleared each time, so the lists hold only this closing's picks.
    m_uploads.clear();
    m_downloads.clear();
    for (const TSyncRow &row : m_list->SyncModel()->Rows()) {
        // Status 0 rows need no transfer and are left out.
        if (row.Status == 0)
            continue;
        if (row.Action == saUpload) {
            // Source indexes the sending side: local rows for uploads, remote rows for downloads.
            const TScanItem &item = m_localRows[row.Source];
            // "path|size|date" with a negative size written as 0: a 10-byte a.txt in "/home/u/"
            // gives "/home/u/a.txt|10|" followed by its date.
            m_uploads << QStringLiteral("%1%2|%3|%4")
                             .arg(m_localFolder, item.Name)
                             .arg(std::max<qint64>(item.Size, 0))
                             .arg(item.FileDate);
        } else if (row.Action == saDownload) {
            const TScanItem &item = m_remoteRows[row.Source];
            // A folder is asked for with a trailing slash and with size and date 0.
            m_downloads << (item.IsDir ? DownloadItemText(m_remoteFolder + item.RemoteName() + '/', 0, 0)
                                       : DownloadItemText(m_remoteFolder + item.RemoteName(), item.Size, item.FileDate));
        }
    }
    // Closes with Queue or Accepted, as the button passed.
    done(result);
}
