#pragma once
#include "sitetypes.h"

#include <QtWidgets/QDialog>

#include <unordered_map>

class QCheckBox;
class QComboBox;
class TValueLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TNumericEdit;
class TProxyEditor;
class TSiteManager;

// The site manager "站点管理器": the stored sites in their folders, each site's log-in,
// connection and transfer settings, proxy and statistics. It edits copies held by the tree
// and writes the whole tree into the store only on "保存并退出" (result 11) or "连接" (12).
class TfrmSiteManager : public QDialog {
    Q_OBJECT

public:
    static constexpr int mrSaved = 11, mrConnect = 12;

    TfrmSiteManager(TSiteManager &sites, const TOptions &options, QWidget *parent = nullptr);
    ~TfrmSiteManager() override;

    qint32 ChosenSiteId() const { return m_chosenSiteId; }
    QTreeWidget *Tree() const { return tvSites; }

    void bNewSiteClick();
    void bNewFolderClick();
    void bDeleteClick();
    void bSaveClick();
    void bConnectClick();
    void SaveAndClose(int result);
    void ResetStatistics(bool transfer);
    // Moves a node into `target` when that is a folder, else beside it.
    void MoveNode(QTreeWidgetItem *node, QTreeWidgetItem *target);

private:
    // One node's record, with the statistics the user reset in this window.
    struct TNodeRecord {
        TFtpSiteInfo Site;
        bool TransferReset = false, ConnectReset = false;
    };
    struct TNumberRow {
        TNumericEdit *Timeout, *Retries, *Delay;
    };

    // tfrmsitemanager.cpp: the tree, the buttons, storing.
    void BuildTree();
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const TFtpSiteInfo &site);
    void SortTree();
    void PostSort();
    bool IsSite(QTreeWidgetItem *node) const;
    TNodeRecord *Record(QTreeWidgetItem *node);
    QTreeWidgetItem *TargetFolder();
    QString UniqueChildName(QTreeWidgetItem *folder, const QString &base) const;
    void StoreTree();
    void CurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void ForgetNode(QTreeWidgetItem *node);
    bool CheckHost();
    bool CheckProxy();
    bool StoreShown();
    TFtpSiteInfo NewSiteTemplate() const;

    // tfrmsitemanager_pages.cpp: the four pages.
    void BuildPages(QTabWidget *pages);
    QWidget *BuildSitePage();
    QWidget *BuildAdvancePage();
    QWidget *BuildProxyPage();
    QWidget *BuildStatisticPage();
    void ShowEntry(QTreeWidgetItem *node);
    void ClearPage();
    void FillPage(const TNodeRecord &record);
    void FillStatistics(const TFtpSiteInfo &site);
    void StorePage(TFtpSiteInfo &site);
    void SetAnonymous(bool on, bool keep);
    void SetAskPassword(bool on, bool keep);
    void SetUseDefaults(bool transfer, bool on, bool keep);
    void UpdateProxyPanels();

    TSiteManager &m_sites;
    TOptions m_options;
    TFtpSiteInfo m_editBuffer;
    QTreeWidgetItem *m_shownNode = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    qint32 m_chosenSiteId = 0;
    bool m_changing = false;
    bool m_sortPosted = false;
    std::unordered_map<QTreeWidgetItem *, TNodeRecord> m_records;

    QTreeWidget *tvSites = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tsSite = nullptr, *tsStatistic = nullptr;
    QLineEdit *eSiteHost = nullptr, *eSiteUsername = nullptr, *eSitePassword = nullptr;
    QLineEdit *eSiteLocalDir = nullptr, *eSiteRemoteDir = nullptr;
    TNumericEdit *eSitePort = nullptr;
    QCheckBox *ckSiteAnonymous = nullptr, *ckSitePrompt = nullptr, *ckSitePassive = nullptr;
    QCheckBox *ckSiteVerify = nullptr;
    QComboBox *cbSiteTls = nullptr, *cbSiteCharset = nullptr;
    QCheckBox *ckAdvConnUseDef = nullptr, *ckAdvTransUseDef = nullptr;
    QWidget *pAdvConn = nullptr, *pAdvTrans = nullptr;
    TNumberRow m_conn{}, m_trans{};
    QCheckBox *ckProxyDefault = nullptr;
    TProxyEditor *pProxy = nullptr;
    QTreeWidget *lvTransfer = nullptr;
    TValueLabel *lStatConnection = nullptr, *lStatTime = nullptr, *lStatLast = nullptr;
    QPushButton *bConnect = nullptr;
};
