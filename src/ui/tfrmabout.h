#pragma once
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>

// The program's own icon, in every size it ships.
QIcon ProgramIcon();
// The help page's file, installed beside the program's share folder or made in the build tree
// the program came from; empty when neither exists.
QString HelpPage();

// 关于: the icon, the program and its version, the Qt it runs on and the licence.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
