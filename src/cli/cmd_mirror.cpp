// tarnel-cli mirror: keeps a folder tree in line with another, the server's into a local
// folder or (--reverse) a local one onto the server. Folders are compared level by level with
// the folder synchronisation's rules; the files go through the transfer queue.
#include "clicommon.h"
#include "cliqueue.h"
#include "commands.h"
#include "daycount.h"
#include "exitcodes.h"
#include "foldercompare.h"
#include "ftpfeatures.h"
#include "tftpcli.h"
#include "tclisession.h"
#include "remotepath.h"
#include "remotewalk.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <optional>

namespace {

using TEntries = std::vector<TSyncEntry>;

// A file or folder below the tree's root, as a path relative to it ("a/b").
QByteArray Child(const QByteArray &folder, const QByteArray &name)
{
    return folder.isEmpty() ? name : folder + '/' + name;
}

// Removes a local file, link or folder tree; links are removed, never followed.
bool RemoveLocal(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    bool ok = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries)
        ok = RemoveLocal(e.filePath()) && ok;
    return ok && QDir().rmdir(path);
}

class TMirror {
public:
    TMirror(TCliRun &run, TCliSession &session, TCliEvents &events, const QByteArray &remoteRoot,
            const QString &localRoot)
        : m_run(run), m_cli(run.Cli), m_session(session), m_events(events), m_upload(run.Cli.Reverse),
          m_remoteRoot(remoteRoot), m_localRoot(localRoot), m_names(run.Target.Charset)
    {
        for (const QString &glob : m_cli.Exclude)
            m_exclude << QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob));
    }

    int Run();

private:
    QByteArray RemotePath(const QByteArray &rel) const
    {
        if (rel.isEmpty())
            return m_remoteRoot;
        return WithSlash(m_remoteRoot) + rel;
    }
    // Relative paths are in the server's form; each name has a local form of its own.
    QString LocalPath(const QByteArray &rel) const
    {
        QString path = m_localRoot;
        for (const QByteArray &name : rel.split('/'))
            if (!name.isEmpty())
                path += QLatin1Char('/') + m_names.LocalName(name);
        return path;
    }
    QString Shown(const QByteArray &rel, bool remote) const
    {
        return remote ? m_names.Decode(RemotePath(rel)) : LocalPath(rel);
    }
    const char *SideName(bool remote) const { return remote ? "remote" : "local"; }

    std::optional<TEntries> ListRemote(const QByteArray &rel);
    std::optional<TEntries> ListLocal(const QByteArray &rel);
    std::optional<TEntries> List(const QByteArray &rel, bool remote)
    {
        return remote ? ListRemote(rel) : ListLocal(rel);
    }
    bool Excluded(const QByteArray &rel, const QByteArray &name) const;
    void Keep(TEntries &entries, const QByteArray &rel, bool source);
    void Walk();
    void WalkFolder(const TRemoteWalk::TFolder &folder);
    void Enter(const TRemoteWalk::TFolder &folder, const TSyncEntry &source, const QByteArray &rel, bool missing);
    void Plan(const TSyncEntry &source, const QByteArray &rel);
    bool DigestsDiffer(const QByteArray &rel, qint64 size);
    bool PrepareRoot();
    bool MakeFolders();
    void DeleteExtra();

    TCliRun &m_run;
    const TCliOptions &m_cli;
    TCliSession &m_session;
    TCliEvents &m_events;
    const bool m_upload;
    const QByteArray m_remoteRoot;
    const QString m_localRoot;
    const TNameCodec m_names;  // of the server's names
    QList<QRegularExpression> m_exclude;

    std::vector<TFtpInfo> m_transfers;
    QList<QByteArray> m_folders;                  // to make on the target side, parents first
    QSet<QByteArray> m_missing;                   // the same, to look up
    std::optional<TRemoteWalk> m_walk;            // of the source's tree
    QList<std::pair<QByteArray, bool>> m_extra;   // target entries the source lacks; true for folders
    bool m_targetRootExists = true;
    bool m_listingFailed = false;
    bool m_remoteFailed = false;
    bool m_localFailed = false;
    qsizetype m_skipped = 0;  // names that cannot be copied
    qsizetype m_deleted = 0;
    bool m_digestChosen = false;
    TDigestPlan m_digest;  // --checksum: how the server is asked
};

std::optional<TEntries> TMirror::ListRemote(const QByteArray &rel)
{
    const QByteArray path = RemotePath(rel);
    if (!m_session.Run([&](TFtpMainThread &s) { s.ChangeDir(path, true); }) || !m_session.ListReceived())
        return std::nullopt;
    TEntries entries;
    const auto listing = m_session.Session().Listing();
    entries.reserve(listing->Entries.size());
    const bool exact = listing->Format == TListingFormat::Mlsd;
    for (const TFtpDirInfo &info : listing->Entries) {
        TSyncEntry e;
        e.Name = info.Name;
        e.IsDir = info.IsDir;
        e.IsLink = info.IsLink;
        e.Size = info.Size;
        e.Date = info.ModTime;
        e.Unique = info.Unique;
        e.Precision = exact ? TDatePrecision::Second : ListingDatePrecision(info.ModTime);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<TEntries> TMirror::ListLocal(const QByteArray &rel)
{
    const QDir dir(LocalPath(rel));
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    TEntries entries;
    const QFileInfoList list = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                 QDir::Name);
    entries.reserve(size_t(list.size()));
    for (const QFileInfo &info : list) {
        TSyncEntry e;
        e.Name = m_names.RemoteName(info.fileName());
        e.IsLink = info.isSymLink();
        e.IsDir = info.isDir();
        e.Size = e.IsDir ? -1 : info.size();
        // Whole seconds, as servers give them: a file 0.9 s into a second is no newer than
        // its copy that the server dates to that second.
        const QDateTime modified = info.lastModified();
        e.Date = DateTimeToDays(modified.addMSecs(-modified.time().msec()));
        entries.push_back(std::move(e));
    }
    return entries;
}

bool TMirror::Excluded(const QByteArray &rel, const QByteArray &name) const
{
    const QString n = m_names.Decode(name);
    const QString path = m_names.Decode(Child(rel, name));
    for (const QRegularExpression &re : m_exclude) {
        if (re.match(n).hasMatch() || re.match(path).hasMatch())
            return true;
    }
    return false;
}

// Leaves out excluded entries, and names that could never stay inside the tree; the source's
// are reported.
void TMirror::Keep(TEntries &entries, const QByteArray &rel, bool source)
{
    const bool remote = source != m_upload;
    std::erase_if(entries, [&](const TSyncEntry &e) {
        if (Excluded(rel, e.Name))
            return true;
        if (SafeName(e.Name))
            return false;
        if (source && e.Name != "." && e.Name != "..") {
            ++m_skipped;
            m_events.Skipped(Shown(Child(rel, e.Name), remote));
        }
        return true;
    });
}

// Level by level. A folder that cannot be listed is reported and the rest walked; a link on
// the source side is copied as the file it points to and never entered.
void TMirror::Walk()
{
    m_walk.emplace(TRemoteWalk::TNames::Local);
    m_walk->Start("/");
    while (m_walk->HasNext() && !m_session.Interrupted())
        WalkFolder(m_walk->Next());
}

void TMirror::WalkFolder(const TRemoteWalk::TFolder &folder)
{
    // The walk's paths are the relative ones below "/".
    const QByteArray rel = folder.Path.mid(1, folder.Path.size() - 2);
    const bool sourceRemote = !m_upload;
    const bool targetExists = rel.isEmpty() ? m_targetRootExists : !m_missing.contains(rel);
    std::optional<TEntries> source = List(rel, sourceRemote);
    std::optional<TEntries> target = targetExists ? List(rel, !sourceRemote) : TEntries();
    if (!source || !target) {
        m_listingFailed = true;
        const bool remote = !source ? sourceRemote : !sourceRemote;
        QString text = QStringLiteral("cannot list %1").arg(Shown(rel, remote));
        if (remote && !m_session.Reason().isEmpty())
            text += QStringLiteral(": ") + m_session.Reason();
        Complain(m_run, text);
        return;
    }
    Keep(*source, rel, true);
    Keep(*target, rel, false);
    TSyncOptions options;
    options.NoCase = false;
    const TEntries &local = m_upload ? *source : *target;
    const TEntries &remote = m_upload ? *target : *source;
    // A name the source holds in any form is never deleted on the target, and a link on the
    // target side is never written through.
    QSet<QByteArray> sourceNames, targetLinks;
    for (const TSyncEntry &s : *source)
        sourceNames.insert(s.Name);
    for (const TSyncEntry &t : *target) {
        if (t.IsLink)
            targetLinks.insert(t.Name);
    }
    std::vector<bool> matched(target->size(), false);
    for (const TSyncRow &row : CompareFolders(local, remote, m_upload ? smUpload : smDownload, options)) {
        const TSyncEntry &s = (*source)[size_t(row.Source)];
        const QByteArray path = Child(rel, s.Name);
        if (row.Target >= 0)
            matched[size_t(row.Target)] = true;
        if (row.KindDiffers || targetLinks.contains(s.Name)) {
            Complain(m_run, QStringLiteral("left alone: %1 is a %2 here and a %3 on the other side")
                                .arg(Shown(path, sourceRemote), s.IsDir ? QStringLiteral("folder") : QStringLiteral("file"),
                                     targetLinks.contains(s.Name) ? QStringLiteral("link")
                                     : s.IsDir                    ? QStringLiteral("file")
                                                                  : QStringLiteral("folder")));
            continue;
        }
        if (!s.IsDir) {
            // A file changed without a change of size or date shows in its digest only.
            const bool sameSize = row.Target >= 0 && !(row.Status & (ssMissing | ssSizeDiffers));
            if (MirrorTransfers(row, m_cli.OnlyNewer) || (m_cli.Checksum && sameSize && DigestsDiffer(path, s.Size)))
                Plan(s, path);
            continue;
        }
        Enter(folder, s, path, row.Status & ssMissing);
    }
    for (size_t i = 0; i < target->size(); ++i) {
        const TSyncEntry &t = (*target)[i];
        if (!matched[i] && !sourceNames.contains(t.Name))
            m_extra.append({Child(rel, t.Name), t.IsDir && !t.IsLink});
    }
}

// A source folder: walked later, unless the walk's rules keep it out.
void TMirror::Enter(const TRemoteWalk::TFolder &folder, const TSyncEntry &source, const QByteArray &rel, bool missing)
{
    switch (m_walk->Sort(folder, {source.Name, source.IsDir, source.IsLink, source.Unique})) {
    case TRemoteWalk::rwFolder:
        if (missing) {
            m_folders << rel;
            m_missing.insert(rel);
        }
        break;
    case TRemoteWalk::rwLink: case TRemoteWalk::rwLoop:
        // A link to a folder, shown as the link or as a second sight of its folder.
        ++m_skipped;
        m_events.Skipped(Shown(rel, !m_upload));
        break;
    case TRemoteWalk::rwTooDeep:
        m_listingFailed = true;
        Complain(m_run, QStringLiteral("not walked: %1 lies more than %2 folders deep")
                            .arg(Shown(rel, !m_upload))
                            .arg(m_walk->MaxDepth()));
        break;
    default: break;
    }
}

// The server's digest of the remote file against the local file's. Where the server tells
// none, the files count as equal: size and date decided already.
bool TMirror::DigestsDiffer(const QByteArray &rel, qint64 size)
{
    TFtpCli *engine = m_session.Session().Engine();
    if (!m_digestChosen && engine) {
        m_digestChosen = true;
        TFtpFeatures features = engine->Features();
        m_digest = ChooseDigest(features);
        if (m_digest.NeedsOpts &&
            !m_session.Run([&](TFtpMainThread &s) { s.SendCommand("OPTS HASH " + m_digest.HashName); })) {
            features.HashAlgorithms.clear();
            m_digest = ChooseDigest(features);
        }
        if (m_digest.Algorithm == TDigestAlgorithm::None)
            Complain(m_run, QStringLiteral("the server tells no file digests: --checksum compares sizes and dates only"));
    }
    if (m_digest.Algorithm == TDigestAlgorithm::None)
        return false;
    const QByteArray path = RemotePath(rel);
    TFtpMainThread &session = m_session.Session();
    const int waitMs = session.WaitTimeoutMs();
    session.SetWaitTimeoutMs(DigestWaitMs(waitMs, size));
    const bool told = m_session.Run([&](TFtpMainThread &s) { s.SendCommand(DigestCommand(m_digest, path)); });
    session.SetWaitTimeoutMs(waitMs);
    if (!told)
        return false;
    const QByteArray server = ParseDigestReply(m_session.Session().LastReply(), m_digest, size);
    if (server.isEmpty())
        return false;
    TFileDigest local(m_digest.Algorithm);
    // A local file that cannot be read is no copy of anything.
    return !local.AddFile(LocalPath(rel)) || local.Hex() != server;
}

void TMirror::Plan(const TSyncEntry &source, const QByteArray &rel)
{
    TFtpInfo info = NewQueueItem(m_run);
    info.ReplaceMode = 1;  // a mirror replaces, never resumes onto an older copy
    info.RemoteFile = RemotePath(rel);
    info.LocalFile = LocalPath(rel);
    if (m_upload) {
        info.LocalSize = source.Size;
    } else {
        info.RemoteBase = RemotePath(rel.left(rel.lastIndexOf('/') + 1));
        info.RemoteSize = source.Size;
        info.SizeListed = true;
        info.RemoteDate = source.Date;
    }
    m_transfers.push_back(info);
}

// The target's root: a local one is made with its parents; a remote one too, when it cannot
// be listed.
bool TMirror::PrepareRoot()
{
    if (!m_upload) {
        m_targetRootExists = QFileInfo(m_localRoot).isDir();
        if (m_targetRootExists || m_cli.DryRun)
            return true;
        if (QDir().mkpath(m_localRoot)) {
            m_events.Created("local", m_localRoot);
            return true;
        }
        Complain(m_run, QStringLiteral("cannot make the folder %1").arg(m_localRoot));
        m_localFailed = true;
        return false;
    }
    if (ListRemote(QByteArray()))
        return true;
    m_targetRootExists = false;
    if (m_cli.DryRun) {
        m_events.Planned("create", Shown(QByteArray(), true));
        return true;
    }
    // Parents first; those that exist refuse, only the last one must be made.
    QByteArray path;
    bool made = false;
    for (const QByteArray &part : m_remoteRoot.split('/')) {
        if (part.isEmpty())
            continue;
        path += '/' + part;
        made = m_session.Run([&](TFtpMainThread &s) { s.MakeDir(path, true); });
    }
    if (made) {
        m_events.Created("remote", m_names.Decode(m_remoteRoot));
        return true;
    }
    Complain(m_run, QStringLiteral("cannot list or make %1: %2").arg(m_names.Decode(m_remoteRoot), m_session.Reason()));
    m_remoteFailed = true;
    return false;
}

bool TMirror::MakeFolders()
{
    for (const QByteArray &rel : std::as_const(m_folders)) {
        if (m_upload) {
            const QByteArray path = RemotePath(rel);
            if (!m_session.Run([&](TFtpMainThread &s) { s.MakeDir(path, true); })) {
                Complain(m_run, QStringLiteral("cannot make %1: %2").arg(m_names.Decode(path), m_session.Reason()));
                m_remoteFailed = true;
                if (m_session.Interrupted())
                    return false;
                continue;
            }
        } else if (!QDir().mkpath(LocalPath(rel))) {
            Complain(m_run, QStringLiteral("cannot make the folder %1").arg(LocalPath(rel)));
            m_localFailed = true;
            continue;
        }
        m_events.Created(SideName(m_upload), Shown(rel, m_upload));
    }
    return true;
}

// Only below the root, only names a listing gave, and never after any listing failed: an
// entry that seems to be missing on the source side may only have gone unlisted.
void TMirror::DeleteExtra()
{
    if (m_listingFailed) {
        Complain(m_run, QStringLiteral("a listing failed, so nothing is deleted"));
        return;
    }
    for (const auto &[rel, folder] : std::as_const(m_extra)) {
        bool ok;
        if (m_upload) {
            const QByteArray path = RemotePath(rel) + (folder ? "/" : "");
            ok = m_session.Run([&](TFtpMainThread &s) { s.DeleteList({path}, true); });
            m_remoteFailed = m_remoteFailed || !ok;
        } else {
            ok = RemoveLocal(LocalPath(rel));
            m_localFailed = m_localFailed || !ok;
        }
        if (ok) {
            ++m_deleted;
            m_events.Deleted(SideName(m_upload), Shown(rel, m_upload));
        } else {
            Complain(m_run, QStringLiteral("cannot delete %1").arg(Shown(rel, m_upload)));
        }
        if (m_session.Interrupted())
            return;
    }
}

int TMirror::Run()
{
    if (!PrepareRoot())
        return m_localFailed ? ExitFailure : ExitTransfer;
    Walk();
    if (m_session.Interrupted())
        return ExitTransfer;

    if (m_cli.DryRun) {
        for (const QByteArray &rel : std::as_const(m_folders))
            m_events.Planned("create", Shown(rel, m_upload));
        for (const TFtpInfo &f : m_transfers) {
            const QString remote = f.RemoteText();
            m_events.Planned(m_upload ? "upload" : "download", m_upload ? f.LocalFile : remote,
                             m_upload ? remote : f.LocalFile);
        }
        if (m_cli.Delete && !m_listingFailed) {
            for (const auto &extra : std::as_const(m_extra))
                m_events.Planned("delete", Shown(extra.first, m_upload));
        }
        return m_listingFailed ? ExitTransfer : ExitSuccess;
    }

    if (!MakeFolders())
        return ExitTransfer;
    TQueueResult result;
    if (!m_transfers.empty())
        result = RunQueue(m_run, m_events, m_transfers, m_upload);
    if (m_cli.Delete && !m_session.Interrupted())
        DeleteExtra();
    result.Summary.Skipped += m_skipped;
    result.Summary.Deleted = m_deleted;
    m_events.Summary(result.Summary);
    if (result.ExitCode != ExitSuccess)
        return result.ExitCode;
    if (m_listingFailed || m_remoteFailed)
        return ExitTransfer;
    return m_localFailed ? ExitFailure : ExitSuccess;
}

}  // namespace

int RunMirror(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "mirror", "URL LOCAL (the server's folder into LOCAL; --reverse: LOCAL onto the server)",
                          args, 2, 2);
    if (code >= 0)
        return code;
    if (run.Cli.Move) {
        Complain(run, QStringLiteral("--move does not go with mirror"));
        return ExitUsage;
    }
    QByteArray remote;
    if ((code = RemoteArg(run, run.Args[0], true, remote)) >= 0)
        return code;
    while (remote.size() > 1 && remote.endsWith('/'))
        remote.chop(1);
    const QString local = QFileInfo(run.Args[1]).absoluteFilePath();
    if (run.Cli.Reverse && !QFileInfo(local).isDir()) {
        Complain(run, QStringLiteral("no such folder: %1").arg(run.Args[1]));
        return ExitFailure;
    }
    if (!run.Cli.Reverse && QFileInfo(local).exists() && !QFileInfo(local).isDir()) {
        Complain(run, QStringLiteral("not a folder: %1").arg(run.Args[1]));
        return ExitFailure;
    }
    TCliEvents events(run.Cli.Json);
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        TMirror mirror(run, session, events, remote, local);
        return mirror.Run();
    });
}
