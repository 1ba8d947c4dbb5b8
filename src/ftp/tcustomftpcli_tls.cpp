// TLS: AUTH TLS or implicit TLS on the control connection, the verdict on the server's
// certificate, PBSZ and PROT, and the handshake of every data connection.
#include "tcustomftpcli.h"

#include "enginetexts.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslCipher>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

using namespace enginetexts;

quint16 TCustomFtpCli::ControlPort() const { return m_ctrl->peerPort(); }

void TCustomFtpCli::StartControlTls()
{
    m_tlsStarted = true;
    m_sslErrors.clear();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Data connections resume this session; servers insist on it (vsftpd's require_ssl_reuse).
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    m_ctrl->setSslConfiguration(config);
    m_ctrl->setPeerVerifyName(Host);
    m_ctrl->startClientEncryption();
}

// The reply to AUTH TLS. IfAvailable goes on in plain text only when the server does not
// know AUTH (5xx); a passing trouble (4xx) is a failure like any other.
void TCustomFtpCli::AuthReplied()
{
    if (m_resultCode == 0) {
        m_replyStep = nullptr;  // nothing may count before the handshake ends
        StartControlTls();
        return;
    }
    if (Tls == TTlsMode::IfAvailable && m_replyCode >= 500 && m_replyCode <= 599) {
        m_resultCode = 0;
        m_errorText.clear();
        Display(Text("! 服务器不支持 TLS, 以明文继续"));
        EndOpen();
        return;
    }
    FailTls(Text("500 服务器拒绝了 AUTH TLS: ") + m_lastReply);
}

// The handshake is done. A certificate the system does not trust needs the user's
// acceptance, stored or given now; the server hears nothing from us before it.
void TCustomFtpCli::ControlEncrypted()
{
    if (m_sslErrors.isEmpty()) {
        TlsEstablished();
        return;
    }
    TCertificateQuestion question = DescribeCertificate(m_ctrl->peerCertificate(), m_sslErrors);
    question.Server = TTrustStore::ServerKey(Host, ControlPort());
    const TTrustStore::TVerdict verdict =
        TrustStore ? TrustStore->Check(Host, ControlPort(), question.Fingerprint) : TTrustStore::tvUnknown;
    if (verdict == TTrustStore::tvTrusted) {
        TlsEstablished();
        return;
    }
    question.Changed = verdict == TTrustStore::tvChanged;
    m_awaitingAnswer = true;
    AwaitingAnswer(true);
    Display(Text("! 服务器证书未被信任, SHA-256 指纹 ") + question.Fingerprint.toLatin1());
    if (OnCertificateQuestion)
        OnCertificateQuestion(this, question);
    else
        AnswerCertificate(false);
}

void TCustomFtpCli::AnswerCertificate(bool trust)
{
    if (!m_awaitingAnswer)
        return;  // the connection went meanwhile, or the answer came twice
    m_awaitingAnswer = false;
    AwaitingAnswer(false);
    const QString fingerprint = CertificateFingerprint(m_ctrl->peerCertificate());
    if (!trust) {
        m_certificateRejected = true;
        FailTls(UntrustedCertificateReply(fingerprint));
        return;
    }
    if (TrustStore)
        TrustStore->Accept(Host, ControlPort(), fingerprint);
    TlsEstablished();
}

void TCustomFtpCli::TlsEstablished()
{
    m_tlsActive = true;
    Display(Text("! TLS 已建立: ") + m_ctrl->sessionCipher().protocolString().toLatin1() + ' ' +
            m_ctrl->sessionCipher().name().toLatin1());
    if (Tls == TTlsMode::Implicit) {
        ReadControl();  // the greeting may be waiting already
        return;
    }
    EndOpen();
}

void TCustomFtpCli::EndOpen()
{
    m_lastReply = m_greeting;
    m_replyCode = 220;
    SetState(esConnected);
    Finish(0);
}

// The open request fails and the connection goes: no log-in over an unprotected or
// unverified channel.
void TCustomFtpCli::FailTls(const QByteArray &text)
{
    m_lastReply = text;
    m_replyCode = m_resultCode = 500;
    m_errorText = text;
    Display("! " + text);
    CloseControl(true);
}

// ---- Protecting the data connections ----

void TCustomFtpCli::ProtectBufferDone()
{
    if (m_resultCode != 0) {
        Finish(m_resultCode);
        return;
    }
    SendRequest("PROT P", {200}, &TCustomFtpCli::ProtectDone);
}

void TCustomFtpCli::ProtectDone()
{
    if (m_resultCode != 0) {
        Finish(m_resultCode);
        return;
    }
    m_dataProtected = true;
    TPortCommand port;
    try {
        port = PreparePortCommand();
    } catch (const FtpException &e) {
        FailLocally(Text("500 ") + e.Message().toUtf8(), 500, 500);
        return;
    }
    SendRequest(port.Command, port.Accepted, port.Done);
}

// We are the TLS client on every data connection, also one the server opened to us, and we
// resume the control connection's session.
void TCustomFtpCli::StartDataTls(QTcpSocket *socket)
{
    auto *ssl = static_cast<QSslSocket *>(socket);
    m_dataHandshaking = true;
    ssl->setSslConfiguration(m_ctrl->sslConfiguration());
    ssl->setPeerVerifyName(Host);
    connect(ssl, &QSslSocket::sslErrors, this, &TCustomFtpCli::DataSslErrors);
    connect(ssl, &QSslSocket::encrypted, this, [this] {
        m_dataHandshaking = false;
        if (m_dataConnecting) {
            DataConnected(0);
        } else if (m_xfer.Dir != Direction::None) {
            DataReady();
            DataReadyRead();
        }
    });
    ssl->startClientEncryption();
}

// The data connection must show the certificate that the control connection showed and
// that was trusted there.
void TCustomFtpCli::DataSslErrors(const QList<QSslError> &)
{
    auto *ssl = qobject_cast<QSslSocket *>(m_data);
    if (ssl && !ssl->peerCertificate().isNull() && ssl->peerCertificate() == m_ctrl->peerCertificate())
        ssl->ignoreSslErrors();
}
