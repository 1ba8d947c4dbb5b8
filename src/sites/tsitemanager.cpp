/*
 * Keeps the site list in memory, numbers the sites with ids that last one run, and moves passwords
 * between the site file and the desktop keyring. LoadSites reads the file and records three things
 * for each site: its keyring mark, the passwords the file itself held, and a base copy of its
 * statistics. SaveSites stores or removes keyring items, merges the statistics with the file as it
 * stands, and rewrites the file. SaveStatistics rewrites only the file's counters. The Stat*
 * methods update counters during a run, finding sites by name or by id; FindById relies on
 * m_idSet, so ids must come from NewSiteId.
 */
#include "tsitemanager.h"

#include "programfolders.h"
#include "tkeyring.h"
#include "tmyfilestream.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <algorithm>

namespace {

QString Owner(const TSiteKeyringMark &mark)
{
    // Both keyring items of a site share this owner; FieldName tells them apart.
    return QStringLiteral("site:") + QString::fromLatin1(mark.Key);
}

QString FieldName(quint8 field)
{
    // Any field other than kfPassword maps to the proxy item; only these two fields are ever
    // passed.
    return field == kfPassword ? QStringLiteral("password") : QStringLiteral("proxy-password");
}

int FieldIndex(quint8 field)
{
    // Index into m_filePasswords: 0 for the log-in password, 1 for the proxy password.
    return field == kfPassword ? 0 : 1;
}

// The password of the field that the keyring may hold; an anonymous log-in's is no secret.
QString Secret(const TFtpSiteInfo &site, quint8 field)
{
    if (field == kfProxyPassword)
        return site.Proxy.ProxyPassword;
    // Returning empty makes SaveSecret treat an anonymous site as having no password, so the
    // e-mail never goes into the keyring.
    return site.Detail.Anonymous ? QString() : site.Detail.Password;
}

}  // namespace

QString TSiteManager::DefaultFileName()
{
    return ProgramFolders().ProfileFolder + QStringLiteral("FtpSites.SMF");
}

TSiteManager::TSiteManager(const QString &fileName) : m_fileName(fileName)
{
}

TSiteFileResult TSiteManager::LoadSites(const TOptions &options)
{
    // An empty name or a missing file leaves the current list and state untouched.
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return TSiteFileResult::NoFile;
    // From here on, all earlier state is replaced: the list, the marks, the count bases and the
    // record of file passwords.
    ClearSites();
    TMyFileStream stream(m_fileName, fmOpenRead);
    TSiteFileContents contents = ReadSiteFile(stream.Device(), options);
    m_version = contents.Version;
    m_options = options;
    m_marks.clear();
    m_countBase.clear();
    for (auto &files : m_filePasswords)
        files.clear();
    for (size_t i = 0; i < contents.Sites.size(); ++i) {
        auto &site = contents.Sites[i];
        // Folders get id 0; each site gets a fresh id from NewSiteId.
        site->Tag.SiteId = site->Tag.IsFolder ? 0 : NewSiteId();
        if (!site->Tag.IsFolder) {
            const TSiteKeyringMark &mark = contents.Marks[i];
            if (!mark.Key.isEmpty())
                m_marks.insert(site->Tag.SiteId, mark);
            for (quint8 field : {kfPassword, kfProxyPassword}) {
                // Remembers, per field, each password the file held in clear. SaveSecret uses this
                // to tell a password moving from the file apart from one the user typed.
                if (!(mark.Fields & field) && !Secret(*site, field).isEmpty())
                    m_filePasswords[FieldIndex(field)].insert(site->Tag.SiteId, Secret(*site, field));
            }
            // Fills the marked fields with what the keyring gives out.
            if (mark.Fields)
                ReadSecrets(*site, mark);
            // The base is the counters as read; later saves add only what changed since.
            m_countBase.insert(site->Tag.SiteId, TSiteCounts::Of(*site));
        }
        m_sites.push_back(std::move(site));
    }
    if (contents.Result == TSiteFileResult::Loaded) {
        // RenumberSites resets m_idCounter to the highest id in the list and numbers any site
        // still at 0.
        RenumberSites();
    } else {
        // The next save replaces the file; keep what could not be read for the user.
        const QString bad = m_fileName + QStringLiteral(".bad");
        // QFile::copy does not overwrite an existing file, so the old copy must go first.
        QFile::remove(bad);
        QFile::copy(m_fileName, bad);
    }
    return contents.Result;
}

void TSiteManager::ReadSecrets(TFtpSiteInfo &site, const TSiteKeyringMark &mark)
{
    // Without an answer the password stays empty: the log-in asks for it.
    for (quint8 field : {kfPassword, kfProxyPassword}) {
        QString password;
        // Only marked fields are asked for. Without a keyring, or when a read fails, the field
        // keeps what the file held, which is empty for a keyring field.
        if (m_keyring && (mark.Fields & field)
            && m_keyring->Read(Owner(mark), FieldName(field), password) == TKeyringResult::Ok)
            (field == kfPassword ? site.Detail.Password : site.Proxy.ProxyPassword) = password;
    }
    // Recomputed the same way ReadEntry does, since the password may now be filled in.
    site.Detail.AskPassword =
        site.Detail.UserName.toLower() != QStringLiteral("anonymous") && site.Detail.Password.isEmpty();
}

// Returns whether the field counts as kept in the keyring after the save, which makes
// WriteSiteFile blank it in the file. An empty, unmarked password returns false. An empty, marked
// one stays marked while the keyring never gave it out or is missing; otherwise the user cleared
// it, so the item is removed.
bool TSiteManager::SaveSecret(const TFtpSiteInfo &site, TSiteKeyringMark &mark, quint8 field)
{
    const QString password = Secret(site, field);
    const bool marked = mark.Fields & field;
    if (password.isEmpty()) {
        if (!marked)
            return false;
        // A password the keyring did not give out is unknown, not cleared: keep the item.
        if (!m_keyring || m_keyring->Unread(Owner(mark), FieldName(field)))
            return true;
        m_keyring->Remove(Owner(mark), FieldName(field));
        return false;
    }
    // Without a usable keyring the password is written to the file instead.
    if (!m_keyring || !m_keyring->Available())
        return false;
    // An unmarked password equal to what the file held for this site is a move from the file;
    // MayMoveFromFile decides whether it may leave the file.
    const bool fromFile = !marked && m_filePasswords[FieldIndex(field)].value(site.Tag.SiteId) == password;
    if (fromFile && !m_keyring->MayMoveFromFile())
        return false;
    // The key is made the first time either password goes to the keyring. `mark` is passed by
    // reference, so the second field reuses the key.
    if (mark.Key.isEmpty())
        mark.Key = QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString label =
        TKeyring::SiteLabel(site.Tag.Name, site.Detail.UserName, site.Detail.Host, field == kfProxyPassword);
    // If storing fails the field stays unmarked, and the password goes into the file.
    return m_keyring->Store(Owner(mark), FieldName(field), label, password) == TKeyringResult::Ok;
}

bool TSiteManager::SaveSites()
{
    if (m_fileName.isEmpty())
        return true;
    // One mark per entry; folders and skipped sites keep an empty one.
    TSiteKeyringMarks marks(m_sites.size());
    QHash<qint32, TSiteKeyringMark> kept;
    for (size_t i = 0; i < m_sites.size(); ++i) {
        const TFtpSiteInfo &site = *m_sites[i];
        // A site id that appears twice gets its mark only at its first entry; later copies are
        // written with an empty mark.
        if (site.Tag.IsFolder || site.Tag.SiteId == 0 || kept.contains(site.Tag.SiteId))
            continue;
        TSiteKeyringMark mark = m_marks.value(site.Tag.SiteId);
        quint8 fields = 0;
        for (quint8 field : {kfPassword, kfProxyPassword}) {
            if (SaveSecret(site, mark, field))
                fields |= field;
        }
        mark.Fields = fields;
        kept.insert(site.Tag.SiteId, mark);
        marks[i] = mark;
    }
    // The items of sites that are gone.
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        // Keyring items of marks whose id is no longer in the list are removed; without a keyring
        // nothing can be removed.
        if (kept.contains(it.key()) || !m_keyring)
            continue;
        for (quint8 field : {kfPassword, kfProxyPassword}) {
            if (it->Fields & field)
                m_keyring->Remove(Owner(*it), FieldName(field));
        }
    }
    m_marks = kept;
    // With updateOwn true the list itself takes the merged counters, so the write below carries
    // them. A file that cannot be read whole is simply replaced.
    if (std::optional<TSiteFileContents> file = ReadFileNow())
        MergeCounts(*file, true);
    TMyFileStream stream(m_fileName, fmCreate, TMyFileStream::Access::Private);
    return WriteSiteFile(stream.Device(), m_sites, marks) && stream.Commit();
}

bool TSiteManager::SaveStatistics()
{
    // No site differs from its base, so the file is left alone.
    const bool counted = std::any_of(m_sites.begin(), m_sites.end(), [&](const auto &site) {
        return !site->Tag.IsFolder && TSiteCounts::Of(*site) != m_countBase.value(site->Tag.SiteId);
    });
    if (!counted)
        return true;
    // Unlike SaveSites, this fails when the file cannot be read whole, because the write starts
    // from the file's own contents.
    std::optional<TSiteFileContents> file = ReadFileNow();
    if (!file)
        return false;
    // Only the file's copies change here; each base becomes `now`, so a later save does not add
    // the same counts twice.
    MergeCounts(*file, false);
    try {
        TMyFileStream stream(m_fileName, fmCreate, TMyFileStream::Access::Private);
        // Writes the file's own sites and marks, not the list in memory, so unsaved edits stay out
        // of the file.
        return WriteSiteFile(stream.Device(), file->Sites, file->Marks) && stream.Commit();
    } catch (const EFCreateError &) {
        return false;
    }
}

std::optional<TSiteFileContents> TSiteManager::ReadFileNow() const
{
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return std::nullopt;
    try {
        TMyFileStream stream(m_fileName, fmOpenRead);
        // Reads with the options of the last load.
        TSiteFileContents file = ReadSiteFile(stream.Device(), m_options);
        // Only a file read whole counts; BadMagic and BadEnd give nothing.
        if (file.Result == TSiteFileResult::Loaded)
            return file;
    } catch (const EFOpenError &) {
    }
    return std::nullopt;
}

// Sites are matched by name: the file keeps no number for them.
void TSiteManager::MergeCounts(TSiteFileContents &file, bool updateOwn)
{
    for (const auto &site : m_sites) {
        if (site->Tag.IsFolder)
            continue;
        const TSiteCounts now = TSiteCounts::Of(*site);
        const auto base = m_countBase.constFind(site->Tag.SiteId);
        // With duplicate names, the first site of that name in the file receives the counts.
        const auto stored = std::find_if(file.Sites.begin(), file.Sites.end(), [&](const auto &s) {
            return !s->Tag.IsFolder && s->Tag.Name == site->Tag.Name;
        });
        // A site never read from the file, or gone from it: a full save writes ours whole.
        if (base == m_countBase.constEnd() || stored == file.Sites.end()) {
            // Without a base or a match, the base becomes `now` so that later differences start
            // from there.
            if (updateOwn)
                m_countBase.insert(site->Tag.SiteId, now);
            continue;
        }
        const TSiteCounts merged = TSiteCounts::Merged(TSiteCounts::Of(**stored), now, *base);
        merged.CopyTo(**stored);
        if (updateOwn)
            merged.CopyTo(*site);
        // Example: base 10, now 13, stored 15 gives merged 18. SaveStatistics writes 18 to the
        // file and sets the base to 13; a later SaveSites, still at 13, adds 0 to the file's 18.
        m_countBase.insert(site->Tag.SiteId, updateOwn ? merged : now);
    }
}

TFtpSiteInfo TSiteManager::GetSite(int index) const
{
    // `at` throws for an index out of range.
    return *m_sites.at(size_t(index));
}

void TSiteManager::SetSite(int index, const TFtpSiteInfo &site)
{
    *m_sites.at(size_t(index)) = site;
}

void TSiteManager::AddSite(std::unique_ptr<TFtpSiteInfo> site)
{
    // The site keeps whatever SiteId it carries; no number is given here.
    m_sites.push_back(std::move(site));
}

void TSiteManager::ClearSites()
{
    // Only the list is cleared; ids, marks and count bases stay.
    m_sites.clear();
}

int TSiteManager::IndexOfHost(const QString &host, bool caseSensitive) const
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (size_t i = 0; i < m_sites.size(); ++i) {
        // Returns the first match in list order.
        if (m_sites[i]->Detail.Host.compare(host, cs) == 0)
            return int(i);
    }
    return -1;
}

TFtpSiteInfo *TSiteManager::FindByName(const QString &name, bool caseSensitive) const
{
    // A connection without a stored site has no name; it must not count for an unnamed entry.
    if (name.isEmpty())
        return nullptr;
    // Returns the first entry of that name, folders included.
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const auto &site : m_sites) {
        if (site->Tag.Name.compare(name, cs) == 0)
            return site.get();
    }
    return nullptr;
}

TFtpSiteInfo *TSiteManager::FindByLogin(const QString &host, const QString &userName,
                                        const QString &password) const
{
    for (const auto &site : m_sites) {
        // The host is compared without case; the user name and password must match exactly.
        if (site->Detail.Host.compare(host, Qt::CaseInsensitive) == 0 && site->Detail.UserName == userName
            && site->Detail.Password == password)
            return site.get();
    }
    return nullptr;
}

TFtpSiteInfo *TSiteManager::FindById(qint32 siteId) const
{
    // 0 marks a site that has no number (an ad hoc connection), never a stored one.
    if (siteId == 0 || !m_idSet.contains(siteId))
        return nullptr;
    // The m_idSet check rejects unknown ids quickly; the loop is still needed to find the entry.
    for (const auto &site : m_sites) {
        if (!site->Tag.IsFolder && site->Tag.SiteId == siteId)
            return site.get();
    }
    return nullptr;
}

void TSiteManager::UpdateByName(const TFtpSiteInfo &site, bool caseSensitive)
{
    // Replaces the whole entry, SiteId included, with the given one.
    if (TFtpSiteInfo *stored = FindByName(site.Tag.Name, caseSensitive))
        *stored = site;
}

QList<int> TSiteManager::TreeDepths() const
{
    QList<int> depths;
    int deepest = 0;  // the deepest level the next entry may take
    for (const auto &site : m_sites) {
        // Example: levels 0 (folder), 5, 1 give depths 0, 1, 1; a negative level clamps to 0.
        const int depth = qBound(0, site->Tag.Level, deepest);
        depths.append(depth);
        // Only a folder lets the next entry go one level deeper.
        deepest = site->Tag.IsFolder ? depth + 1 : depth;
    }
    return depths;
}

qint32 TSiteManager::NewSiteId()
{
    // Skips ids already issued. m_idsInUse keeps the order of issue, which IndexOfId reports, or
    // -1.
    do
        ++m_idCounter;
    while (m_idSet.contains(m_idCounter));
    m_idsInUse.append(m_idCounter);
    m_idSet.insert(m_idCounter);
    return m_idCounter;
}

int TSiteManager::IndexOfId(qint32 siteId) const
{
    return int(m_idsInUse.indexOf(siteId));
}

void TSiteManager::RenumberSites()
{
    m_idCounter = 0;
    for (const auto &site : m_sites)
        m_idCounter = std::max(m_idCounter, site->Tag.SiteId);
    for (const auto &site : m_sites) {
        if (!site->Tag.IsFolder && site->Tag.SiteId == 0)
            site->Tag.SiteId = NewSiteId();
    }
}

void TSiteManager::StatConnecting(const QString &siteName)
{
    // Unknown names are ignored; the name is matched without case.
    if (TFtpSiteInfo *site = FindByName(siteName, false))
        ++site->ConnectTries;
}

void TSiteManager::StatConnected(const QString &siteName, double now)
{
    if (TFtpSiteInfo *site = FindByName(siteName, false)) {
        ++site->Connects;
        site->LastConnect = now;
    }
}

void TSiteManager::StatDisconnected(const QString &siteName, double connectedSeconds)
{
    TFtpSiteInfo *site = FindByName(siteName, false);
    // Connected time is added only once the site has at least one connect.
    if (site && site->Connects > 0)
        site->ConnectSeconds += connectedSeconds;
}

void TSiteManager::StatWorkerStarted(qint32 siteId)
{
    if (TFtpSiteInfo *site = FindById(siteId))
        ++site->ConnectTries;
}

void TSiteManager::StatWorkerLoggedIn(qint32 siteId, bool upload, quint32 tick)
{
    TFtpSiteInfo *site = FindById(siteId);
    if (!site)
        return;
    // Each worker log-in counts as a connect. The first worker active in a direction starts the
    // timing span: two uploads logging in set the start tick once.
    ++site->Connects;
    qint32 &active = upload ? site->UpActive : site->DownActive;
    if (active++ == 0) {
        (upload ? site->UpStartTick : site->DownStartTick) = tick;
        (upload ? site->UpRunBytes : site->DownRunBytes) = 0;
    }
}

void TSiteManager::StatTransferCompleted(const QString &siteName, bool upload, qint64 bytes)
{
    TFtpSiteInfo *site = FindByName(siteName, false);
    // Only a transfer that moved bytes counts as a file.
    if (site && bytes > 0)
        ++(upload ? site->UpFiles : site->DownFiles);
}

void TSiteManager::StatWorkerEnded(qint32 siteId, bool upload, qint64 bytes, quint32 tick)
{
    TFtpSiteInfo *site = FindById(siteId);
    if (!site)
        return;
    qint32 &active = upload ? site->UpActive : site->DownActive;
    qint64 &runBytes = upload ? site->UpRunBytes : site->DownRunBytes;
    quint32 &startTick = upload ? site->UpStartTick : site->DownStartTick;
    --active;
    runBytes += bytes;
    (upload ? site->UpBytes : site->DownBytes) += bytes;
    if (active <= 0) {
        // Unsigned arithmetic keeps the span right across a wrap of the tick count.
        if (runBytes > 0)
            (upload ? site->UpSeconds : site->DownSeconds) += double(quint32(tick - startTick)) / 1000.0;
        // Cleared so the next log-in starts a new span; setting active to 0 also stops it from
        // going negative when there are more ends than log-ins.
        startTick = 0;
        active = 0;
    }
}
