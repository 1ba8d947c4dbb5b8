/*
 * Carries out single SFTP requests for the client: it resolves paths, lists folders, reads
 * attributes, and makes, removes, renames and changes entries. Each method first checks Ready()
 * and runs its request under a watchdog deadline set by a scoped TSftpWait. Server attributes
 * become TFtpDirInfo through InfoOf, which uses RightsText for the permission column; LastPart
 * supplies the name when only a path is known. A listing keeps its open directory in the shared
 * state so every exit can close it. Failures go through FailSftp, and the boolean methods return
 * its result.
 */
#include "sftpstate.h"

#include "daycount.h"
#include "mlsdparser.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace {
// The rights column of `ls -l`: type letter, then rwx with the set-id and sticky marks.
QByteArray RightsText(quint32 mode)
{
    // Any mode whose type bits match none of the cases, a regular file among them, keeps '-'.
    char type = '-';
    switch (mode & S_IFMT) {
    case S_IFDIR: type = 'd'; break;
    case S_IFLNK: type = 'l'; break;
    case S_IFCHR: type = 'c'; break;
    case S_IFBLK: type = 'b'; break;
    case S_IFIFO: type = 'p'; break;
    case S_IFSOCK: type = 's'; break;
    default: break;
    }
    return UnixRightsText(type, mode);
}

// The same marks as a Unix listing: a link counts as a folder until it is followed.
TFtpDirInfo InfoOf(sftp_attributes a, const QByteArray &name)
{
    TFtpDirInfo info;
    info.Name = name;
    const bool link = a->type == SSH_FILEXFER_TYPE_SYMLINK;
    info.IsDir = a->type == SSH_FILEXFER_TYPE_DIRECTORY || link;
    info.IsLink = link;
    // Each field is filled only when the server set its flag; otherwise it keeps TFtpDirInfo's
    // default.
    if (a->flags & SSH_FILEXFER_ATTR_SIZE)
        info.Size = qint64(a->size);
    if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
        info.ModTime = LocalDaysFromUtc(qint64(a->mtime));
    if (a->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
        info.Attributes = RightsText(a->permissions);
    // Names are preferred to numbers: the owner and group text is used only when both are present
    // and the owner is non-empty. Otherwise a flagged uid and gid give, for example, "1000 1000".
    if (a->owner && a->group && *a->owner)
        info.Owner = QByteArray(a->owner) + ' ' + QByteArray(a->group);
    else if (a->flags & SSH_FILEXFER_ATTR_UIDGID)
        info.Owner = QByteArray::number(a->uid) + ' ' + QByteArray::number(a->gid);
    return info;
}

// Returns the final component and ignores trailing slashes: "/a/b/" gives "b", "b" gives "b", "/"
// or "///" gives "/", and "" gives "".
QByteArray LastPart(const QByteArray &path)
{
    QByteArray trimmed = path;
    // The loop stops at one character, so the root keeps its slash.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    return slash < 0 || trimmed == "/" ? trimmed : trimmed.mid(slash + 1);
}
}  // namespace

// Canonicalizing "." asks the server for the folder the session starts in; an empty result means
// the request failed.
QByteArray TSftpClient::HomePath()
{
    QByteArray home;
    return RealPath(".", home) ? home : QByteArray();
}

// On success real holds the server's absolute form of path; on failure real is left untouched.
bool TSftpClient::RealPath(const QByteArray &path, QByteArray &real)
{
    if (!Ready())
        return false;
    TSftpWait wait(m_state->Watchdog, m_options.TimeoutMs);
    char *canonical = sftp_canonicalize_path(m_state->Sftp, path.constData());
    if (!canonical)
        return FailSftp(QStringLiteral("无法解析路径 ") + QString::fromUtf8(path));
    real = canonical;
    // The string is allocated by libssh, so it is freed with libssh's function after being copied
    // into real.
    ssh_string_free_char(canonical);
    return true;
}

bool TSftpClient::List(const QByteArray &folder, TListing &listing)
{
    // The listing is reset first, so a call that fails before reading returns no entries from an
    // earlier call.
    listing = {};
    listing.Format = TListingFormat::Mlsd;  // times to the second, in UTC
    if (!Ready())
        return false;
    TState &s = *m_state;
    const QString shown = QString::fromUtf8(folder);
    Log(QStringLiteral("列出 ") + shown);
    TSftpWait wait(s.Watchdog, m_options.TimeoutMs);
    sftp_dir dir = sftp_opendir(s.Sftp, folder.constData());
    if (!dir)
        return FailSftp(QStringLiteral("无法打开目录 ") + shown);
    // The handle is recorded before reading, so every exit path can close it through CloseDir.
    s.OpenDir = dir;
    // sftp_readdir returns null both at the end and on an error; sftp_dir_eof below tells the two
    // apart.
    while (sftp_attributes a = sftp_readdir(s.Sftp, dir)) {
        s.Watchdog.Arm(m_options.TimeoutMs);  // each reply is a wait of its own
        const QByteArray name(a->name);
        // The self and parent entries are dropped, so only real children are listed.
        if (name != "." && name != "..")
            listing.Entries.push_back(InfoOf(a, name));
        sftp_attributes_free(a);
    }
    const bool complete = sftp_dir_eof(dir);
    // An incomplete read fails the call, but the entries collected so far stay in listing.
    if (!complete) {
        FailSftp(QStringLiteral("无法读完目录 ") + shown);
        s.CloseDir();
        return false;
    }
    s.CloseDir();
    Log(QStringLiteral("%1 个条目").arg(listing.Entries.size()));
    return true;
}

// followLinks picks stat, which describes a link's target, over lstat, which describes the link
// itself. The name comes from path, because the attributes carry none.
bool TSftpClient::Stat(const QByteArray &path, TFtpDirInfo &info, bool followLinks)
{
    if (!Ready())
        return false;
    TSftpWait wait(m_state->Watchdog, m_options.TimeoutMs);
    sftp_session sftp = m_state->Sftp;
    sftp_attributes a = followLinks ? sftp_stat(sftp, path.constData()) : sftp_lstat(sftp, path.constData());
    if (!a)
        return FailSftp(QStringLiteral("无法读取属性 ") + QString::fromUtf8(path));
    info = InfoOf(a, LastPart(path));
    sftp_attributes_free(a);
    return true;
}

namespace {
// One SFTP request that answers 0 on success, under the time-out.
template <typename Call>
bool Request(TSftpWatchdog &dog, int timeoutMs, Call call)
{
    TSftpWait wait(dog, timeoutMs);
    // Any non-zero return, not only a negative one, counts as failure.
    return call() == 0;
}
}  // namespace

bool TSftpClient::MakeDir(const QByteArray &path, int mode)
{
    if (!Ready())
        return false;
    Log(QStringLiteral("新建目录 ") + QString::fromUtf8(path));
    // The || reaches FailSftp only when the request failed, so success returns true without
    // further logging.
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_mkdir(m_state->Sftp, path.constData(), mode_t(mode)); })
               || FailSftp(QStringLiteral("无法新建目录 ") + QString::fromUtf8(path));
}

bool TSftpClient::RemoveDir(const QByteArray &path)
{
    if (!Ready())
        return false;
    Log(QStringLiteral("删除目录 ") + QString::fromUtf8(path));
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_rmdir(m_state->Sftp, path.constData()); })
               || FailSftp(QStringLiteral("无法删除目录 ") + QString::fromUtf8(path));
}

bool TSftpClient::Remove(const QByteArray &path)
{
    if (!Ready())
        return false;
    Log(QStringLiteral("删除 ") + QString::fromUtf8(path));
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_unlink(m_state->Sftp, path.constData()); })
               || FailSftp(QStringLiteral("无法删除 ") + QString::fromUtf8(path));
}

bool TSftpClient::Rename(const QByteArray &from, const QByteArray &to)
{
    if (!Ready())
        return false;
    Log(QStringLiteral("重命名 %1 为 %2").arg(QString::fromUtf8(from), QString::fromUtf8(to)));
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_rename(m_state->Sftp, from.constData(), to.constData()); })
               || FailSftp(QStringLiteral("无法重命名 ") + QString::fromUtf8(from));
}

bool TSftpClient::Chmod(const QByteArray &path, int mode)
{
    if (!Ready())
        return false;
    // The mode is logged in octal and padded to three digits: 493 appears as 755, and 4 as 004.
    Log(QStringLiteral("设置属性 %1 %2").arg(mode, 3, 8, QLatin1Char('0')).arg(QString::fromUtf8(path)));
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_chmod(m_state->Sftp, path.constData(), mode_t(mode)); })
               || FailSftp(QStringLiteral("无法设置属性 ") + QString::fromUtf8(path));
}

bool TSftpClient::SetModTime(const QByteArray &path, qint64 utcSeconds)
{
    if (!Ready())
        return false;
    // sftp_utimes takes the access time first and the modification time second. Both microsecond
    // fields are zero, so only whole seconds are set.
    timeval times[2] = {{time_t(utcSeconds), 0}, {time_t(utcSeconds), 0}};  // access and modification alike
    return Request(m_state->Watchdog, m_options.TimeoutMs,
                   [&] { return sftp_utimes(m_state->Sftp, path.constData(), times); })
               || FailSftp(QStringLiteral("无法设置修改时间 ") + QString::fromUtf8(path));
}
