/*
 * Decides whether a downloaded file should be scanned, finds the scanner program, and launches it
 * detached with the configured arguments. When the scanner is missing or fails to start, the
 * result is a message text rather than an error code.
 */
#include "virusscan.h"

#include "helpers.h"
#include "settingsrecords.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

QStringList VirusScanArguments(const QString &commandLine, const QString &file)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%filename"), file);
    return arguments;
}

QString StartVirusScan(const TOptions &options, const QString &file)
{
    if (!options.UseAntiVirus)
        return {};
    // With only-types set, a file is not scanned unless ExtInList finds its suffix in AVType,
    // using ';' as the separator.
    if (options.AVOnlyTypes && !ExtInList(QFileInfo(file).suffix(), options.AVType, QLatin1Char(';')))
        return {};
    // A bare program name is looked up in PATH, as a shell would.
    const QString program = options.AVScanner.contains(QLatin1Char('/'))
                                ? options.AVScanner
                                : QStandardPaths::findExecutable(options.AVScanner);
    const QFileInfo scanner(program);
    // The configured name is tested, not the looked-up path, so an empty setting is refused
    // whatever the lookup returned; a name absent from PATH gives a path that is no file.
    if (options.AVScanner.isEmpty() || !scanner.isFile() || !scanner.isExecutable())
        return QStringLiteral("Can not scan downloaded file. The scanner software is missing! (%1: %2)")
            .arg(options.AVScanner, file);
    QProcess process;
    process.setProgram(scanner.absoluteFilePath());
    process.setArguments(VirusScanArguments(options.AVCmdLine, file));
    // The scan is not waited for and its result never reaches this program; only a failure to
    // launch is reported.
    if (!process.startDetached())
        return QStringLiteral("无法启动病毒扫描程序 %1 检查 %2。").arg(options.AVScanner, file);
    return {};
}
