/*
 * Works out once where the program's folders are and hands out that one set to every caller. The
 * folders come from the running executable, the standard documents and data locations, the
 * TARNEL_HOME variable and the system temporary folder. ComputeProgramFolders only reads these.
 * StartProgramFolders replaces the shared copy and creates the folders on disk. RemoveTempFolder
 * later deletes the temporary folder named in that same shared copy.
 */
#include "programfolders.h"

#include "helpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {
// Cleans the path and ends it with "/", so "/tmp/x/../y" becomes "/tmp/y/".
QString Folder(const QString &path)
{
    return IncludeTrailingChar(QDir::cleanPath(path), u'/');
}

// The static is built on its first use, so ProgramFolders works before StartProgramFolders;
// StartProgramFolders then overwrites it.
TProgramFolders &Current()
{
    static TProgramFolders folders = ComputeProgramFolders();
    return folders;
}
}  // namespace

TProgramFolders ComputeProgramFolders()
{
    TProgramFolders f;
    // Without an application object the program path is left empty rather than asked for.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    f.ProgramFolder = Folder(QFileInfo(program).absolutePath());
    f.ProgramFileName = QFileInfo(program).fileName();

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    f.DocumentsFolder = documents.isEmpty() ? QStringLiteral("/") : Folder(documents);

    const QString home = qEnvironmentVariable("TARNEL_HOME");
    if (!home.isEmpty()) {
        f.ProfileFolder = Folder(QDir(home).absolutePath());
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        f.ProfileFolder = Folder(data + QStringLiteral("/Orvanta/Tarnel"));
    }
    // The profile folder already ends in "/", so plain concatenation is enough here.
    f.DefaultLogFolder = f.ProfileFolder + QStringLiteral("Logs");
    f.TempFolder = Folder(QDir::tempPath().trimmed()) + QStringLiteral("Tarnel/");
    return f;
}

bool StartProgramFolders()
{
    Current() = ComputeProgramFolders();
    const TProgramFolders &f = Current();
    bool ok = QDir().mkpath(f.ProfileFolder);
    // mkpath comes before "&& ok", so every folder is still attempted after an earlier one fails.
    ok = QDir().mkpath(f.DefaultLogFolder) && ok;
    ok = QDir().mkpath(f.TempFolder) && ok;
    return ok;
}

const TProgramFolders &ProgramFolders()
{
    return Current();
}

QString TrustStoreFileName() { return ProgramFolders().ProfileFolder + QStringLiteral("TrustedCerts.txt"); }

bool RemoveTempFolder()
{
    const QString temp = ExcludeTrailingChar(Current().TempFolder, u'/');
    // A missing folder counts as removed, so this returns true when there is nothing to delete.
    return !QFileInfo::exists(temp) || DeleteFolder(temp, true);
}
