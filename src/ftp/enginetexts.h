#pragma once
// Texts the engine's files share: refusals and the reply of an aborted transfer.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace enginetexts {
inline QByteArray Text(const char *utf8) { return QByteArray(utf8); }
inline QString NotReady() { return QStringLiteral("FTP 组建未准备好"); }
inline QString NotConnected() { return QStringLiteral("FTP 组建未连接"); }
inline QString AlreadyConnected() { return QStringLiteral("FTP 组件已连接"); }
inline QByteArray Aborted() { return QByteArray("426 操作中断。"); }
}  // namespace enginetexts
