#pragma once
#include "settingsio.h"
#include "sitetypes.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TNumericEdit;
class TProxyEditor;
class TSettingsStore;
class TSiteManager;

// The quick-connect dialog "连接到": a host typed or picked from the history, log-in,
// folders, passive mode and proxy. "确定" remembers the host in the history and as a site of
// the store; the caller connects with DialogSite (its password as typed, saved or not).
class TfrmConnectTo : public QDialog {
    Q_OBJECT

public:
    TfrmConnectTo(TSiteManager &sites, TSettingsStore &store, const TOptions &options, QWidget *parent = nullptr);
    ~TfrmConnectTo() override;  // writes the site file

    const TFtpSiteInfo &DialogSite() const { return m_site; }
    const QStringList &HostHistory() const { return m_history.Entries; }

    void bOkClick();

private:
    TFtpSiteInfo InitialSite() const;
    void FillDialog(const TFtpSiteInfo *site);
    void SetAnonymous(bool on);
    void UpdateProxyPanels();
    void HostChanged(const QString &text);
    void HistoryPicked(int index);
    void StoreSite();

    TSiteManager &m_sites;
    TSettingsStore &m_store;
    TOptions m_options;
    TFtpSiteInfo m_site;
    TRegList m_history;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *cbHost = nullptr;
    TNumericEdit *ePort = nullptr;
    QLineEdit *eUsername = nullptr, *ePassword = nullptr, *eRemoteDir = nullptr, *eLocalDir = nullptr;
    QCheckBox *ckAnonymous = nullptr, *ckSavePassword = nullptr, *ckPassive = nullptr, *ckUseDefault = nullptr;
    TProxyEditor *pProxy = nullptr;
    QPushButton *bOk = nullptr;
};
