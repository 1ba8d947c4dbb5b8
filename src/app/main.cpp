// The desktop program: one instance per user and profile folder, then the main window.
#include "programfolders.h"
#include "sitefile.h"
#include "taccessiblecombobox.h"
#include "tcanberraplayer.h"
#include "tkeyring.h"
#include "tfrmmain.h"
#include "tmyfilestream.h"
#include "tquitsignals.h"
#include "tsingleinstance.h"
#include "tsitemanager.h"
#include "tthreaditem.h"
#include "uistyle.h"
#include "workspace.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

int main(int argc, char *argv[])
{
    TThreadItem::UsePlainThreadEventLoops();
    QApplication app(argc, argv);
    InstallAccessibleComboBoxes();
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    const QStringList args = QApplication::arguments().mid(1);
    InstallQtTranslations();
    // An argument starting with '/' is a switch such as "/u", never a URL, so only a first
    // argument without it is opened.
    const QString url = !args.isEmpty() && !args.first().startsWith(u'/') ? args.first() : QString();

    // The server name is derived from the profile folder, so one running copy is allowed per
    // profile folder; Claim succeeds only for the first.
    TSingleInstance instance(TSingleInstance::ServerName(ComputeProgramFolders().ProfileFolder));
    // A second start passes its URL, or a plain request to bring the window back, to the running
    // copy and ends with exit code 0.
    if (!instance.Claim()) {
        if (url.isEmpty())
            instance.SendRestore();
        else
            instance.SendOpen(url);
        return 0;
    }
    // "/u" in any case ends the program after the claim, before the program folders are started or
    // any site is loaded.
    if (!args.isEmpty() && args.first().toLower() == QStringLiteral("/u"))
        return 0;

    StartProgramFolders();
    TKeyring keyring(ProgramFolders().ProfileFolder);
    TSiteManager sites;
    sites.SetKeyring(&keyring);
    int result = 0;
    {
        // Ends before the sites are saved: its queue workers count into their statistics.
        TWorkspace workspace(sites);
        try {
            const TSiteFileResult loaded = sites.LoadSites(workspace.Options());
            // Only these two results are reported; the window opens anyway with whatever sites
            // were loaded.
            if (loaded == TSiteFileResult::BadMagic || loaded == TSiteFileResult::BadEnd)
                QMessageBox::critical(nullptr, QStringLiteral("Tarnel"), SiteFileErrorText());
        } catch (const EFOpenError &e) {
            QMessageBox::critical(nullptr, QStringLiteral("Tarnel"), e.Message());
        }
        TCanberraPlayer sounds;
        const TQuitSignals quitSignals;
        TfrmMain window(workspace, sounds);
        // Later starts reach the window through these connections: a restore request or a URL to
        // open.
        QObject::connect(&instance, &TSingleInstance::RestoreRequested, &window, &TfrmMain::RestoreFromOtherInstance);
        QObject::connect(&instance, &TSingleInstance::OpenRequested, &window, &TfrmMain::OpenUrlFromOtherInstance);
        window.show();
        if (!url.isEmpty())
            window.OpenUrl(url);
        result = QApplication::exec();
    }
    // The exit code stays the event loop's result even when the site file cannot be created.
    try {
        sites.SaveSites();
    } catch (const EFCreateError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tarnel"), e.Message());
    }
    sites.ClearSites();
    // The sites are cleared and the temporary folder removed only after saving, as the last steps
    // before exit.
    RemoveTempFolder();
    return result;
}
