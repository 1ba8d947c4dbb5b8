#pragma once
#include <QtCore/QByteArray>

// Remote paths: the server's bytes, folders separated by "/".

// The folder path with a "/" at its end ("/a" and "/a/" give "/a/").
QByteArray WithSlash(const QByteArray &path);

// The last component of a remote path ("/a/b/" gives "b") and the folder it lies in
// ("/a/b/" and "/a/b" give "/a/").
QByteArray RemoteBaseName(const QByteArray &path);
QByteArray RemoteParent(const QByteArray &path);

// True for a listed name that may become part of a local path: not "." or "..", no
// separator of either kind and no control character.
bool SafeName(const QByteArray &name);
