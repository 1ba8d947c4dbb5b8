// libFuzzer target: any text as a remote argument of tarnel-cli, with and without a stored
// site, and as an address the window opens. A path that is accepted can never carry a line break or NUL into a command, and its
// base name and parent always put it back together.
#include "remoteurl.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    for (bool siteMode : {false, true}) {
        TRemoteUrl url;
        QString error;
        if (!ParseRemoteUrl(text, siteMode, url, &error)) {
            if (error.isEmpty())
                std::abort();
            continue;
        }
        const QByteArray &path = url.Path;
        if (path.contains('\r') || path.contains('\n') || path.contains('\0'))
            std::abort();
        if (!siteMode && (url.Host.isEmpty() || !path.startsWith('/')))
            std::abort();
        if (!url.Port.isEmpty()) {
            const int port = url.Port.toInt();
            if (port < 1 || port > 65535)
                std::abort();
        }
        const QByteArray base = RemoteBaseName(path);
        const QByteArray parent = RemoteParent(path);
        if (base.contains('/') || (!parent.isEmpty() && !parent.endsWith('/')))
            std::abort();
        if (!path.startsWith(parent))
            std::abort();
        // The window's reading of an address differs only by the "/" that separates the host
        // from the path; a site's bare path reads the same.
        TRemoteUrl relative;
        const bool address = text.contains(QLatin1String("://"));
        if (!ParseRemoteUrl(text, siteMode, relative, &error, TUrlPath::HomeRelative) ||
            relative.Path != (address ? path.mid(1) : path) || relative.Host != url.Host)
            std::abort();
    }
    return 0;
}
