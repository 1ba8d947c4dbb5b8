#pragma once
#include "queueitems.h"
#include "sitetypes.h"
#include "tftpcommand.h"
#include "transferitems.h"

#include <QtCore/QObject>

#include <deque>

class TFtpMainThread;
class TThreadManager;
struct TOptions;

// Hand-over flags of a preparation; without the start flag of their direction items are only
// queued. With tfOverwrite the items replace their targets whatever the overwrite setting; with
// tfKeepDates uploaded files take their local files' times where the options keep dates.
enum TTransferFlag { tfStartUploads = 1, tfStartDownloads = 2, tfMove = 4, tfOverwrite = 8, tfKeepDates = 16 };

// Where a transfer is prepared from: the folders the two panes show and the session's site.
struct TTransferOrigin {
    QByteArray RemoteFolder;
    QString LocalFolder;
    TSiteTag Site;
};

// Turns selections into queue items for the thread manager. Uploads of folders first create
// every remote folder through the browsing session, one after the other, parents first, and
// queue the files only then; one upload preparation runs at a time, later ones wait their turn.
// A download move removes each moved remote folder once every file below it was moved.
// Main thread only; each step runs from the event loop, so the window stays responsive.
class TTransferPreparation : public QObject {
    Q_OBJECT

public:
    TTransferPreparation(TFtpMainThread &session, TThreadManager &manager, const TOptions &options,
                         QObject *parent = nullptr);

    // Local paths (a text may carry "|size|date" after the path).
    void PrepareUpload(const QStringList &items, int flags, const TTransferOrigin &origin);
    // Texts of DownloadItemText.
    void PrepareDownload(const QList<QByteArray> &items, int flags, const TTransferOrigin &origin);
    // No upload preparation waits or runs.
    bool UploadPrepared() const { return m_uploads.empty(); }

    // The owner forwards these events of the session and the thread manager.
    void DirCreated(const QByteArray &path);
    void CommandDone(TFtpCommand command, int code, int error);
    void SessionEnded();
    void MoveFolderDone(const QByteArray &folder);

signals:
    void Info(const QString &text);
    void Error(const QString &text);
    void RefreshRemote();
    // The remote pane changes once the session is ready again.
    void RemoteChanging();
    // An upload preparation has queued its files, or ended without.
    void UploadDone();

private:
    struct TUploadJob {
        TUploadPlan Plan;
        QByteArray RemoteBase;  // ends in "/"
        int Flags = 0;
        TFtpInfo Connection;
        TSiteTag Site;
        std::deque<QByteArray> Folders;  // remote folders still to create
    };

    TFtpInfo NewItem(int flags) const;
    void StartUpload();
    void CreateNextFolder();
    void ProbeFolder();
    void FolderRefused(const QByteArray &folder, const QString &reply);
    void QueueFiles();
    void EndUpload();
    void QueueDownloads(const QList<QByteArray> &items, int flags, const TTransferOrigin &origin,
                        const TFtpInfo &connection);
    // Sets the item's LocalFile from its RemoteFile.
    bool LocalDownloadPath(TFtpInfo &info, const QByteArray &remoteBase, const QString &localBase) const;
    void Post(void (TTransferPreparation::*step)());

    TFtpMainThread &m_session;
    TThreadManager &m_manager;
    const TOptions &m_options;
    std::deque<TUploadJob> m_uploads;
    QByteArray m_creating;  // the folder whose MKD is under way; empty when none
    QByteArray m_probing;   // a folder whose MKD was refused without a reason, being entered
    QString m_refusal;      // that MKD's reply
    quint64 m_generation = 0;
    QList<QByteArray> m_moveFolders;    // selected folders of download moves
    QList<QByteArray> m_emptiedFolders; // moved folders below them, deepest first
};
