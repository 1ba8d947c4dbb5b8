#include "places.h"

#include "helpers.h"
#include "textlines.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QUrl>

namespace {
QString Folder(const QString &path)
{
    return IncludeTrailingChar(QDir::cleanPath(path), u'/');
}

bool Contains(const QString &folder, const QString &path)
{
    return path.startsWith(folder) || Folder(path) == folder;
}
}  // namespace

QList<TPlace> ReadBookmarkFile(const QString &bookmarksFile)
{
    QList<TPlace> places;
    QFile file(bookmarksFile);
    if (!file.open(QIODevice::ReadOnly))
        return places;
    ForEachLine(file.readAll(), [&](QByteArrayView raw) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype blank = line.indexOf(u' ');
        const QUrl url(blank < 0 ? line : line.left(blank));
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir())
            return true;
        const QString path = Folder(url.toLocalFile());
        const QString label = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        places << TPlace{label.isEmpty() ? QFileInfo(ExcludeTrailingChar(path, u'/')).fileName() : label, path};
        return true;
    });
    return places;
}

QList<TPlace> FileManagerPlaces(const QString &home, const QString &bookmarksFile)
{
    QList<TPlace> places{{QStringLiteral("主文件夹"), Folder(home)}, {QStringLiteral("文件系统"), QStringLiteral("/")}};
    places << ReadBookmarkFile(bookmarksFile);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = Folder(volume.rootPath());
        const bool removable = root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"))
                               || root.startsWith(QLatin1String("/mnt/"));
        if (!removable || !volume.isValid() || !volume.isReady())
            continue;
        const QString name = volume.displayName();
        places << TPlace{name.isEmpty() || name == volume.rootPath() ? QFileInfo(volume.rootPath()).fileName() : name,
                         root};
    }
    return places;
}

int PlaceOf(const QList<TPlace> &places, const QString &path)
{
    int best = -1;
    for (int i = 0; i < places.size(); ++i)
        if (Contains(places[i].Path, path) && (best < 0 || places[i].Path.size() > places[best].Path.size()))
            best = i;
    return best;
}

QString DefaultBookmarkFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/gtk-3.0/bookmarks");
}
