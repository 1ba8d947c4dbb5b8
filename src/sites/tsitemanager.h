#pragma once
#include "daycount.h"
#include "sitefile.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

// The store of every site and site folder, a flat list in tree order (a folder is followed
// by its contents, one level deeper). It owns its entries; finders return pointers that stay
// valid until the list is cleared or rebuilt. Main thread only.
// No window despite its name: the site store that the window TfrmSiteManager edits.
//
// With a keyring that answers, the sites' passwords live there, one item per site and field,
// found by a key that the site file keeps for each site (so a rename keeps the items);
// passwords that a file holds move there only once the keyring's question was answered yes.
class TKeyring;

class TSiteManager {
public:
    static QString DefaultFileName();  // "FtpSites.SMF" in the profile folder

    explicit TSiteManager(const QString &fileName = DefaultFileName());

    TSiteManager(const TSiteManager &) = delete;
    TSiteManager &operator=(const TSiteManager &) = delete;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    quint16 Version() const { return m_version; }  // as read from the file

    // Replaces the entries by the file's. With no file the store stays as it is; BadMagic
    // and BadEnd want the error box SiteFileErrorText() and leave a copy of the file
    // beside it, named with ".bad" added. An existing file that cannot be
    // opened throws EFOpenError.
    TSiteFileResult LoadSites(const TOptions &options);
    // Writes every entry to a temporary file and renames it over the old one only when all
    // went well: false keeps the previous file. Throws EFCreateError when no file can be made.
    // The keyring first gets the sites' passwords and loses those of deleted sites. The
    // statistics are merged with the file's (see TSiteCounts).
    bool SaveSites();
    // Adds the statistics counted since loading to the file's sites of the same names and
    // leaves everything else in the file as it is: for tarnel-cli, whose run must not undo
    // what the window saved meanwhile. False when the file could not be read or written.
    bool SaveStatistics();

    // The desktop's keyring for the passwords; without one they stay in the file, as do
    // passwords the keyring refuses.
    void SetKeyring(TKeyring *keyring) { m_keyring = keyring; }
    TKeyring *Keyring() const { return m_keyring; }

    int SiteCount() const { return int(m_sites.size()); }
    TFtpSiteInfo GetSite(int index) const;
    void SetSite(int index, const TFtpSiteInfo &site);
    void AddSite(std::unique_ptr<TFtpSiteInfo> site);
    void ClearSites();

    int IndexOfHost(const QString &host, bool caseSensitive) const;
    TFtpSiteInfo *FindByName(const QString &name, bool caseSensitive) const;
    TFtpSiteInfo *FindByLogin(const QString &host, const QString &userName, const QString &password) const;
    TFtpSiteInfo *FindById(qint32 siteId) const;
    void UpdateByName(const TFtpSiteInfo &site, bool caseSensitive);

    // The depth of each entry in the tree, its Level made to fit: never below 0, never more
    // than one below the folder before it, never below a site. No entry is left out.
    QList<int> TreeDepths() const;

    // Site numbers: handed out once per run, never 0.
    qint32 NewSiteId();
    int IndexOfId(qint32 siteId) const;
    // Continues numbering after the highest number in the list and numbers every site without one.
    void RenumberSites();

    // The statistics rules, called on the events of the browsing session and the queue.
    // Ticks are the millisecond tick count; `now` is in days since 1899-12-30.
    void StatConnecting(const QString &siteName);
    void StatConnected(const QString &siteName, double now);
    void StatDisconnected(const QString &siteName, double connectedSeconds);
    void StatWorkerStarted(qint32 siteId);
    void StatWorkerLoggedIn(qint32 siteId, bool upload, quint32 tick);
    void StatTransferCompleted(const QString &siteName, bool upload, qint64 bytes);
    void StatWorkerEnded(qint32 siteId, bool upload, qint64 bytes, quint32 tick);

private:
    // Whether the site's password (field kfPassword or kfProxyPassword) is in the keyring after the save.
    bool SaveSecret(const TFtpSiteInfo &site, TSiteKeyringMark &mark, quint8 field);
    void ReadSecrets(TFtpSiteInfo &site, const TSiteKeyringMark &mark);
    // The file as it is now; no result when it cannot be read whole.
    std::optional<TSiteFileContents> ReadFileNow() const;
    // Counters merged into `file`'s sites (and ours, when `updateOwn`); bases move on.
    void MergeCounts(TSiteFileContents &file, bool updateOwn);

    QString m_fileName;
    TKeyring *m_keyring = nullptr;
    QHash<qint32, TSiteKeyringMark> m_marks;  // by SiteId, as last read or written
    QHash<qint32, QString> m_filePasswords[2];  // by SiteId: the passwords the file held at loading
    quint16 m_version = 0;
    TOptions m_options;  // of the last load: a later read of the file sees it the same way
    QHash<qint32, TSiteCounts> m_countBase;  // by SiteId: the counters as last read or written
    TSiteList m_sites;
    QList<qint32> m_idsInUse{0};  // 0 is never handed out
    QSet<qint32> m_idSet{0};
    qint32 m_idCounter = 0;
};

