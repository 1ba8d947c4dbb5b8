// libFuzzer target: any bytes as the record of TLS modes and character sets behind the site
// file's end marker, after a file of no to three sites (the first byte chooses). The sites
// always load; each gets a TLS mode that exists and a character set that is offered or auto,
// and what is written reads back the same.
#include "fuzzsupport.h"
#include "sitefile.h"
#include "tnamecodec.h"

#include <array>

namespace {

constexpr size_t kMaxSites = 3;
std::array<QByteArray, kMaxSites + 1> g_files;  // the site files without their record

TSiteFileContents Read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSiteFile(buffer, TOptions());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (size_t count = 0; count <= kMaxSites; ++count) {
        TSiteList sites;
        for (size_t i = 0; i < count; ++i) {
            sites.push_back(std::make_unique<TFtpSiteInfo>());
            sites.back()->Detail.Host = QStringLiteral("ftp.example.com");
        }
        const QByteArray file = WrittenBytes([&](QIODevice &out) { return WriteSiteFile(out, sites); });
        // The record: tag, version, count, per site its size, TLS mode and empty name, end marker.
        g_files[count] = file.chopped(4 + 2 + 4 + qsizetype(count) * (2 + 1 + 2) + 4);
        if (!file.sliced(g_files[count].size()).startsWith("TNSX"))
            std::abort();  // the record is laid out otherwise now: mend the size above
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = data[0] % (kMaxSites + 1);
    const TSiteFileContents read = Read(g_files[count] + FuzzBytes(data + 1, size - 1));
    if (read.Result != TSiteFileResult::Loaded || read.Sites.size() != count)
        std::abort();  // a damaged record costs the settings it holds, never the sites
    for (const auto &site : read.Sites) {
        QString standard;
        if (quint8(site->Detail.Tls) >= kTlsModeCount)
            std::abort();
        if (!TNameCodec::FindCharset(site->Detail.Charset, &standard) || standard != site->Detail.Charset)
            std::abort();
    }
    const QByteArray written = WrittenBytes([&](QIODevice &out) { return WriteSiteFile(out, read.Sites); });
    const TSiteFileContents again = Read(written);
    if (again.Result != TSiteFileResult::Loaded || again.Sites.size() != count)
        std::abort();
    for (size_t i = 0; i < count; ++i)
        if (again.Sites[i]->Detail.Tls != read.Sites[i]->Detail.Tls
            || again.Sites[i]->Detail.Charset != read.Sites[i]->Detail.Charset
            || again.Sites[i]->Detail.Verify != read.Sites[i]->Detail.Verify)
            std::abort();
    return 0;
}
