#pragma once
#include "foldercompare.h"
#include "tconnection.h"
#include "tnamecodec.h"
#include "tscanitem.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class TDigestCompare;
class TTrustStore;
struct TDigestResults;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TSyncListView;

// The folder synchronisation window: compares the rows the two panes show (one level each),
// proposes per entry an upload, a download or nothing, and on "添加到队列" or "同步" hands
// back the transfers as upload and download items. It closes with Queue for "添加到队列"
// and Accepted for "同步".
class TfrmSync : public QDialog {
    Q_OBJECT

public:
    enum { Queue = 2 };

    explicit TfrmSync(QWidget *parent = nullptr);
    ~TfrmSync() override;

    // The folders the panes show and their rows in the panes' order. A local folder link is
    // no source: its contents are those of another folder. Local names are compared in the
    // form `names` gives them on the server.
    void SetLocal(const QString &folder, const QList<TScanItem> &rows, const TNameCodec &names = {});
    void SetRemote(const QByteArray &folder, const QList<TScanItem> &rows);
    // After both sides: files uploaded earlier whose remote copies kept the upload's time.
    void SetUploadedPairs(const std::vector<TUploadedPair> &pairs) { ApplyUploadedPairs(m_local, m_remote, pairs); }
    const QString &LocalFolder() const { return m_localFolder; }
    const QByteArray &RemoteFolder() const { return m_remoteFolder; }

    TSyncMode SyncMode() const;
    TSyncOptions Options() const;
    // Filled when the window closes through "添加到队列" or "同步": local paths with
    // "|size|date", and remote items as the download preparation takes them.
    const QStringList &UploadList() const { return m_uploads; }
    const QList<QByteArray> &DownloadList() const { return m_downloads; }

    // The server tells file digests: "比较校验值" compares files of the same size by the
    // server's digest against the local one, asked over a connection of its own.
    void EnableDigests(const TConnection &connection, const std::shared_ptr<TTrustStore> &trust);
    // The browsing session ended: nothing can be transferred from here any more.
    void SessionEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Compare();
    void Collect(int result);
    void DigestToggled(bool on);
    void DigestsDone(const TDigestResults &results);

    QRadioButton *rbUpload, *rbDownload, *rbBoth;
    QCheckBox *ckNoCase, *ckIncludeDir, *ckFileSize, *ckFileDate, *ckDigest;
    QGroupBox *m_direction, *m_options;
    TSyncListView *m_list;
    QPushButton *bQueue, *bSync, *bCancel;

    QString m_localFolder;
    QByteArray m_remoteFolder;
    QList<TScanItem> m_localRows, m_remoteRows;
    std::vector<TSyncEntry> m_local, m_remote;
    QStringList m_uploads;
    QList<QByteArray> m_downloads;

    TConnection m_digestConnection;
    std::shared_ptr<TTrustStore> m_trust;
    std::unique_ptr<TDigestCompare> m_digests;
    QList<std::pair<int, int>> m_digestRows;  // local and remote entry of each pair asked
    bool m_digestsKnown = false;
};
