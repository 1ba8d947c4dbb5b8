/*
 * Splits and checks remote path bytes by "/" alone, with no decoding or normalizing.
 */
#include "remotepath.h"

#include "escapedtext.h"

QByteArray WithSlash(const QByteArray &path)
{
    return path.endsWith('/') ? path : path + '/';
}

QByteArray RemoteBaseName(const QByteArray &path)
{
    QByteArray p = path;
    // Trailing slashes are dropped but a lone "/" is kept, so RemoteParent("/") gives "/",
    // RemoteBaseName("/") gives an empty name, and RemoteParent("a") gives an empty path.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p.mid(p.lastIndexOf('/') + 1);
}

QByteArray RemoteParent(const QByteArray &path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    return slash < 0 ? QByteArray() : p.left(slash + 1);
}

bool SafeName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !HasControls(name);
}
