#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QSet>

#include <deque>

// The rules every walk of a server's folder tree keeps (the folder search, the delete walk,
// mirror): breadth-first; links are never entered; each folder is entered once, by its path
// and, where the server gives one, by its unique fact (some servers list a link to a folder as
// the folder, with the unique fact of the folder it points to); no deeper than a limit. The
// walk itself lists nothing: its owner lists each folder that Next gives and hands back the
// names with Sort.
class TRemoteWalk
{
public:
    static constexpr int DefaultMaxDepth = 64;

    // What a listed name is to the walk.
    enum TKind {
        rwFile,
        rwLink,      // never entered; the owner decides what it is
        rwFolder,    // queued to be listed
        rwUnusable,  // ".", "..", or a name that cannot be used (see TNames)
        rwSeen,      // a folder entered already by the same path
        rwLoop,      // a folder whose unique fact was met before
        rwTooDeep,   // a folder below the depth limit
    };
    // Names that will become local paths must be safe there too (no "\", no controls);
    // names only sent back to the server need to be sendable.
    enum class TNames { Local, Remote };

    struct TFolder {
        QByteArray Path;  // ends in "/"
        int Depth = 0;    // 0 for a start folder
    };
    struct TName {
        QByteArray Name;
        bool IsDir = false;
        bool IsLink = false;
        QByteArray Unique;  // the server's unique fact, when it gives one
    };

    explicit TRemoteWalk(TNames names, int maxDepth = DefaultMaxDepth);

    // A folder to start from (depth 0); a path given twice is walked once.
    void Start(const QByteArray &folder, const QByteArray &unique = {});
    bool HasNext() const { return !m_queue.empty(); }
    TFolder Next();
    // What `name`, listed in `in`, is; a folder to enter is queued.
    TKind Sort(const TFolder &in, const TName &name);

    int MaxDepth() const { return m_maxDepth; }
    // The path of a name listed in `in`; a folder's ends in "/".
    static QByteArray PathOf(const TFolder &in, const QByteArray &name, TKind kind);

private:
    bool Usable(const QByteArray &name) const;

    const TNames m_names;
    const int m_maxDepth;
    std::deque<TFolder> m_queue;
    QSet<QByteArray> m_seenPaths;
    QSet<QByteArray> m_seenUnique;
};
