#pragma once
#include "truststore.h"

#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Shows a server certificate that nobody trusts yet and lets the user trust it (accepted,
// remembered by the caller) or refuse it (rejected). Refusing is the default button.
class TfrmCertificate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCertificate(const TCertificateQuestion &question, QWidget *parent = nullptr);

private:
    QLabel *lbWarning = nullptr;
    QLineEdit *eServer = nullptr;
    QLineEdit *eFingerprint = nullptr;
    QLineEdit *eSubject = nullptr;
    QLineEdit *eIssuer = nullptr;
    QLineEdit *eValidFrom = nullptr;
    QLineEdit *eValidTo = nullptr;
    QPlainTextEdit *mErrors = nullptr;
    QPushButton *bTrust = nullptr;
    QPushButton *bReject = nullptr;
};
