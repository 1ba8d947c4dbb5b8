// The options command: the options window, and the settings it changed taking effect at once.
#include "tfrmmain.h"

#include "tfrmoptions.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"

#include <QtGui/QAction>

void TfrmMain::HookOptions()
{
    QAction *option = m_actions.value(QStringLiteral("acOption"));
    option->setText(QStringLiteral("选项(&O)..."));
    option->setIconText(QStringLiteral("选项"));
    option->setEnabled(true);
    connect(option, &QAction::triggered, this, &TfrmMain::acOptionExecute);
}

void TfrmMain::acOptionExecute()
{
    LoadSounds(*m_store, m_soundRows);
    TfrmOptions window(m_options, m_display, m_customExt, m_soundRows, this);
    window.OnPlaySound = [this](const TSoundEvent &row) { return PlaySoundRow(row); };
    if (window.exec() != QDialog::Accepted)
        return;
    m_options = window.Options();
    m_display = window.Display();
    m_customExt = window.CustomExt();
    m_soundRows = window.Sounds();
    SaveOptions(*m_store, m_options, m_sites.Keyring());
    SaveRegList(*m_store, kCustomExtKey, m_customExt);
    SaveDisplaySettings(*m_store, m_display);
    SaveSounds(*m_store, m_soundRows);
    m_store->Sync();

    ApplyOptions();
    ApplyDisplaySettings();
    m_logFile.SetOptions(m_options);
    m_logFailedShown = false;
    m_logFile.Reopen();
}

bool TfrmMain::PlaySoundRow(const TSoundEvent &row)
{
    if (PlaySoundEvent(m_sounds, row))
        return true;
    // Each reason once a run: a missing device would otherwise fill the log on every event.
    const QString problem = m_sounds.LastError();
    if (!problem.isEmpty() && !m_soundProblems.contains(problem)) {
        m_soundProblems.insert(problem);
        // Posted: the start-up sound plays before the log pane is emptied for its settings.
        QMetaObject::invokeMethod(this, [this, problem] { Log(lkError, problem, false, false); },
                                  Qt::QueuedConnection);
    }
    return false;
}
