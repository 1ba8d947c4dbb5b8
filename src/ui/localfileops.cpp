#include "localfileops.h"

#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

namespace {
QString Join(const QString &folder, const QString &name)
{
    return IncludeTrailingChar(folder, u'/') + name;
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

QList<TDeleteOutcome> DeleteLocal(const QStringList &paths)
{
    QList<TDeleteOutcome> outcomes;
    for (const QString &path : paths) {
        TDeleteOutcome o;
        o.Path = path;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            o.Error = QStringLiteral("文件不存在");
        } else if (QFile::moveToTrash(path)) {
            o.Kind = TDeleteOutcome::Trashed;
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
