#pragma once
#include <QtCore/QList>
#include <QtCore/QString>

// The places a Linux file manager offers on its side bar, for the local pane's drive box:
// home, the file system's root, the user's bookmarked folders and mounted removable media.
struct TPlace {
    QString Caption;
    QString Path;  // ends with "/"
};

// The places of this desktop: `home`, "/", the existing folders of the GTK bookmark file
// `bookmarksFile`, and the volumes mounted below /media, /run/media and /mnt.
QList<TPlace> FileManagerPlaces(const QString &home, const QString &bookmarksFile);
// The bookmark file's lines "file:///path optional label" whose folders exist.
QList<TPlace> ReadBookmarkFile(const QString &bookmarksFile);
// The place that holds `path` most closely (longest path), or -1.
int PlaceOf(const QList<TPlace> &places, const QString &path);
// Where the GTK bookmark file is for this user.
QString DefaultBookmarkFile();
