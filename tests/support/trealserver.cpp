/*
 * Wraps exactly one of three server helpers behind a common interface chosen by TServerKind. The
 * constructor creates only the matching pointer, and every accessor dispatches by testing
 * m_pyftpd, then m_vsftpd, and falls back to m_proftpd.
 */
#include "trealserver.h"

TRealServer::TRealServer(TServerKind kind) : m_kind(kind)
{
    switch (kind) {
    case TServerKind::PyFtpd: m_pyftpd = std::make_unique<TPyFtpdServer>(); break;
    case TServerKind::Vsftpd: m_vsftpd = std::make_unique<TVsftpdServer>(); break;
    case TServerKind::ProFtpd: m_proftpd = std::make_unique<TProFtpdServer>(); break;
    case TServerKind::ProFtpdDigest: m_proftpd = std::make_unique<TProFtpdServer>(true); break;
    }
}

TRealServer::~TRealServer() = default;

bool TRealServer::IsRunning() const
{
    return m_pyftpd ? m_pyftpd->IsRunning() : m_vsftpd ? m_vsftpd->IsRunning() : m_proftpd->IsRunning();
}

QString TRealServer::ErrorText() const
{
    return m_pyftpd ? m_pyftpd->ErrorText() : m_vsftpd ? m_vsftpd->SkipReason() : m_proftpd->ErrorText();
}

quint16 TRealServer::Port() const
{
    return m_pyftpd ? m_pyftpd->Port() : m_vsftpd ? m_vsftpd->Port() : m_proftpd->PortText().toUShort();
}

QString TRealServer::Home() const
{
    return m_pyftpd ? m_pyftpd->Home() : m_vsftpd ? m_vsftpd->Home() : m_proftpd->Home();
}

// pyftpdlib shows its home as the root, so remote paths need no prefix. The other servers show
// real folders, so their root is the local home path.
QString TRealServer::Root() const { return m_pyftpd ? QString() : Home(); }

QString TRealServer::UserInfo() const
{
    return m_vsftpd ? QStringLiteral("anonymous:guest") : QStringLiteral("tester:secret");
}

QString TRealServer::Url(const QString &below) const
{
    return QStringLiteral("ftp://%1@127.0.0.1:%2%3").arg(UserInfo()).arg(Port()).arg(UrlPath(below));
}
