#pragma once
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// Opens the folder chooser at `folder` with `prompt` above the tree. True after "确定", with
// `folder` set to the chosen folder ending in "/"; false leaves `folder` as it was.
bool SelectFolder(QWidget *parent, const QString &prompt, QString &folder);

// The folder chooser "浏览文件夹": the local folders below the home folder and below "/",
// read as each node is opened, and "新建文件夹" to make one where the selection is.
class TfrmSelectFolder : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSelectFolder(QWidget *parent = nullptr);

    void SetPrompt(const QString &prompt);
    // Opens the tree down to `folder` and selects it; a folder that does not exist leaves the
    // home folder selected.
    void SetFolder(const QString &folder);
    QString SelectedFolder() const;  // "/" at its end; empty when nothing is selected
    void NewFolderClick();

private:
    QStandardItem *AddNode(QStandardItem *parent, const QString &name, const QString &path);
    void Populate(QStandardItem *node);
    void Refresh(QStandardItem *node);
    QStandardItem *ChildNamed(QStandardItem *node, const QString &name);
    QStandardItem *SelectedNode() const;
    void NameEdited(QStandardItem *item);
    void UpdateButtons();
    void PlaceAtBottomRight();

    QLabel *lPrompt = nullptr;
    QTreeView *tvFolders = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPushButton *bNewFolder = nullptr, *bOk = nullptr;
    bool m_filling = false;
};
