#pragma once
#include "soundevents.h"

#include <QtWidgets/QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The sound dialog: what one event plays, nothing, a system sound or a wave file.
class TfrmSound : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSound(QWidget *parent = nullptr);

    // Shows the row's name, kind, system sound and file.
    void SetRow(const TSoundEvent &row);
    // The row as the controls have it now.
    TSoundEvent Row() const;

    // Plays what "测试" asks for.
    std::function<bool(const TSoundEvent &row)> OnPlaySound;
    void TestClick();

private:
    void UpdateEnabling();

    TSoundEvent m_row;
    QLabel *lEvent;
    QRadioButton *rbNoSound, *rbSystem, *rbFile;
    QComboBox *cbSystem;
    QLineEdit *eFile;
    QPushButton *bBrowse, *bTest;
};
