/*
 * Turns MLSD and MLST fact lines into the entries a LIST line gives. ParseMlsdLine separates the
 * facts from the name and reads the type, size, modify, unique and unix.* facts. The mode becomes
 * the rights text of a Unix listing through UnixRightsText. ParseMlstReply finds the one indented
 * line of an MLST reply and hands it to ParseMlsdLine, and IsFactsLine tells whether a LIST line
 * has the same fact layout.
 */
#include "mlsdparser.h"

#include "daycount.h"

#include <QtCore/QList>

namespace {

// "YYYYMMDDHHMMSS[.sss]" as UTC seconds since 1970; false for anything else.
bool ReadModify(QByteArrayView text, qint64 &seconds)
{
    if (text.size() < 14)
        return false;
    for (int i = 0; i < 14; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // Any digits after the dot are never read, so the time is kept to the whole second.
    if (text.size() > 14 && text[14] != '.')
        return false;
    const auto number = [&](int from, int count) { return text.sliced(from, count).toInt(); };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    // A second of 60 passes so that a leap second is not refused.
    if (!QDate::isValid(year, month, day) || year < 1 || hour > 23 || minute > 59 || second > 60)
        return false;
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// "0755", "100644" or "4755" as the ten-character rights text of a Unix listing; pyftpdlib
// writes "0o755".
QByteArray RightsText(char type, QByteArrayView mode)
{
    if (mode.startsWith("0o") || mode.startsWith("0O"))
        mode = mode.sliced(2);
    bool ok = false;
    // Base 8, so "755" reads as 493; an empty text after "0o" or any non-octal digit fails and
    // leaves the rights empty.
    const uint bits = mode.toUInt(&ok, 8);
    return ok ? UnixRightsText(type, bits) : QByteArray();
}

}  // namespace

QByteArray UnixRightsText(char type, uint mode)
{
    QByteArray text(10, '-');
    text[0] = type;
    static const char letters[] = "rwxrwxrwx";
    // 0400 >> i walks the nine permission bits from owner read down to other execute. For example,
    // 0644 gives "rw-r--r--".
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            text[1 + i] = letters[i];
    // A set-id or sticky bit puts a lower-case letter where x is set and an upper-case one where
    // it is not. For example, 04755 with type '-' gives "-rwsr-xr-x", and 04644 gives
    // "-rwSr--r--".
    const auto special = [&](uint bit, int at, char set, char unset) {
        if (mode & bit)
            text[at] = text[at] == '-' ? unset : set;
    };
    special(04000, 3, 's', 'S');
    special(02000, 6, 's', 'S');
    special(01000, 9, 't', 'T');
    return text;
}

bool ParseMlsdLine(QByteArrayView line, TFtpDirInfo &info)
{
    info = TFtpDirInfo();
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    // The facts end at the first blank; everything after it, blanks included, is the name.
    const qsizetype blank = line.indexOf(' ');
    // Without a blank, or with nothing after it, the line has no name, and info stays as reset.
    if (blank < 0 || blank + 1 >= line.size())
        return false;
    info.Name = line.sliced(blank + 1).toByteArray();
    // The pane shows a parent entry of its own; "." and ".." are never entries, whatever their type.
    if (info.Name == "." || info.Name == "..")
        return false;
    char type = '-';
    QByteArrayView mode, owner, group;
    bool haveSize = false;
    const QList<QByteArray> facts = line.first(blank).toByteArray().split(';');  // the views below point here
    for (QByteArrayView fact : facts) {
        const qsizetype equals = fact.indexOf('=');
        // Skips pieces without a fact name, such as the empty piece after the final ';'.
        if (equals <= 0)
            continue;
        const QByteArray name = fact.first(equals).toByteArray().toLower();
        const QByteArrayView value = fact.sliced(equals + 1);
        if (name == "type") {
            const QByteArray lowered = value.toByteArray().toLower();
            // Leaves the name "." or ".." so that the caller can tell these entries from a bad
            // line.
            if (lowered == "cdir" || lowered == "pdir") {
                info.Name = lowered == "cdir" ? "." : "..";
                return false;
            }
            if (lowered == "dir") {
                type = 'd';
            } else if (lowered.startsWith("os.unix=slink") || lowered.startsWith("os.unix=symlink")) {
                type = 'l';
            }
        } else if ((name == "size" || (name == "sizd" && !haveSize))) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0) {
                info.Size = size;
                haveSize = name == "size";
            }
        } else if (name == "modify") {
            qint64 seconds = 0;
            // A modify value that does not read leaves ModTime as it was reset.
            if (ReadModify(value, seconds))
                info.ModTime = LocalDaysFromUtc(seconds);
        } else if (name == "unique") {
            info.Unique = value.toByteArray();
        } else if (name == "unix.mode") {
            mode = value;
        } else if (name == "unix.owner" || (name == "unix.uid" && owner.isEmpty())) {
            owner = value;
        } else if (name == "unix.group" || (name == "unix.gid" && group.isEmpty())) {
            group = value;
        }
    }
    // Same marks as a Unix listing: a link counts as a folder until it is followed.
    info.IsDir = type == 'd' || type == 'l';
    info.IsLink = type == 'l';
    if (!mode.isEmpty())
        info.Attributes = RightsText(type, mode);
    if (!owner.isEmpty() || !group.isEmpty())
        info.Owner = (owner.toByteArray() + ' ' + group.toByteArray()).trimmed();
    return true;
}

bool IsFactsLine(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    // The facts need at least one byte before the ';' that ends them, and a name must follow the
    // blank.
    if (blank < 2 || blank + 1 >= line.size() || line[blank - 1] != ';')
        return false;
    for (QByteArrayView facts = line.first(blank - 1); !facts.isEmpty();) {
        const qsizetype semi = facts.indexOf(';');
        const QByteArrayView fact = semi < 0 ? facts : facts.first(semi);
        // Every piece must have a name before its '='. For example, "a=1;;b=2; x" fails on the
        // empty piece.
        if (fact.indexOf('=') <= 0)
            return false;
        facts = semi < 0 ? QByteArrayView() : facts.sliced(semi + 1);
    }
    return true;
}

bool ParseMlstReply(const QList<QByteArray> &lines, TFtpDirInfo &info)
{
    for (const QByteArray &line : lines)
        if (line.startsWith(' '))
            return ParseMlsdLine(QByteArrayView(line).sliced(1), info);
    // Reset so that the caller never sees a stale entry.
    info = TFtpDirInfo();
    return false;
}
