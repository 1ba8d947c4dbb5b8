#pragma once
#include "sitetypes.h"

#include <QtWidgets/QWidget>

class QComboBox;
class QLineEdit;
class TNumericEdit;

// The proxy's log-in scheme and its server, user and password, as the connect dialog, the
// site manager and the options edit them: "代理类型:" `cbProxyType` above the panel
// `pProxyDetil` with `eProxyHost`, `eProxyPort`, `eProxyUser` and `eProxyPass`.
class TProxyEditor : public QWidget {
    Q_OBJECT
public:
    explicit TProxyEditor(QWidget *parent = nullptr);

    // Shows `proxy` (its UseOwnProxy is not the editor's); a port below 1 shows as 21.
    void Show(const TSiteProxy &proxy);
    // The fields shown, into `proxy`; its UseOwnProxy stays.
    void Store(TSiteProxy &proxy) const;
    int Scheme() const;
    // The server fields take input only for a scheme other than none, and while `usable`.
    void SetUsable(bool usable);

    // A proxy's host and port are filled in.
    bool ServerGiven() const;
    QLineEdit *HostBox() const { return m_host; }

signals:
    void SchemeChanged();

private:
    void UpdateDetail();

    QComboBox *m_scheme;
    QWidget *m_detail;
    QLineEdit *m_host;
    TNumericEdit *m_port;
    QLineEdit *m_user;
    QLineEdit *m_password;
    bool m_usable = true;
};
