/*
 * Edits a site's proxy: a scheme combo above a panel with host, port, user and password. A scheme
 * change runs UpdateDetail before emitting SchemeChanged, so listeners already see the panel
 * enabled or disabled. The panel takes input only while SetUsable allows it and the scheme is not
 * 0.
 */
#include "tproxyeditor.h"

#include "dialogutil.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>

TProxyEditor::TProxyEditor(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_scheme = Named(new QComboBox(this), "cbProxyType");
    FillProxyCombo(m_scheme);
    AddRow(grid, 0, QStringLiteral("代理类型:"), m_scheme);
    m_detail = Named(new QWidget(this), "pProxyDetil");
    auto *detail = new QGridLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    m_host = Named(new QLineEdit(m_detail), "eProxyHost");
    m_port = Named(new TNumericEdit(1, 21, 65535, m_detail), "eProxyPort");
    m_user = Named(new QLineEdit(m_detail), "eProxyUser");
    m_password = Named(new QLineEdit(m_detail), "eProxyPass");
    m_password->setEchoMode(QLineEdit::Password);
    AddRow(detail, 0, QStringLiteral("主机:"), m_host);
    AddRow(detail, 1, QStringLiteral("端口:"), m_port);
    AddRow(detail, 2, QStringLiteral("用户名:"), m_user);
    AddRow(detail, 3, QStringLiteral("密码:"), m_password);
    grid->addWidget(m_detail, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(m_scheme, &QComboBox::currentIndexChanged, this, [this] {
        UpdateDetail();
        emit SchemeChanged();
    });
    // Makes the panel's starting state match the combo's initial selection.
    UpdateDetail();
}

void TProxyEditor::Show(const TSiteProxy &proxy)
{
    SelectProxyType(m_scheme, proxy.ProxyType);
    m_host->setText(proxy.ProxyHost);
    // A port of 0 or below is shown as 21.
    m_port->SetValue(proxy.ProxyPort > 0 ? proxy.ProxyPort : 21);
    m_user->setText(proxy.ProxyUser);
    m_password->setText(proxy.ProxyPassword);
}

void TProxyEditor::Store(TSiteProxy &proxy) const
{
    proxy.ProxyType = Scheme();
    proxy.ProxyHost = m_host->text();
    proxy.ProxyPort = m_port->Value();
    proxy.ProxyUser = m_user->text();
    proxy.ProxyPassword = m_password->text();
}

// Tests the port box's text, not its value, so an empty port box counts as not given.
bool TProxyEditor::ServerGiven() const { return !m_host->text().isEmpty() && !m_port->text().isEmpty(); }

int TProxyEditor::Scheme() const { return SelectedProxyType(m_scheme); }

void TProxyEditor::SetUsable(bool usable)
{
    m_usable = usable;
    UpdateDetail();
}

// Scheme 0 and SetUsable(false) each disable the panel on their own.
void TProxyEditor::UpdateDetail() { m_detail->setEnabled(m_usable && Scheme() != 0); }
