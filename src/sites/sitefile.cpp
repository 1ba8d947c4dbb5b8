/*
 * Reads and writes the site store. ReadSiteFile checks the header, reads the entry count and then
 * each entry with ReadEntry, fitting the fields to the stored version. Only when the end marker
 * matches does it go on to the extension record, which fills each site's TLS mode, character set,
 * protocol, key file, digest check and keyring mark. WriteSiteFile always writes the newest
 * layout: header, count, entries, end marker, then the extension record built from the same sites
 * and marks. User names and passwords pass through EncryptPassword and DecryptPassword, and a
 * password the keyring holds is written as an empty string.
 */
#include "sitefile.h"

#include "connectionextras.h"
#include "pc1.h"
#include "recordstream.h"
#include "tnamecodec.h"

#include <algorithm>
#include <cmath>

namespace {

// ReadStoreHeader checks this tag and WriteStoreHeader writes it; a file without it reads as
// BadMagic with no entries.
const QByteArray kMagic = QByteArrayLiteral("TNSM");
// This tag is distinct from kMagic, so the record behind the end marker cannot be taken for a file
// header.
const QByteArray kExtensionMagic = QByteArrayLiteral("TNSX");

// The protocol, key file, TLS mode, character set, keyring marks and digest check behind the end marker, if the
// file has a whole record for these entries; otherwise the sites keep the defaults.
void ReadExtension(TRecordReader &r, TSiteFileContents &contents)
{
    TSiteList &sites = contents.Sites;
    // ReadConnectionExtras gets the site count and the end marker; when it returns nothing, the
    // loop condition fails at once and every site keeps its defaults and an empty mark.
    const auto extras = ReadConnectionExtras(r, kExtensionMagic, SITE_FILE_END, sites.size(), TNameCodec::FindCharset);
    for (size_t i = 0; extras && i < sites.size(); ++i) {
        const TConnectionExtras &e = (*extras)[i];
        sites[i]->Detail.Tls = e.Tls;
        sites[i]->Detail.Charset = e.Charset;
        sites[i]->Detail.Verify = e.Verify;
        sites[i]->Detail.Protocol = e.Protocol;
        sites[i]->Detail.KeyFile = e.KeyFile;
        // Folders take no mark even when the record holds a key for them. ReadSiteFile sized Marks
        // to Sites, so index i is always valid here.
        if (!e.KeyringKey.isEmpty() && !sites[i]->Tag.IsFolder)
            contents.Marks[i] = {e.KeyringKey, e.KeyringFields};
    }
}

QString ReadSecret(TRecordReader &r)
{
    // Secrets are stored as enciphered byte strings and decoded as UTF-8, the reverse of
    // WriteSecret.
    return QString::fromUtf8(DecryptPassword(r.ReadString()));
}

// A time sum or date another program wrote as NaN, infinite or beyond any calendar counts
// as none.
double Sane(double value, double none)
{
    // Example: NaN or 2e9 becomes `none`, while a date of 45000.5 passes unchanged.
    return std::isfinite(value) && std::abs(value) < 1e9 ? value : none;
}

// Version 258 kept the time sums as whole seconds.
double ReadSeconds(TRecordReader &r, int version)
{
    // Version 258 stores an unsigned 32-bit count; later versions store a double, and Sane turns a
    // bad one into 0.
    return version == 258 ? double(r.ReadUInt32()) : Sane(r.ReadDouble(), 0);
}

// The field order must match WriteEntry exactly for version 261. Older versions skip groups they
// lacked: before 258 there is no AuxText, passive flag or statistics; before 260 there is no
// proxy; before 261 there are no connection or transfer settings.
void ReadEntry(TRecordReader &r, int version, const TOptions &options, TFtpSiteInfo &e)
{
    e.Tag.IsFolder = r.ReadByte() != 0;
    e.Tag.Level = r.ReadInt32();
    e.Tag.Name = r.ReadText();
    if (version >= 258)
        e.Tag.AuxText = r.ReadText();
    e.Detail.Host = r.ReadText();
    e.Detail.Port = r.ReadInt32();
    e.Detail.UserName = ReadSecret(r);
    e.Detail.Password = ReadSecret(r);
    e.Detail.RemoteDir = r.ReadText();
    e.Detail.LocalDir = r.ReadText();
    e.Detail.Anonymous = r.ReadByte() != 0;
    // The byte must still be consumed, or every later field would be read one byte off.
    r.ReadByte();  // the stored AskPassword; recomputed below
    if (version >= 258) {
        e.Detail.Passive = r.ReadByte() != 0;
        e.UpFiles = r.ReadInt32();
        // Only 32 bits are stored; they are widened into the 64-bit counter.
        e.UpBytes = r.ReadUInt32();
        e.UpSpare = r.ReadInt32();
        e.UpSeconds = ReadSeconds(r, version);
        e.DownFiles = r.ReadInt32();
        e.DownBytes = r.ReadUInt32();
        e.DownSpare = r.ReadInt32();
        e.DownSeconds = ReadSeconds(r, version);
        e.Connects = r.ReadInt32();
        e.ConnectTries = r.ReadInt32();
        e.ConnectSeconds = ReadSeconds(r, version);
        // An unusable date falls back to -1, so the site shows as never connected.
        e.LastConnect = Sane(r.ReadDouble(), -1.0);
    } else {
        // Only PassiveMode 1 counts as passive.
        e.Detail.Passive = options.PassiveMode == 1;
        e.LastConnect = 0;  // statistics all zero: shown as never connected
    }
    // Versions before 260 store no proxy, so the port starts at 0 and falls to the 21 default
    // below.
    e.Proxy.ProxyPort = 0;
    if (version >= 260) {
        e.Proxy.UseOwnProxy = r.ReadInt32();
        e.Proxy.ProxyType = r.ReadInt32();
        e.Proxy.ProxyHost = r.ReadText();
        e.Proxy.ProxyPort = r.ReadInt32();
        e.Proxy.ProxyUser = ReadSecret(r);
        e.Proxy.ProxyPassword = ReadSecret(r);
    }
    // Example: a stored port of 0 or -5 becomes 21.
    if (e.Proxy.ProxyPort < 1)
        e.Proxy.ProxyPort = 21;
    // Before 261 these fields keep what `e` already held, which are the TFtpSiteInfo defaults when
    // ReadSiteFile calls this.
    if (version >= 261) {
        e.UseOwnConn = r.ReadInt32();
        e.ConnTimeout = r.ReadInt32();
        e.ConnRetries = r.ReadInt32();
        e.ConnDelay = r.ReadInt32();
        e.UseOwnTrans = r.ReadInt32();
        e.TransTimeout = r.ReadInt32();
        e.TransRetries = r.ReadInt32();
        e.TransDelay = r.ReadInt32();
    }
    // An anonymous site stored without a password gets the user's e-mail, or
    // AnonymousPlaceholder() when the options have none.
    if (e.Detail.Anonymous && e.Detail.Password.isEmpty())
        e.Detail.Password = options.UserEmail.isEmpty() ? AnonymousPlaceholder() : options.UserEmail;
    // This runs after the anonymous fill-in, so it sees the final password. Example: user "Bob"
    // with an empty password asks for one; "ANONYMOUS" never does.
    e.Detail.AskPassword =
        e.Detail.UserName.toLower() != QStringLiteral("anonymous") && e.Detail.Password.isEmpty();
}

void WriteSecret(TRecordWriter &w, const QString &text)
{
    w.WriteString(EncryptPassword(text.toUtf8()));
}

// Always writes the version 261 layout. Bits set in inKeyring blank the matching passwords,
// because the keyring holds them.
void WriteEntry(TRecordWriter &w, const TFtpSiteInfo &e, quint8 inKeyring)
{
    w.WriteByte(e.Tag.IsFolder ? 1 : 0);
    w.WriteInt32(e.Tag.Level);
    w.WriteText(e.Tag.Name);
    w.WriteText(e.Tag.AuxText);
    w.WriteText(e.Detail.Host);
    w.WriteInt32(e.Detail.Port);
    WriteSecret(w, e.Detail.UserName);
    // The user name is always written; only the password is blanked when kfPassword is set.
    WriteSecret(w, inKeyring & kfPassword ? QString() : e.Detail.Password);
    w.WriteText(e.Detail.RemoteDir);
    w.WriteText(e.Detail.LocalDir);
    w.WriteByte(e.Detail.Anonymous ? 1 : 0);
    w.WriteByte(e.Detail.AskPassword ? 1 : 0);
    w.WriteByte(e.Detail.Passive ? 1 : 0);
    w.WriteInt32(e.UpFiles);
    w.WriteUInt32(quint32(e.UpBytes));  // the stored format keeps the low 32 bits only
    w.WriteInt32(e.UpSpare);
    // Seconds are always written as doubles, which is why only version 258 reads them as whole
    // numbers.
    w.WriteDouble(e.UpSeconds);
    w.WriteInt32(e.DownFiles);
    w.WriteUInt32(quint32(e.DownBytes));
    w.WriteInt32(e.DownSpare);
    w.WriteDouble(e.DownSeconds);
    w.WriteInt32(e.Connects);
    w.WriteInt32(e.ConnectTries);
    w.WriteDouble(e.ConnectSeconds);
    w.WriteDouble(e.LastConnect);
    w.WriteInt32(e.Proxy.UseOwnProxy);
    w.WriteInt32(e.Proxy.ProxyType);
    w.WriteText(e.Proxy.ProxyHost);
    w.WriteInt32(e.Proxy.ProxyPort);
    WriteSecret(w, e.Proxy.ProxyUser);
    WriteSecret(w, inKeyring & kfProxyPassword ? QString() : e.Proxy.ProxyPassword);
    w.WriteInt32(e.UseOwnConn);
    w.WriteInt32(e.ConnTimeout);
    w.WriteInt32(e.ConnRetries);
    w.WriteInt32(e.ConnDelay);
    w.WriteInt32(e.UseOwnTrans);
    w.WriteInt32(e.TransTimeout);
    w.WriteInt32(e.TransRetries);
    w.WriteInt32(e.TransDelay);
}

}  // namespace

QString SiteFileErrorText()
{
    return QStringLiteral("打开站点管理器数据文件错误!");
}

TSiteFileContents ReadSiteFile(QIODevice &device, const TOptions &options)
{
    TSiteFileContents contents;
    TRecordReader r(device);
    // Gives the stored version, or nothing when the tag does not match.
    const std::optional<quint16> stored = ReadStoreHeader(r, kMagic);
    if (!stored) {
        contents.Result = TSiteFileResult::BadMagic;
        return contents;
    }
    contents.Version = *stored;
    // The count is not trusted: the loop below also stops at the first failed read.
    const qint32 count = r.ReadInt32();
    // Newer files are read as the newest layout we know; no older layout than 256 exists.
    const int version = std::clamp<int>(contents.Version, 256, SITE_FILE_VERSION);

    for (qint32 i = 0; i < count && !r.Failed(); ++i) {
        auto entry = std::make_unique<TFtpSiteInfo>();
        ReadEntry(r, version, options, *entry);
        // A partly read entry is dropped, so Sites holds only whole entries.
        if (!r.Failed())
            contents.Sites.push_back(std::move(entry));
    }
    const quint32 end = r.ReadUInt32();
    // A failed read or a wrong marker gives BadEnd while keeping the entries already read.
    contents.Result = !r.Failed() && end == SITE_FILE_END ? TSiteFileResult::Loaded : TSiteFileResult::BadEnd;
    // Resizing here gives BadEnd results one empty mark per site as well, and lets ReadExtension
    // index by site.
    contents.Marks.resize(contents.Sites.size());
    if (contents.Result == TSiteFileResult::Loaded)
        ReadExtension(r, contents);
    return contents;
}

bool WriteSiteFile(QIODevice &device, const TSiteList &sites, const TSiteKeyringMarks &marks)
{
    // Missing marks read as empty, so with a short or empty list every password goes into the
    // file.
    const auto mark = [&marks](size_t i) { return i < marks.size() ? marks[i] : TSiteKeyringMark(); };
    TRecordWriter w(device);
    WriteStoreHeader(w, kMagic, SITE_FILE_VERSION);
    w.WriteInt32(qint32(sites.size()));
    for (size_t i = 0; i < sites.size(); ++i)
        WriteEntry(w, *sites[i], mark(i).Fields);
    w.WriteUInt32(SITE_FILE_END);
    std::vector<TConnectionExtras> extras;
    extras.reserve(sites.size());
    for (size_t i = 0; i < sites.size(); ++i)
        extras.push_back({sites[i]->Detail.Tls, sites[i]->Detail.Charset, mark(i).Key, mark(i).Fields,
                          sites[i]->Detail.Verify, sites[i]->Detail.Protocol, sites[i]->Detail.KeyFile});
    // The extension record carries each entry's keyring key and fields, so a later read can find
    // the passwords.
    WriteConnectionExtras(w, kExtensionMagic, SITE_FILE_END, extras);
    // Reports only the writer's failure state; committing the file is left to the caller.
    return !w.Failed();
}
