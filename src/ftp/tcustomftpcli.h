#pragma once
#include "ftpfeatures.h"
#include "ftptypes.h"
#include "replyreader.h"
#include "tconnection.h"
#include "tfiledigest.h"
#include "truststore.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QSslError>

#include <functional>
#include <memory>

class QIODevice;
class QSslSocket;
class QTcpServer;
class QTcpSocket;

// Looks up a host name and calls `done` once with the result, at once or later. The engine
// takes the result from its own event loop either way, so a resolver may answer at once.
using TFtpResolver = std::function<void(const QString &host, std::function<void(const QHostInfo &)> done)>;

// The FTP protocol machine: one control connection and, while a transfer runs, one data
// connection. Every Start... operation only starts a request; the request moves on with the
// socket events of the thread that created the engine and ends with one OnRequestFinished,
// always posted to that thread's event loop. Refusals before anything is sent throw
// FtpException. Commands and replies are bytes.
// The FTP client engine; no command-line interface despite its name (that is tarnel-cli).
class TCustomFtpCli : public QObject {
    Q_OBJECT

public:
    // Bytes moved per block of a transfer: progress, abort and the speed limiter act per
    // block. Larger than a network packet, so that a transfer costs few system calls.
    static constexpr qint64 TransferBlockSize = 256 * 1024;
    // Uploads over TLS: four TLS records, below the allocator's large-block threshold.
    static constexpr qint64 TlsBlockSize = 64 * 1024;
    // Under a speed limit, blocks of about 1/20 s keep the limiter's steps fine enough
    // that a short transfer does not overshoot its limit.
    static qint64 BlockSizeForLimit(int bytesPerSecond);

    explicit TCustomFtpCli(QObject *parent = nullptr);
    ~TCustomFtpCli() override;

    // Settings, written by the owner before it starts a request.
    qint64 BlockSize = TransferBlockSize;  // may change between blocks
    QString Host;
    QString Port = QStringLiteral("ftp");  // a number or a service name
    QString LocalAddress = QStringLiteral("0.0.0.0");
    QByteArray LoginUser;
    QByteArray LoginPassword;
    QByteArray RemoteDir;
    QByteArray RemoteFile;
    QString LocalFile;  // also the new name of RNTO and the text of Quote
    QByteArray NewName; // the new name of RNTO as the server's bytes; LocalFile when empty
    QIODevice *LocalStream = nullptr;  // stays the owner's
    // Takes every byte a file transfer moves, as it moves; stays the owner's.
    TFileDigest *Digest = nullptr;
    char TransferType = 'I';
    quint16 FileShareMode = 0x10;
    bool Passive = false;
    // False for a site whose names are in a named non-UTF-8 character set: no OPTS UTF8 ON then.
    bool Utf8Names = true;
    // Passive transfers ask EPSV first, and PASV only when the server refuses it; always so
    // over IPv6, where PASV cannot name an address.
    bool ExtendedPassive = false;
    // Listings (the Dir step) ask MLSD in place of LIST; the owner sets it for a server that
    // announced MLST and reads the listing as MLSD facts.
    bool ListWithMlsd = false;
    qint64 ResumePos = 0;
    TFtpResolver Resolver;  // QHostInfo unless replaced (tests)
    // Explicit TLS sends AUTH TLS after the greeting and protects every data connection
    // (PBSZ 0, PROT P before the first one); implicit TLS starts with the handshake.
    TTlsMode Tls = TTlsMode::Off;
    // Certificates the user accepted; none: only certificates the system trusts.
    std::shared_ptr<TTrustStore> TrustStore;

    // Notifications; an unset one is skipped.
    std::function<void(TCustomFtpCli *, QByteArray &command)> OnBeforeCommand;
    std::function<void(TCustomFtpCli *)> OnReplyLine;
    std::function<void(TCustomFtpCli *, int error)> OnControlConnected;
    std::function<void(TCustomFtpCli *, int error)> OnControlClosed;
    std::function<void(TCustomFtpCli *, TFtpRequestKind kind, int error)> OnRequestFinished;
    std::function<void(TCustomFtpCli *, QByteArray &line)> OnDisplayLine;
    // A certificate that neither the system nor TrustStore trusts: the open request waits,
    // sending nothing, until AnswerCertificate (now or later). Unset: refused at once.
    std::function<void(TCustomFtpCli *, const TCertificateQuestion &question)> OnCertificateQuestion;

    // Results.
    TFtpEngineState EngineState() const { return m_state; }
    TFtpRequestKind RequestKind() const { return m_requestKind; }
    TFtpStep CurrentStep() const { return m_currentStep; }
    const QByteArray &LastReply() const { return m_lastReply; }
    // Every line of the last reply, its final line included.
    const QList<QByteArray> &ReplyLines() const { return m_replyLines; }
    // What the server of this connection announced to FEAT; nothing before FEAT was asked.
    const TFtpFeatures &Features() const { return m_features; }
    // A connection taken over keeps what its server announced to the engine before.
    void SetFeatures(const TFtpFeatures &features) { m_features = features; }
    int ReplyCode() const { return m_replyCode; }
    int ResultCode() const { return m_resultCode; }
    const QByteArray &ErrorText() const { return m_errorText; }
    // Why the last request failed: the text kept when it failed (the server's refusal, or the
    // engine's own reason after a time-out, a cancel or a local failure), not a line the server
    // sent after it; the last reply when the caller judged a reply the engine accepted.
    QByteArray FailureText() const { return m_errorText.isEmpty() ? m_lastReply : m_errorText; }
    int FailureCode() const { return FailureText().left(3).toInt(); }
    // The last request failed on this machine: its local file could not be opened, read or
    // written. Otherwise a failure is the server's or the connection's.
    bool LocalFault() const { return m_localFault; }
    qint64 RemoteSize() const { return m_remoteSize; }
    const QByteArray &ReplyPath() const { return m_replyPath; }
    qint64 BytesDone() const { return m_bytesDone; }
    const QByteArray &PasvReply() const { return m_pasvReply; }
    bool Connected() const { return m_connected; }
    bool IsConnected() const;  // the control socket is not closed
    bool IsReady() const { return m_state == esReady || m_state == esStepReady; }
    bool TlsActive() const { return m_tlsActive; }  // the control connection is encrypted
    // The last open failed because the server's certificate was not trusted: a retry
    // meets the same certificate.
    bool CertificateRejected() const { return m_certificateRejected; }

    bool AwaitingCertificateAnswer() const { return m_awaitingAnswer; }
    // The owner's answer to OnCertificateQuestion: trusted certificates go to TrustStore.
    void AnswerCertificate(bool trust);

    // Hands the logged-in control connection over as a socket descriptor and forgets it
    // without closing it or reporting a close; -1 when it is not idle (a request runs, or
    // bytes wait unread) and so cannot serve another owner. The caller owns the descriptor.
    qintptr ReleaseControl();
    // Logged in, no request running, and the server has sent nothing since the last reply:
    // neither a reply nobody asked for (a 421 before a close) nor the close itself.
    bool ControlQuiet() const;
    // Takes over a control connection that ReleaseControl gave away: ready for commands,
    // as after a log-in. False (and the descriptor closed) when the socket cannot be used.
    bool AdoptControl(qintptr descriptor);
    // The same for an encrypted control connection, whose TLS session lives in its socket:
    // the socket itself is handed over, belonging to no thread until an engine adopts it
    // (in any thread). nullptr when the connection is not idle or not encrypted.
    QSslSocket *ReleaseTlsControl();
    // `dataProtected`: PBSZ and PROT were accepted on the connection already. False (and the
    // socket deleted) when it cannot be used.
    bool AdoptTlsControl(QSslSocket *socket, bool dataProtected);
    bool DataProtected() const { return m_dataProtected; }

    // Requests.
    void StartOpen();
    void Cancel();
    // From any thread: the cancel runs on the engine's own thread, inside its wait.
    void CancelSoon();
    void StartUser();
    void StartPass();
    void StartCwd();
    void StartPwd();
    void StartCDup();
    void StartTypeSet();
    void StartTypeBinary();
    void StartTypeAscii();
    void StartSyst();
    void StartSize();
    void StartMkd();
    void StartRmd();
    void StartDele();
    void StartRenFrom();
    void StartRenTo();
    void StartAbor();
    void StartQuote();
    void StartQuit();
    void StartRest();  // a negative ResumePos sends nothing and finishes with 0
    // FEAT, then OPTS UTF8 ON where SwitchesToUtf8 says so and OPTS MLST where listings would
    // lack facts the panes show; one completion. A refused FEAT (or OPTS) is no failure: the
    // server then announced nothing.
    void StartFeat();
    // Chains: one request, one completion.
    void RequestConnect();  // open, USER, PASS (skipped after a 230 to USER)
    void RequestRename();   // RNFR RemoteFile, RNTO LocalFile
    void RequestDir();      // PORT or PASV, LIST (MLSD with ListWithMlsd) RemoteFile
    void RequestLs();       // PORT or PASV, NLST RemoteFile
    void RequestGet();      // PORT or PASV, RETR RemoteFile
    void RequestRestGet();  // PORT or PASV, REST ResumePos, RETR (from 0 unless REST got 350)
    void RequestPut();      // PORT or PASV, STOR RemoteFile
    void RequestRestPut();  // PORT or PASV, REST ResumePos, STOR (from 0 unless REST got 350)
    void RequestAppend();   // PORT or PASV, APPE RemoteFile

    // The steps of the transfer chains; each runs after the data-port step.
    void StartPort();
    void StartGet();
    void StartDir();
    void StartLs();
    void StartPut();
    void StartAppend();

protected:
    using Routine = void (TCustomFtpCli::*)();

    // The common start of every single-command request.
    void IssueCommand(TFtpRequestKind kind, TFtpStep step, const QByteArray &command,
                      QList<int> accepted, Routine stepDone = nullptr);
    // Sends `command` and waits for its reply, which `accepted` and `stepDone` judge.
    void SendRequest(const QByteArray &command, QList<int> accepted, Routine stepDone);
    void StartChain(TFtpRequestKind kind, TFtpStepSet steps);
    void Finish(int error);
    void SetErrorText();
    void Display(const QByteArray &line);
    void FailLocally(const QByteArray &reply, int code, int error);
    static void RefuseLineBreaks(const QByteArray &command);  // throws FtpException

    // Hooks of the blocking layer.
    virtual void DataActivity() {}
    // The engine waits for the owner's answer about a certificate, however long it takes.
    virtual void AwaitingAnswer(bool /*waiting*/) {}
    // A call posted to the engine left it ready.
    virtual void ReadyAfterPostedCall() {}
    // Called before every block of a transfer; true asks to abort it.
    virtual bool TransferProgress() { return false; }

    void SetState(TFtpEngineState state);
    void WireControl();
    void ResetForAdoptedControl();

private:
    bool ControlIdle() const;  // logged in and between requests, nothing unread or unsent
    void LookupDone(const QHostInfo &info);
    void CtrlConnected();
    void CtrlError(QAbstractSocket::SocketError error);
    void CtrlDisconnected();
    void CtrlReadyRead();
    void ReadControl();
    bool HandleLine();
    void CloseControl(bool ourChoice);
    void ControlClosed(int error);
    void SendCommand(const QByteArray &command);
    void GenericReplyStep();
    void QuitDone();
    void FeatReplied();
    void SettingReplied();
    bool SwitchesToUtf8() const;
    void ChainStep(bool first);
    void RunNextStep();
    void StartDataStep(TFtpStep step);
    void ExtractResults();
    void PostCompletion(int error);
    // Runs `call` later from the engine thread's event loop.
    void Post(std::function<void()> call);
    void GreetingAccepted();

    // TLS (tcustomftpcli_tls.cpp).
    void ConfigureTls(QSslSocket *socket);
    void StartControlTls();
    void AuthReplied();
    void ControlEncrypted();
    void TlsEstablished();
    void EndOpen();
    void FailTls(const QByteArray &text);
    bool NeedsProtection() const { return m_tlsActive && !m_dataProtected; }
    void ProtectBufferDone();
    void ProtectDone();
    void StartDataTls(QTcpSocket *socket);
    void DataSslErrors(const QList<QSslError> &errors);
    quint16 ControlPort() const;

    // The data connection (tcustomftpcli_data.cpp).
    bool ConnectPassive(int failCode);
    // The PORT, EPRT, EPSV or PASV of the data-port step; PORT and EPRT listen first.
    struct TPortCommand {
        QByteArray Command;
        QList<int> Accepted;
        Routine Done = nullptr;
    };
    TPortCommand PreparePortCommand();
    bool UsesIPv6() const;  // the control connection runs over IPv6
    void EpsvReplied();
    void AdoptData(QTcpSocket *socket);
    void DataAccepted();
    void DataConnected(int error);
    void DataError(QAbstractSocket::SocketError error);
    void DataDisconnected();
    void ShutDownData(int error);  // closes it and reports the close to the transfer
    void DropDataSocket();
    void CloseData();  // closes data connection and listener without reporting the close

    // Data transfers (tcustomftpcli_transfer.cpp): one path for every direction.
    enum class Direction { None, In, Out };
    void StartTransfer(const QByteArray &command, TFtpRequestKind kind, TFtpStep step, Direction direction);
    void SendTransferCommand();
    bool OpenLocalStream(bool forWriting);
    void FreeOwnStream();
    void DataReady();
    void EndTransfer(int code);
    void FailTransfer(const QByteArray &reply, int code);
    void DataReadyRead();
    bool AbortRequested();
    void DataClosed(int error);
    void TransferFirstReply();
    void TransferFinalReply();
    void BeginSending();
    void StartSending();
    void EndUpload();
    void CloseUploadTail();
    QByteArray ReadIntoTlsBlock(qint64 size);
    void TlsDataArrived();
    void SendNextBlock();
    void EndCheck();
    void SetFault(int code, const QByteArray &text, bool local = false);
    void TransferStatistics();

protected:
    // Results, written by the blocking layer too.
    TFtpEngineState m_state = esReady;
    TFtpRequestKind m_requestKind = rkNone;
    TFtpStep m_currentStep = spNone;
    QByteArray m_lastReply;
    QList<QByteArray> m_replyLines;
    int m_replyCode = 0;
    int m_resultCode = 0;
    QByteArray m_errorText;
    bool m_localFault = false;
    qint64 m_remoteSize = 0;
    QByteArray m_replyPath;
    qint64 m_bytesDone = 0;
    QByteArray m_pasvReply;
    bool m_connected = false;

private:

    QSslSocket *m_ctrl = nullptr;
    TReplyReader m_reader;      // held bytes of the control connection
    bool m_lineFinal = false;   // the line being routed is a final one
    bool m_replyEnded = true;   // the next line begins a new reply
    TFtpFeatures m_features;
    QList<QByteArray> m_featSettings;  // OPTS commands still to send after FEAT
    bool m_ctrlOpen = false;    // the control connection has not been reported closed yet
    bool m_closingByUs = false;
    quint64 m_ctrlGeneration = 0;  // bumped by every close; lines of an old connection are dropped
    quint64 m_lookupGeneration = 0;

    Routine m_replyStep = nullptr;
    Routine m_stepDone = nullptr;
    QList<int> m_accepted;
    bool m_done = true;

    TFtpStepSet m_stepSet = 0;
    bool m_chainRunning = false;
    bool m_continuation = false;
    int m_chainResult = 0;

    quint16 m_epsvPort = 0;      // the port of the last 229 reply
    bool m_epsvRefused = false;  // this server refused EPSV: PASV from now on

    QTcpServer *m_listener = nullptr;
    QTcpSocket *m_data = nullptr;
    bool m_dataOpen = false;
    bool m_dataConnecting = false;  // a passive connect is under way
    bool m_dataHandshaking = false; // the data connection is up, its TLS handshake is not done
    int m_uploadTail = -1;          // TLS uploads: our copy of the data socket, see EndUpload

    bool m_tlsStarted = false;      // the control connection's handshake began
    bool m_tlsActive = false;       // the control connection is encrypted
    bool m_dataProtected = false;   // PBSZ 0 and PROT P were accepted on this connection
    bool m_awaitingAnswer = false;  // the owner is asked about the server's certificate
    bool m_certificateRejected = false;
    QList<QSslError> m_sslErrors;   // of the control connection's handshake
    QByteArray m_tlsBlock;          // the transfer buffer of a TLS data connection, reused
    bool m_tlsDrainPosted = false;  // decrypted data is taken up from the event loop
    QByteArray m_greeting;          // the open request ends with it as its reply, TLS or not

    // What one transfer knows about itself; a new transfer starts from a fresh value, and
    // dropping the value closes the local file the engine opened.
    struct TTransferState {
        Direction Dir = Direction::None;
        QByteArray Command;          // RETR, LIST, NLST, STOR or APPE
        std::unique_ptr<QFile> OwnFile;
        QIODevice *Stream = nullptr; // OwnFile or the owner's LocalStream
        bool CommandSent = false;
        bool ReplySeen = false;      // the server said 125/150: the transfer runs
        bool ConnReady = false;      // the data connection is up
        bool SendingStarted = false; // uploads: the first block was asked for
        bool Eof = false;            // uploads: the local file was read to its end
        bool FinalReplySeen = false;
        bool DataClosed = false;
        int DataCloseError = 0;
        int Fault = 0;               // a failure on our side that outranks the server's final reply
        bool FaultIsLocal = false;   // the fault is the local file's
        QByteArray FaultText;
        qint64 StartTick = 0;        // when the data connection came up; 0 until then
    };
    TTransferState m_xfer;

protected:
    double m_elapsedSeconds = 0;
};
