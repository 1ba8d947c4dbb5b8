#include "localfileops.h"

#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
QString Join(const QString &folder, const QString &name)
{
    return IncludeTrailingChar(folder, u'/') + name;
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString HomeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

// Each missing level of `folder`, readable by its user only.
bool MakePrivateFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    return parent != folder && MakePrivateFolder(parent)
        && QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The home trash as the desktop's trash specification makes it, with files/ and info/. Qt's
// own trashing, where the data folder is missing, files the entry below the program's working
// folder instead.
bool MakeHomeTrash()
{
    return MakePrivateFolder(HomeTrash() + QStringLiteral("/files")) && MakePrivateFolder(HomeTrash() + QStringLiteral("/info"));
}

// A trash's files/ folder: the home trash, or one at the top of another mount.
bool IsTrashFilesFolder(const QString &folder)
{
    const QFileInfo files(folder);
    if (files.fileName() != QLatin1String("files"))
        return false;
    const QString trash = QFileInfo(files.path()).absoluteFilePath();
    const QString uid = QString::number(getuid());
    return trash == QFileInfo(HomeTrash()).absoluteFilePath()
        || QFileInfo(trash).fileName() == QStringLiteral(".Trash-") + uid
        || (QFileInfo(trash).fileName() == uid && QFileInfo(QFileInfo(trash).path()).fileName() == QLatin1String(".Trash"));
}

// True when `path` went into a trash. An entry filed anywhere else goes back where it was.
bool MoveToTrash(const QString &path)
{
    QString inTrash;
    if (!MakeHomeTrash() && QStorageInfo(path).rootPath() == QStorageInfo(QDir::homePath()).rootPath())
        return false;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    const QFileInfo landed(inTrash);
    if (landed.isAbsolute() && IsTrashFilesFolder(landed.path()))
        return true;
    if (!inTrash.isEmpty() && QDir().rename(inTrash, path))
        QFile::remove(QFileInfo(landed.absolutePath()).path() + QStringLiteral("/info/") + landed.fileName()
                      + QStringLiteral(".trashinfo"));
    return false;
}
}  // namespace

QList<TDeleteOutcome> DeleteLocal(const QStringList &paths, const std::function<bool(const QString &)> &askDeleteForGood)
{
    QList<TDeleteOutcome> outcomes;
    for (const QString &path : paths) {
        TDeleteOutcome o;
        o.Path = path;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            o.Error = QStringLiteral("文件不存在");
        } else if (MoveToTrash(path)) {
            o.Kind = TDeleteOutcome::Trashed;
        } else if (askDeleteForGood && !askDeleteForGood(path)) {
            o.Kind = TDeleteOutcome::Kept;
        } else {
            errno = 0;
            const bool folder = info.isDir() && !info.isSymLink();
            const bool gone = folder ? DeleteFolder(path, true) : QFile::remove(path);
            o.Kind = gone ? TDeleteOutcome::Deleted : TDeleteOutcome::Failed;
            if (!gone)
                o.Error = errno ? SystemError() : QStringLiteral("无法删除其中的某些项目");
        }
        outcomes << o;
    }
    return outcomes;
}

QString CheckEntryName(const QString &name)
{
    if (name.isEmpty() || name == u'.' || name == QLatin1String(".."))
        return QStringLiteral("“%1”不能用作名称").arg(name);
    if (name.contains(u'/'))
        return QStringLiteral("名称中不能含有“/”");
    if (name.contains(QChar(0)))
        return QStringLiteral("名称中不能含有空字符");
    return {};
}

bool RenameLocal(const QString &folder, const QString &oldName, const QString &newName, QString &error)
{
    error = CheckEntryName(newName);
    if (!error.isEmpty())
        return false;
    const QString from = Join(folder, oldName), to = Join(folder, newName);
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        error = QStringLiteral("“%1”已存在").arg(newName);
        return false;
    }
    errno = 0;
    if (!QDir().rename(from, to)) {
        error = errno ? SystemError() : QStringLiteral("重命名失败");
        return false;
    }
    return true;
}

bool MakeLocalFolder(const QString &folder, const QString &name, QString &error)
{
    error = CheckEntryName(name);
    if (!error.isEmpty())
        return false;
    const QString path = Join(folder, name);
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        error = QStringLiteral("“%1”已存在").arg(name);
        return false;
    }
    errno = 0;
    if (!QDir().mkdir(path)) {
        error = errno ? SystemError() : QStringLiteral("无法创建文件夹");
        return false;
    }
    return true;
}
