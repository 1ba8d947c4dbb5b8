#include "tthreaditem.h"

#include "daycount.h"
#include "escapedtext.h"
#include "listing.h"
#include "mlsdparser.h"
#include "proxylogin.h"
#include "remotepath.h"
#include "remotewalk.h"
#include "tlistingstream.h"
#include "tnamecodec.h"
#include "tftpcli.h"
#include "threadcrypto.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtCore/QMutexLocker>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtNetwork/QSslSocket>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include <unistd.h>

TThreadItem::TThreadItem(QObject *parent) : QThread(parent)
{
    static const int registered = [] {
        qRegisterMetaType<TWorkerReport>();
        return 0;
    }();
    Q_UNUSED(registered);
    Connection.Password = PlaceholderPassword();
}

TThreadItem::~TThreadItem() = default;

void TThreadItem::StartKind(qint32 kind)
{
    m_kind = kind;
    // Given during the end hand-over of the item before: the running thread goes on with it.
    if (isRunning())
        m_next = true;
    else
        start();
}

void TThreadItem::AbortTransfer()
{
    m_abort = true;
    m_throttle.Wake();
    if (Pool)
        Pool->WakeAll();
    QMutexLocker lock(&m_engineMutex);
    if (m_engine)
        m_engine->CancelSoon();
    if (m_ahead)
        m_ahead->Abort();
}

void TThreadItem::UsePlainThreadEventLoops()
{
    if (!qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
}

void TThreadItem::Note(TFtpCli &engine)
{
    m_run.LastError = TNameCodec(Connection.Charset).Decode(engine.FailureText());
    if (engine.CertificateRejected())
        m_run.LastError += QStringLiteral("。传输队列不询问证书: 请先连接此站点并信任它");
}

// The first report comes an interval after the item's start, and the one at the end only
// when it tells something new: a small file costs one hand-over, not one per block and end.
void TThreadItem::EmitProgress(bool force)
{
    const qint64 now = m_progressClock.elapsed();
    if (force ? m_run.Position == m_run.ReportedPosition : now - m_run.LastProgressAt < ProgressIntervalMs)
        return;
    m_run.LastProgressAt = now;
    m_run.ReportedPosition = m_run.Position;
    emit Progress(ItemNo, m_run.Position, m_run.BytesDone);
}

void TThreadItem::run()
{
    const TThreadCryptoRelease cryptoRelease;
    do {
        m_next = false;
        RunItem();
        emit Finished(ItemNo);
    } while (m_next);
    PutKeptConnection();
}

std::unique_ptr<TFtpCli> TThreadItem::NewEngine()
{
    auto engine = std::make_unique<TFtpCli>();
    engine->OwnMessagePump = true;
    engine->OnControlClosed = [this](TCustomFtpCli *, int) { emit ConnectionClosed(ItemNo); };
    if (Trace) {
        // A kept engine serves only the same log-in, character set included.
        const TNameCodec names(Connection.Charset);
        engine->OnBeforeCommand = [this, names](TCustomFtpCli *, QByteArray &command) {
            emit Traced(true, names.Decode(LoggableCommand(command)));
        };
        engine->OnReplyLine = [this, names](TCustomFtpCli *e) { emit Traced(false, names.Decode(e->LastReply())); };
    }
    engine->OnTransferProgress = [this](TFtpCli *e, bool &abort, qint64 position) {
        if (!m_run.InTransfer)
            return;
        m_run.BytesDone = e->BytesDone();
        m_run.Position = position;
        const int limit = SpeedLimit.load(std::memory_order_relaxed);
        e->BlockSize = TCustomFtpCli::BlockSizeForLimit(limit);
        m_throttle.Throttle(m_run.BytesDone, limit, false);
        EmitProgress(false);
        if (m_abort)
            abort = true;
    };
    return engine;
}

// The engine kept from the item before, when it serves the same log-in and its connection
// is still quiet; else a new one, and the kept connection goes to the pool.
std::unique_ptr<TFtpCli> TThreadItem::EngineForItem(bool &loggedIn)
{
    loggedIn = m_kept && m_keptConnection.SameLogIn(Connection) && m_kept->ControlQuiet();
    if (loggedIn)
        return std::move(m_kept);
    if (m_kept) {
        PutKeptConnection();
        // The connection just put aside counts until it closes; the new one must fit.
        if (MaxConnections > 0)
            Pool->MakeRoom(Connection, MaxConnections);
    }
    return NewEngine();
}

void TThreadItem::PutKeptConnection()
{
    if (!m_kept)
        return;
    TIdleConnection idle = m_state;
    idle.Features = m_kept->Features();
    idle.Descriptor = -1;
    if (!m_abort && m_kept->ControlQuiet()) {
        const bool dataProtected = m_kept->DataProtected();
        if (!m_kept->TlsActive())
            idle.Descriptor = m_kept->ReleaseControl();
        else if (QSslSocket *socket = m_kept->ReleaseTlsControl()) {
            idle.Descriptor = socket->socketDescriptor();
            idle.Tls = std::make_shared<TPooledTls>(socket, dataProtected);
        }
    }
    if (idle.Descriptor >= 0) {
        Pool->Put(m_keptConnection, idle);
    } else {
        m_kept->Cancel();
        Pool->Closed(m_keptConnection);
    }
    m_live = false;
    m_kept.reset();
}

void TThreadItem::RunItem()
{
    m_run = TItemRun();
    m_throttle.Reset();
    bool loggedIn = false;
    std::unique_ptr<TFtpCli> engine = EngineForItem(loggedIn);
    engine->RemoteDir = "/";
    engine->Passive = Connection.Passive;
    engine->Utf8Names = Connection.UsesUtf8Names();
    engine->LocalFile = LocalFile;
    engine->RemoteFile = RemoteFile;
    engine->SetWaitTimeoutMs(WaitMs());
    {
        QMutexLocker lock(&m_engineMutex);
        m_engine = engine.get();
    }
    m_progressClock.start();

    if (m_kind == kUpload || m_kind == kDownload || m_kind == kDownloadMove) {
        QFile local(LocalFile);
        m_run.LocalSize = !LocalFile.isEmpty() && local.open(QIODevice::ReadOnly) ? local.size() : 0;
    }

    qint32 outcome = woFailed;
    if (!m_abort && (loggedIn || Connect(*engine)) && !m_abort) {
        emit LoggedIn(ItemNo);
        if (m_kind == kUpload)
            outcome = Upload(*engine);
        else if (m_kind == kSearch)
            outcome = Search(*engine);
        else if (m_kind == kDownload || m_kind == kDownloadMove)
            outcome = Download(*engine);
    } else {
        Note(*engine);
    }
    TItemFailure failure = TItemFailure::None;
    if (outcome == woFailed || outcome == woIncomplete)
        failure = engine->LocalFault() || m_run.LocalFailure ? TItemFailure::Local : TItemFailure::Remote;
    // A file the server refuses (Permanent) leaves the connection as sound as a transfer; a
    // finished folder search leaves it for the downloads it found.
    const bool reusable = Pool && m_live && !m_abort &&
                          (outcome == woDownloaded || outcome == woUploaded || outcome == woSkipped ||
                           outcome == woSearched || (outcome == woFailed && m_run.Permanent));
    if (!reusable)
        EndConnection(*engine, outcome);

    TWorkerReport report;
    report.ItemNo = ItemNo;
    report.Outcome = outcome;
    report.Failure = failure;
    report.LastError = m_run.LastError;
    report.Permanent = m_run.Permanent;
    report.BytesDone = m_run.BytesDone;
    report.ElapsedSeconds = m_run.ElapsedSeconds;
    report.RemoteSize = m_run.RemoteSize;
    report.RemoteDate = m_run.RemoteDate;
    report.DateKept = m_run.DateKept;
    report.Verified = DigestName(m_run.Verified);
    report.Mismatch = m_run.Mismatch;
    {
        QMutexLocker lock(&m_engineMutex);
        m_engine = nullptr;
    }
    // Kept for the next item of the thread; the pool gets it when no such item comes.
    if (reusable) {
        m_kept = std::move(engine);
        m_keptConnection = Connection;
    }
    engine.reset();
    emit Result(report);
}

// Walks the log-in plan of the connection: Open, then every step; a USER answered 230
// makes the PASS after it needless.
bool TThreadItem::LogIn(TFtpCli &e)
{
    e.TrustStore = TrustStore;
    return e.LogIn(Connection, m_abort);
}

bool TThreadItem::Connect(TFtpCli &e)
{
    if (!Pool) {
        m_state = TIdleConnection();
        return LogIn(e) && ReadFeatures(e);
    }
    if (const auto idle = Pool->Take(Connection); idle && Resume(e, *idle))
        return true;
    // Counted from the start, so that a worker refused meanwhile knows this one may succeed.
    Pool->Opened(Connection);
    m_live = true;
    m_state = TIdleConnection();
    if (LogIn(e) && ReadFeatures(e))
        return true;
    Pool->Closed(Connection);
    m_live = false;
    // A server that allows a user only so many connections refuses one more: this item
    // waits for a connection of ours to come free.
    while (!m_abort && Pool->Live(Connection) > 0) {
        const auto idle = Pool->WaitForIdle(Connection, m_abort);
        if (idle && Resume(e, *idle))
            return true;
    }
    return false;
}

// Takes over a pooled connection; one idle for long is asked whether it still serves.
bool TThreadItem::Resume(TFtpCli &e, const TIdleConnection &idle)
{
    m_live = true;
    m_state = idle;
    m_state.Tls.reset();
    const bool adopted = idle.Tls ? e.AdoptTlsControl(idle.Tls->Take(), idle.Tls->DataProtected)
                                  : e.AdoptControl(idle.Descriptor);
    if (adopted && !m_abort && (idle.IdleMs < Pool->NoopAfterMs || e.Noop())) {
        e.SetFeatures(idle.Features);
        return true;
    }
    e.Cancel();
    Pool->Closed(Connection);
    m_live = false;
    return false;
}

// A refused FEAT leaves the connection as sound as before: only one that broke fails.
bool TThreadItem::ReadFeatures(TFtpCli &e)
{
    return !m_abort && e.Feat();
}

// A connection that serves no further item ends as every run without a pool ends: QUIT,
// or a cancel after a failure or a skip.
void TThreadItem::EndConnection(TFtpCli &e, qint32 outcome)
{
    if (outcome == woFailed || outcome == woSkipped)
        e.Cancel();
    else if (e.IsConnected())
        e.Quit();
    if (m_live)
        Pool->Closed(Connection);
    m_live = false;
}

// The item's transfer type; a reused connection that has it already is not asked again.
void TThreadItem::SetType(TFtpCli &e)
{
    const char wanted = Binary ? 'I' : 'A';
    if (Pool && m_state.Type == wanted)
        return;
    const bool ok = Binary ? e.TypeBinary() : e.TypeAscii();
    m_state.Type = ok ? wanted : 0;
}

// The local day count of an MDTM reply's "YYYYMMDDhhmmss" (UTC); -1 when it is no such time.
static double MdtmDays(const QByteArray &digits)
{
    bool ok = digits.size() == 14 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto field = [&](int from, int length) { return ok ? digits.mid(from, length).toInt(&ok) : 0; };
    const int y = field(0, 4), mo = field(4, 2), d = field(6, 2), h = field(8, 2), mi = field(10, 2), s = field(12, 2);
    if (!ok || !QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 60)
        return -1.0;
    return LocalDaysFromUtc(DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

// MLST where the server announced it: existence, size and date in one round trip, in either
// transfer type, so ASCII items need no listing either. It comes after SIZE: some servers
// answer MLST of a link with the link's own size. False when another check must decide:
// MLST refused, a link, a folder, or facts without a size.
bool TThreadItem::FactsCheck(TFtpCli &e)
{
    if (!e.Features().Mlsd || m_abort)
        return false;
    m_run.RemoteSize = -1;
    m_run.RemoteDate = -1.0;
    const bool ok = e.Command("MLST " + RemoteFile, {250});
    Note(e);
    if (!ok)
        return e.FailureCode() == 550;  // no such file
    TFtpDirInfo info;
    if (!ParseMlstReply(e.ReplyLines(), info) || info.IsDir || info.Size < 0)
        return false;
    m_run.RemoteSize = info.Size;
    m_run.RemoteDate = info.ModTime;
    return true;
}

// SIZE (and MDTM for downloads) in place of a listing, where the server offers them; a
// download whose size was listed asks no SIZE. Binary items only: servers refuse or bend
// SIZE in ASCII mode. False when the listing must decide.
bool TThreadItem::SizeCheck(TFtpCli &e)
{
    if (!e.Features().Size || !Binary || m_abort)
        return false;
    SetType(e);
    e.RemoteFile = RemoteFile;
    m_run.RemoteSize = -1;
    m_run.RemoteDate = -1.0;
    m_run.SizeListed = m_kind != kUpload && ListedSize >= 0;
    if (m_run.SizeListed) {
        m_run.RemoteSize = ListedSize;
    } else if (!e.Size()) {
        Note(e);
        return e.FailureCode() == 550;  // no such file
    } else {
        m_run.RemoteSize = e.RemoteSize();
    }
    if (m_kind != kUpload && KeepDates && e.Features().Mdtm && e.Command("MDTM " + RemoteFile, {213}))
        m_run.RemoteDate = MdtmDays(e.LastReply().mid(4, 14));
    return true;
}

bool TThreadItem::ListTarget(TFtpCli &e)
{
    // The listing of one name: anything much longer is a folder or a hostile server, and is
    // never held whole.
    TListingStream listing(OneNameListingLines);
    e.LocalStream = &listing;
    e.ListWithMlsd = false;  // MLSD lists folders only
    e.RemoteFile = RemoteFile;
    const bool ok = e.Dir();
    Note(e);
    e.LocalStream = nullptr;
    e.LocalFile = LocalFile;
    m_run.ListParsed = false;
    m_run.ListedLink = false;
    if (ok && e.ReplyCode() == 226) {
        m_run.ListParsed = true;
        m_run.RemoteSize = -1;
        m_run.RemoteDate = -1.0;
        const std::shared_ptr<const TListing> parsed = listing.Finish();
        if (!parsed->Entries.empty()) {
            const TFtpDirInfo &info = parsed->Entries.front();
            m_run.RemoteSize = info.Size;
            m_run.RemoteDate = info.ModTime;
            m_run.ListedLink = info.IsLink;
        }
    }
    return ok;
}

bool TThreadItem::UploadTargetExists(TFtpCli &e)
{
    if (SizeCheck(e) || FactsCheck(e))
        return m_run.RemoteSize != -1;
    if (ListTarget(e) && m_run.ListParsed)
        return m_run.RemoteSize != -1;
    const bool exists = !m_abort && e.Size();
    if (exists)
        m_run.RemoteSize = e.RemoteSize();
    return exists;
}

qint32 TThreadItem::Upload(TFtpCli &e)
{
    m_run.RemoteSize = -1;
    // An overwrite does the same whether the target exists or not: with a pool nothing asks.
    const bool exists = !(Pool && ReplaceMode == 1) && UploadTargetExists(e);
    if (m_abort)
        return woFailed;
    SetType(e);

    if (exists && ReplaceMode == 0)
        return woSkipped;
    // A target longer than the source is no part of it: resuming would send nothing and call
    // the other file done. It is overwritten from the start instead.
    bool resume = exists && ReplaceMode == 3 && m_run.RemoteSize <= m_run.LocalSize;
    const TDigestPlan plan = DigestPlan(e);
    for (int attempt = 0;; ++attempt) {
        TFileDigest streamed(plan.Algorithm);
        e.Digest = plan.Algorithm != TDigestAlgorithm::None && !resume ? &streamed : nullptr;
        const bool sent = Transfer(e, true, resume, resume ? m_run.RemoteSize : 0);
        e.Digest = nullptr;
        if (!sent)
            return m_run.TransferOutcome;
        if (plan.Algorithm == TDigestAlgorithm::None || m_abort)
            break;
        // A resumed file is read once more whole; the bytes sent were digested as they went.
        const TCheck check = CheckDigest(e, plan, streamed, !resume, LocalFile);
        if (check != TCheck::Differ)
            break;
        if (attempt > 0 || m_abort)
            return woFailed;
        emit Notice(ItemNo, m_run.LastError + QStringLiteral(", 重新上传"));
        resume = false;  // from the first byte: the server's copy is wrong somewhere
    }
    if (MoveSource) {
        const qint64 sourceSize = QFileInfo(LocalFile).size();
        const qint64 targetSize = !m_abort && UploadTargetExists(e) ? m_run.RemoteSize : -1;
        if (!TargetWhole(targetSize, sourceSize, resume))
            return woIncomplete;
    }
    if (SetRemoteDate && !m_abort) {
        m_run.DateKept = KeepLocalDate(e);
        // Else the time the server gave the file, by which a later comparison knows the pair.
        if (!m_run.DateKept && !m_abort)
            ReadRemoteDate(e);
    }
    return woUploaded;
}

// Gives the uploaded file the local file's modification time (UTC), by the first command the
// server takes: MFMT where announced, MDTM with a time (vsftpd), SITE UTIME (ProFTPD). One the
// server refused is not tried again on this connection.
bool TThreadItem::KeepLocalDate(TFtpCli &e)
{
    const QDateTime modified = QFileInfo(LocalFile).lastModified().toUTC();
    if (!modified.isValid())
        return false;
    const QByteArray stamp = modified.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    struct TWay {
        quint8 Bit;
        bool Offered;
        QByteArray Command;
        QList<int> Accepted;
    };
    const TWay ways[] = {
        {1, e.Features().Mfmt, "MFMT " + stamp + ' ' + RemoteFile, {213}},
        {2, e.Features().Mdtm, "MDTM " + stamp + ' ' + RemoteFile, {213}},
        {4, true, "SITE UTIME " + RemoteFile + ' ' + stamp + ' ' + stamp + ' ' + stamp + " UTC", {200, 250}},
    };
    for (const TWay &way : ways) {
        if (!way.Offered || (m_state.DatesRefused & way.Bit))
            continue;
        if (m_abort || !e.IsConnected())
            return false;
        if (e.Command(way.Command, way.Accepted))
            return true;
        if (e.IsConnected() && !e.TimedOut())
            m_state.DatesRefused |= way.Bit;
    }
    return false;
}

void TThreadItem::ReadRemoteDate(TFtpCli &e)
{
    m_run.RemoteDate = -1.0;
    if (e.Features().Mdtm && e.Command("MDTM " + RemoteFile, {213}))
        m_run.RemoteDate = MdtmDays(e.LastReply().mid(4, 14));
    else if (!FactsCheck(e))
        ListTarget(e);
}

// Whether the source of a move may go: the target has the source's size. Where sizes cannot
// be compared (ASCII changes line ends, or the size is unknown), only a transfer from the first
// byte that the server confirmed counts.
bool TThreadItem::TargetWhole(qint64 targetSize, qint64 sourceSize, bool resumed)
{
    const bool known = targetSize >= 0 && sourceSize >= 0;
    if (!resumed && (!Binary || !known))
        return true;
    if (known && targetSize == sourceSize)
        return true;
    if (known) {
        m_run.LastError = QStringLiteral("目标文件 %1 字节, 源文件 %2 字节: 源文件未删除").arg(targetSize).arg(sourceSize);
    } else {
        m_run.LastError = QStringLiteral("无法确认目标文件完整: 源文件未删除");
        m_run.Permanent = true;  // asking again learns no more
    }
    return false;
}

// The digest the server will be asked for after a binary transfer; None when verification is
// off or the server tells none. A HASH on another algorithm is switched by OPTS HASH first; a
// server that refuses the switch is asked by its X-command, if any.
TDigestPlan TThreadItem::DigestPlan(TFtpCli &e)
{
    if (!Verify || !Binary || m_abort)
        return TDigestPlan();
    TDigestPlan plan = ChooseDigest(e.Features());
    if (!plan.NeedsOpts)
        return plan;
    TFtpFeatures features = e.Features();
    if (e.Command("OPTS HASH " + plan.HashName, {200}))
        features.HashCurrent = plan.HashName;
    else
        features.HashAlgorithms.clear();
    e.SetFeatures(features);  // kept with a pooled connection
    return e.IsConnected() && !m_abort ? ChooseDigest(features) : TDigestPlan();
}

// Asks the server for the digest of RemoteFile and compares it with the client's: the one
// taken while the bytes moved, or else that of `localFile` read whole. A server that tells no
// digest for the file (refused, another algorithm, part of the file) leaves it unchecked.
TThreadItem::TCheck TThreadItem::CheckDigest(TFtpCli &e, const TDigestPlan &plan, TFileDigest &streamed,
                                             bool streamedWhole, const QString &localFile)
{
    e.RemoteFile = RemoteFile;
    m_run.Mismatch = false;
    QByteArray reply = m_ahead ? m_ahead->Reply(m_run.Position) : QByteArray();
    if (reply.isEmpty()) {
        // Asking once more after a wait that took the whole time allowed would wait as long.
        if (m_abort || (m_ahead && m_ahead->TimedOut()) || !e.AskDigest(plan, RemoteFile, m_run.Position))
            return TCheck::Unknown;
        reply = e.LastReply();
    }
    const QByteArray server = ParseDigestReply(reply, plan, m_run.Position);
    if (server.isEmpty())
        return TCheck::Unknown;
    QByteArray local = streamed.Hex();
    if (!streamedWhole) {
        TFileDigest whole(plan.Algorithm);
        QString why;
        if (!whole.AddFile(localFile, &why)) {
            m_run.LastError = QStringLiteral("无法读取本地文件 %1 以校验: %2").arg(localFile, why);
            m_run.LocalFailure = true;
            return TCheck::Differ;
        }
        local = whole.Hex();
    }
    if (server == local) {
        m_run.Verified = plan.Algorithm;
        return TCheck::Equal;
    }
    m_run.Verified = TDigestAlgorithm::None;
    m_run.Mismatch = true;
    m_run.Permanent = true;  // tried twice from the start already when it fails
    m_run.LastError = QStringLiteral("%1 校验值不符: %2 服务器 %3, 本地 %4")
                          .arg(DigestName(plan.Algorithm), TNameCodec(Connection.Charset).Decode(RemoteFile),
                               QString::fromLatin1(server), QString::fromLatin1(local));
    return TCheck::Differ;
}

bool TThreadItem::AskDigestAhead(const TDigestPlan &plan)
{
    if (plan.Algorithm == TDigestAlgorithm::None || m_run.RemoteSize < TDigestAhead::MinSize || m_abort)
        return false;
    {
        QMutexLocker lock(&m_engineMutex);
        m_ahead = std::make_unique<TDigestAhead>(Connection, Pool, MaxConnections);
    }
    if (m_ahead->Start(plan, RemoteFile, TrustStore, WaitMs(), m_abort))
        return true;
    DropDigestAhead();
    return false;
}

void TThreadItem::DropDigestAhead()
{
    std::unique_ptr<TDigestAhead> ahead;  // closed after the lock is released
    QMutexLocker lock(&m_engineMutex);
    ahead.swap(m_ahead);
}

// Moves the file, from `from` when resuming; true when it ended with 226, else
// m_run.TransferOutcome says how it failed.
bool TThreadItem::Transfer(TFtpCli &e, bool upload, bool resume, qint64 from)
{
    m_run.InTransfer = true;
    e.ResumePos = m_run.ResumePos = from;
    bool ok = false;
    if (!m_abort)
        ok = upload ? (resume ? e.RestPut() : e.Put()) : (resume ? e.RestGet() : e.Get());
    m_run.InTransfer = false;
    m_run.ElapsedSeconds = e.ElapsedSeconds();
    Note(e);
    m_run.BytesDone = e.BytesDone();
    m_run.Position = m_run.BytesDone + m_run.ResumePos;
    EmitProgress(true);
    m_run.TransferOutcome = !ok || m_abort ? woFailed : woIncomplete;
    // No such file, no permission, a name the server will not take: asking again changes nothing.
    const int code = e.FailureCode();
    // Nor does a local file the disk refused to take further (full, over quota, too large):
    // the bytes were counted before the write that failed.
    const bool diskRefused = !upload && e.LocalFault() && e.BytesDone() > 0;
    m_run.Permanent = !ok && !m_abort && (diskRefused || (!e.LocalFault() && (code == 550 || code == 553)));
    return ok && !m_abort && e.ReplyCode() == 226;
}

// A local name the file system can never take; retrying changes nothing.
static bool LocalNameTooLong(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    return name.size() > NAME_MAX || encoded.size() >= PATH_MAX;
}

// The file a failed download opened and left without a byte.
static void RemoveIfEmpty(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.size() == 0)
        QFile::remove(path);
}

qint32 TThreadItem::Download(TFtpCli &e)
{
    if (LocalNameTooLong(LocalFile)) {
        m_run.LastError = QStringLiteral("本地文件名过长: %1").arg(LocalFile);
        m_run.LocalFailure = m_run.Permanent = true;
        return woFailed;
    }
    m_run.RemoteDate = -1.0;
    m_run.RemoteSize = -1;
    // A link's own size is the length of the name it points to: the server's SIZE tells more.
    if (!SizeCheck(e) && !FactsCheck(e) && (!ListTarget(e) || !m_run.ListParsed || m_run.ListedLink)) {
        m_run.RemoteSize = -1;
        if (!m_abort && e.Size())
            m_run.RemoteSize = e.RemoteSize();
    }
    if (m_abort)
        return woFailed;
    emit RemoteSizeKnown(ItemNo, m_run.RemoteSize);
    SetType(e);

    if (m_run.LocalSize > 0 && ReplaceMode == 0)
        return woSkipped;
    // A local file longer than the remote one is no part of it: it is replaced, not resumed.
    bool resume = m_run.LocalSize > 0 && ReplaceMode == 3 &&
                  (m_run.RemoteSize < 0 || m_run.LocalSize <= m_run.RemoteSize);
    // A download that fails takes away the empty file it made, never one that was there.
    const QFileInfo before(LocalFile);
    const bool existed = before.exists() || before.isSymLink();
    const TDigestPlan plan = DigestPlan(e);
    for (int attempt = 0;; ++attempt) {
        // An overwrite goes to a new file beside the old one, which it replaces only when
        // complete and, where the server tells a digest, checked.
        std::unique_ptr<QTemporaryFile> fresh;
        e.LocalFile = LocalFile;
        if (m_run.LocalSize > 0 && !resume) {
            const QFileInfo target(LocalFile);
            fresh = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
            if (fresh->open()) {
                fresh->close();
                fresh->setPermissions(QFile::permissions(LocalFile));
                e.LocalFile = fresh->fileName();
            }
        }
        const auto failed = [&](qint32 outcome) {
            if (!existed && !fresh)
                RemoveIfEmpty(LocalFile);
            return outcome;
        };
        TFileDigest streamed(plan.Algorithm);
        e.Digest = plan.Algorithm != TDigestAlgorithm::None && !resume ? &streamed : nullptr;
        AskDigestAhead(plan);
        const auto dropAhead = qScopeGuard([this] { DropDigestAhead(); });
        const bool received = Transfer(e, false, resume, resume ? m_run.LocalSize : 0);
        e.Digest = nullptr;
        if (!received)
            return failed(m_run.TransferOutcome);
        // A 226 after fewer bytes than the server announced is a broken transfer, not a short
        // file; in ASCII mode the line ends change the count, so only binary ones are held to it.
        // The listing may be older than the file: then the server's SIZE decides.
        if (Binary && m_run.SizeListed && m_run.Position < m_run.RemoteSize && !m_abort && e.Size())
            m_run.RemoteSize = e.RemoteSize();
        if (Binary && m_run.RemoteSize >= 0 && m_run.Position < m_run.RemoteSize) {
            m_run.LastError = QStringLiteral("下载不完整: 收到 %1 字节, 服务器报告 %2 字节").arg(m_run.Position).arg(m_run.RemoteSize);
            return failed(woIncomplete);
        }
        if (plan.Algorithm != TDigestAlgorithm::None && !m_abort &&
            CheckDigest(e, plan, streamed, !resume, e.LocalFile) == TCheck::Differ) {
            // The wrong bytes never take the target's place: a new file goes, an old one that was
            // resumed is cut back to what it held, the temporary file of an overwrite goes with it.
            if (!existed && !fresh)
                QFile::remove(LocalFile);
            else if (!fresh && ::truncate(QFile::encodeName(LocalFile).constData(), m_run.LocalSize) != 0)
                QFile::remove(LocalFile);
            if (attempt > 0 || m_abort)
                return woFailed;
            emit Notice(ItemNo, m_run.LastError + QStringLiteral(", 重新下载"));
            resume = false;
            continue;
        }
        if (fresh && e.LocalFile != LocalFile) {
            if (::rename(QFile::encodeName(e.LocalFile).constData(), QFile::encodeName(LocalFile).constData()) != 0) {
                m_run.LastError = QStringLiteral("无法替换本地文件 %1").arg(LocalFile);
                m_run.LocalFailure = true;
                return woFailed;
            }
            fresh->setAutoRemove(false);
        }
        break;
    }
    if (m_kind == kDownloadMove) {
        if (!TargetWhole(QFileInfo(LocalFile).size(), m_run.RemoteSize, resume))
            return woIncomplete;
        e.RemoteFile = RemoteFile;
        e.Dele();
    }
    return woDownloaded;
}

// In the order the server lists. A folder that cannot be entered or listed is reported and
// the walk goes on; only the start folder failing, or the connection going, fails the search.
// A link is never entered: one the server sizes is a file, others are skipped.
qint32 TThreadItem::Search(TFtpCli &e)
{
    TRemoteWalk walk(TRemoteWalk::TNames::Local, MaxSearchDepth);
    walk.Start(RemoteFile);
    e.RemoteFile.clear();
    e.LocalFile.clear();
    emit FolderFound(ItemNo, WithSlash(RemoteFile));
    e.Pwd();
    m_state.Type = e.TypeAscii() ? 'A' : 0;
    bool binary = false;
    const TListingFormat format = e.Features().Mlsd ? TListingFormat::Mlsd : TListingFormat::List;
    while (walk.HasNext()) {
        if (m_abort)
            return woFailed;
        const TRemoteWalk::TFolder folder = walk.Next();
        TListingStream listing(TListingStream::DefaultMaxLines, QDate(), format);
        e.LocalStream = &listing;
        e.ListWithMlsd = format == TListingFormat::Mlsd;
        e.RemoteDir = folder.Path.size() > 1 ? folder.Path.chopped(1) : folder.Path;
        const bool ok = e.Cwd() && e.Dir() && e.ReplyCode() / 100 == 2;
        Note(e);
        e.LocalStream = nullptr;
        if (m_abort)
            return woFailed;
        if (!ok) {
            // 421: the server is closing the connection.
            if (folder.Depth == 0 || e.TimedOut() || !e.IsConnected() || e.ReplyCode() == 421)
                return woFailed;
            emit FolderFailed(ItemNo, folder.Path, m_run.LastError);
            continue;
        }
        const std::shared_ptr<const TListing> parsed = listing.Finish();
        for (const TFtpDirInfo &info : parsed->Entries) {
            const TRemoteWalk::TKind kind = walk.Sort(folder, {info.Name, info.IsDir, info.IsLink, info.Unique});
            const QByteArray path = TRemoteWalk::PathOf(folder, info.Name, kind);
            switch (kind) {
            case TRemoteWalk::rwFile: emit FileFound(ItemNo, path, info.Size); break;
            case TRemoteWalk::rwFolder: emit FolderFound(ItemNo, path); break;
            case TRemoteWalk::rwSeen: break;
            case TRemoteWalk::rwLoop:
                emit NameSkipped(ItemNo, folder.Path + info.Name, QStringLiteral("指向已搜索的目录"));
                break;
            case TRemoteWalk::rwTooDeep:
                emit FolderFailed(ItemNo, path, QStringLiteral("目录层次超过 %1 层").arg(MaxSearchDepth));
                break;
            case TRemoteWalk::rwUnusable:
                // A name that is not a plain file name would place a file outside its folder.
                if (info.Name != "." && info.Name != "..")
                    emit NameSkipped(ItemNo, path, QStringLiteral("不能用作本地文件名"));
                break;
            case TRemoteWalk::rwLink: {
                if (!binary) {
                    binary = e.TypeBinary();
                    m_state.Type = binary ? 'I' : 0;
                }
                e.RemoteFile = path;
                const bool sized = !m_abort && e.Size();
                e.RemoteFile.clear();  // the next LIST lists the folder
                if (sized)
                    emit FileFound(ItemNo, path, e.RemoteSize());
                else
                    emit NameSkipped(ItemNo, path, QStringLiteral("链接不指向文件"));
                break;
            }
            }
        }
    }
    return woSearched;
}
