/*
 * Keeps the queue and seen-sets of one breadth-first walk. Start seeds depth-0 folders. The owner
 * calls Next while HasNext holds, lists the folder it gets, and passes each listed name to Sort.
 * Sort classifies the name and, only for a new folder within the depth limit, marks it as seen and
 * queues it one level deeper.
 */
#include "remotewalk.h"

#include "remotepath.h"

TRemoteWalk::TRemoteWalk(TNames names, int maxDepth) : m_names(names), m_maxDepth(maxDepth) {}

void TRemoteWalk::Start(const QByteArray &folder, const QByteArray &unique)
{
    const QByteArray path = WithSlash(folder);
    if (m_seenPaths.contains(path))
        return;
    m_seenPaths.insert(path);
    if (!unique.isEmpty())
        m_seenUnique.insert(unique);
    m_queue.push_back({path, 0});
}

TRemoteWalk::TFolder TRemoteWalk::Next()
{
    // Call only while HasNext is true; the queue must not be empty.
    TFolder folder = std::move(m_queue.front());
    m_queue.pop_front();
    return folder;
}

bool TRemoteWalk::Usable(const QByteArray &name) const
{
    // In Remote mode a backslash and controls other than CR, LF and NUL are accepted.
    if (m_names == TNames::Local)
        return SafeName(name);
    // CR, LF and NUL would end or cut the command the name is sent in.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\r') &&
           !name.contains('\n') && !name.contains('\0');
}

TRemoteWalk::TKind TRemoteWalk::Sort(const TFolder &in, const TName &name)
{
    // Checks run in this order: a name is judged usable first, then link, then file, and only real
    // folders reach the seen and depth tests.
    if (!Usable(name.Name))
        return rwUnusable;
    if (name.IsLink)
        return rwLink;
    if (!name.IsDir)
        return rwFile;
    const QByteArray path = in.Path + name.Name + '/';
    if (m_seenPaths.contains(path))
        return rwSeen;
    if (!name.Unique.isEmpty() && m_seenUnique.contains(name.Unique))
        return rwLoop;
    // With the limit 64, a folder at depth 64 is still listed, but its subfolders come back
    // rwTooDeep.
    if (in.Depth + 1 > m_maxDepth)
        return rwTooDeep;
    // Only queued folders are marked as seen, so one refused for depth is not recorded.
    m_seenPaths.insert(path);
    if (!name.Unique.isEmpty())
        m_seenUnique.insert(name.Unique);
    m_queue.push_back({path, in.Depth + 1});
    return rwFolder;
}

QByteArray TRemoteWalk::PathOf(const TFolder &in, const QByteArray &name, TKind kind)
{
    switch (kind) {
    case rwFolder: case rwSeen: case rwLoop: case rwTooDeep: return in.Path + name + '/';
    default: return in.Path + name;
    }
}
