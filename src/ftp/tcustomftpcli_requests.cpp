// Requests of one command and one reply, and the chains that string requests together.
#include "tcustomftpcli.h"

#include "enginetexts.h"
#include "replytext.h"

using namespace enginetexts;

// ---- One command, one reply ----

void TCustomFtpCli::IssueCommand(TFtpRequestKind kind, TFtpStep step, const QByteArray &command,
                                 QList<int> accepted, Routine stepDone)
{
    // ABOR, STAT and QUIT skip the ready and connected checks, so they can be issued when those
    // checks would refuse any other command.
    if (command != "ABOR" && command != "STAT" && command != "QUIT") {
        if (!IsReady())
            throw FtpException(NotReady());
        if (!m_connected)
            throw FtpException(NotConnected());
    }
    RefuseLineBreaks(command);
    // Inside a chain the kind set by StartChain stays, so a chain started with rkGet still reports
    // rkGet while its PORT or REST step runs.
    if (!m_chainRunning)
        m_requestKind = kind;
    // Passing spNone leaves m_currentStep as it is, so ExtractResults still reads the reply for
    // the step already under way.
    if (step != spNone)
        m_currentStep = step;
    SendRequest(command, std::move(accepted), stepDone);
}

void TCustomFtpCli::SendRequest(const QByteArray &command, QList<int> accepted, Routine stepDone)
{
    // At most 15 accepted codes are kept; any code past the fifteenth is dropped and its reply
    // then counts as a failure.
    if (accepted.size() > 15)
        accepted.resize(15);
    m_accepted = accepted;
    m_done = false;
    // Every request starts with GenericReplyStep as the reply handler and with the error state of
    // any earlier request cleared, so follow-ups such as the PASV after a refused EPSV or each
    // OPTS setting can go through here directly.
    m_replyStep = &TCustomFtpCli::GenericReplyStep;
    m_stepDone = stepDone;
    m_errorText.clear();
    m_localFault = false;
    SetState(esWaitingReply);
    SendCommand(command);
}

void TCustomFtpCli::GenericReplyStep()
{
    Display(Text("< ") + m_lastReply);
    const int code = m_replyCode;
    // An empty list accepts any code below 500: for ABOR, REST or a quoted command a 350 succeeds
    // and a 550 fails. With {213}, a 200 fails as well.
    const bool ok = m_accepted.isEmpty() ? code < 500 : m_accepted.contains(code);
    if (ok) {
        m_resultCode = 0;
    } else {
        m_resultCode = code;
        SetErrorText();
    }
    // A 227 is kept even when the request's own list refuses it, and ConnectPassive later reads
    // its port from m_pasvReply.
    if (Passive && code == 227)
        m_pasvReply = m_lastReply;
    // Results are read only on success, so a refused SIZE leaves m_remoteSize at the 0 that
    // StartSize set.
    if (m_resultCode == 0)
        ExtractResults();
    // A step routine runs on failure as well as on success, so it decides both what follows and
    // how the request ends.
    if (m_stepDone)
        (this->*m_stepDone)();
    else
        Finish(m_resultCode);
}

void TCustomFtpCli::ExtractResults()
{
    // One position runs through both reads: for "213 1048576" the code is read first and skipped,
    // then the size 1048576 follows it; for a 257 the quoted path after the code becomes
    // m_replyPath.
    qsizetype pos = 0;
    switch (m_currentStep) {
    case spSize:
        ReadNumber32(m_lastReply, pos);
        m_remoteSize = ReadNumber64(m_lastReply, pos);
        break;
    case spCwd:
    case spMkd:
    case spPwd:
    case spCDup:
        ReadNumber32(m_lastReply, pos);
        m_replyPath = ReadQuoted(m_lastReply, pos);
        break;
    default:
        break;
    }
}

// ---- Single-command requests ----

void TCustomFtpCli::StartUser()
{
    if (LoginUser.isEmpty())
        throw FtpException(QStringLiteral("用户名为空"));
    IssueCommand(rkUser, spUser, "USER " + LoginUser, {331, 230});
}

void TCustomFtpCli::StartPass()
{
    if (LoginPassword.isEmpty())
        throw FtpException(QStringLiteral("密码为空"));
    IssueCommand(rkPass, spPass, "PASS " + LoginPassword, {230});
}

void TCustomFtpCli::StartCwd()
{
    if (RemoteDir.isEmpty())
        throw FtpException(QStringLiteral("主机目录名为空"));
    IssueCommand(rkCwd, spCwd, "CWD " + RemoteDir, {200, 250, 257});
}

void TCustomFtpCli::StartPwd() { IssueCommand(rkPwd, spPwd, "PWD", {250, 257}); }
void TCustomFtpCli::StartCDup() { IssueCommand(rkCDup, spCDup, "CDUP", {250, 257}); }

void TCustomFtpCli::StartTypeSet()
{
    IssueCommand(rkTypeSet, spTypeSet, QByteArray("TYPE ") + TransferType, {200});
}

void TCustomFtpCli::StartTypeBinary()
{
    // TransferType stays set, so a later chain step spTypeSet sends the same type again.
    TransferType = 'I';
    StartTypeSet();
}

void TCustomFtpCli::StartTypeAscii()
{
    TransferType = 'A';
    StartTypeSet();
}

void TCustomFtpCli::StartSyst() { IssueCommand(rkSyst, spSyst, "SYST", {215}); }

void TCustomFtpCli::StartSize()
{
    m_remoteSize = 0;
    IssueCommand(rkSize, spSize, "SIZE " + RemoteFile, {213});
}

void TCustomFtpCli::StartMkd() { IssueCommand(rkMkd, spMkd, "MKD " + RemoteFile, {250, 257}); }
void TCustomFtpCli::StartRmd() { IssueCommand(rkRmd, spRmd, "RMD " + RemoteFile, {250, 257}); }
void TCustomFtpCli::StartDele() { IssueCommand(rkDele, spDele, "DELE " + RemoteFile, {250, 257}); }
void TCustomFtpCli::StartRenFrom() { IssueCommand(rkRenFrom, spRenFrom, "RNFR " + RemoteFile, {350}); }

void TCustomFtpCli::StartRenTo()
{
    // With NewName empty, the local file name is sent as the new name, in UTF-8.
    IssueCommand(rkRenTo, spRenTo, "RNTO " + (NewName.isEmpty() ? LocalFile.toUtf8() : NewName), {200, 250, 257});
}

void TCustomFtpCli::StartAbor() { IssueCommand(rkAbor, spAbor, "ABOR", {}); }
// The quoted command is LocalFile sent as it is, and any reply below 500 counts as success.
void TCustomFtpCli::StartQuote() { IssueCommand(rkQuote, spQuote, LocalFile.toUtf8(), {}); }

void TCustomFtpCli::StartQuit()
{
    FreeOwnStream();
    // QuitDone runs whether or not the reply is 221, so the control connection is closed either
    // way.
    IssueCommand(rkQuit, spQuit, "QUIT", {221}, &TCustomFtpCli::QuitDone);
}

void TCustomFtpCli::QuitDone() { CloseControl(true); }

void TCustomFtpCli::StartRest()
{
    // With a negative ResumePos no REST goes out: the step makes the same checks IssueCommand
    // would make and then succeeds locally, and RunNextStep then sends the whole file from
    // position 0.
    if (ResumePos >= 0) {
        IssueCommand(rkRest, spRest, "REST " + QByteArray::number(ResumePos), {});
        return;
    }
    if (!IsReady())
        throw FtpException(NotReady());
    if (!m_connected)
        throw FtpException(NotConnected());
    if (!m_chainRunning)
        m_requestKind = rkRest;
    m_currentStep = spRest;
    m_errorText.clear();
    m_resultCode = 0;
    m_done = false;
    Finish(0);
}

void TCustomFtpCli::StartFeat()
{
    // The features are cleared first, so a refused FEAT leaves none set and asks for no OPTS
    // settings.
    m_features = TFtpFeatures();
    IssueCommand(rkFeat, spFeat, "FEAT", {211}, &TCustomFtpCli::FeatReplied);
}

void TCustomFtpCli::FeatReplied()
{
    if (m_resultCode == 0)
        m_features = ParseFeatures(m_replyLines);
    m_featSettings.clear();
    if (SwitchesToUtf8())
        m_featSettings << "OPTS UTF8 ON";
    if (const QByteArray facts = MlstFactsToAsk(m_features); !facts.isEmpty())
        m_featSettings << "OPTS MLST " + facts;
    SettingReplied();
}

// The settings after FEAT go one by one and their answers do not matter: a server that
// keeps its own ways is served as it is.
void TCustomFtpCli::SettingReplied()
{
    // Each setting's reply is dropped here, so a refusal such as a 501 to OPTS UTF8 ON never fails
    // the FEAT request.
    m_resultCode = 0;
    m_errorText.clear();
    if (m_featSettings.isEmpty())
        Finish(0);
    else
        SendRequest(m_featSettings.takeFirst(), {}, &TCustomFtpCli::SettingReplied);
}

// The one place that decides on OPTS UTF8 ON for a connection.
bool TCustomFtpCli::SwitchesToUtf8() const { return m_features.Utf8 && Utf8Names; }

// ---- Chains ----

void TCustomFtpCli::RequestConnect() { StartChain(rkConnect, StepBit(spOpen) | StepBit(spUser) | StepBit(spPass)); }
void TCustomFtpCli::RequestRename() { StartChain(rkRename, StepBit(spRenFrom) | StepBit(spRenTo)); }
void TCustomFtpCli::RequestDir() { StartChain(rkDir, StepBit(spPort) | StepBit(spDir)); }
void TCustomFtpCli::RequestLs() { StartChain(rkLs, StepBit(spPort) | StepBit(spLs)); }
void TCustomFtpCli::RequestGet() { StartChain(rkGet, StepBit(spPort) | StepBit(spGet)); }
void TCustomFtpCli::RequestRestGet() { StartChain(rkRestGet, StepBit(spPort) | StepBit(spRest) | StepBit(spGet)); }
void TCustomFtpCli::RequestPut() { StartChain(rkPut, StepBit(spPort) | StepBit(spPut)); }
void TCustomFtpCli::RequestRestPut() { StartChain(rkRestPut, StepBit(spPort) | StepBit(spRest) | StepBit(spPut)); }
void TCustomFtpCli::RequestAppend() { StartChain(rkAppend, StepBit(spPort) | StepBit(spAppend)); }

void TCustomFtpCli::StartChain(TFtpRequestKind kind, TFtpStepSet steps)
{
    // Only a chain that contains spOpen is refused on a live connection; the other chains run on
    // an open connection.
    if (m_connected && (steps & StepBit(spOpen)))
        throw FtpException(AlreadyConnected());
    if (!IsReady())
        throw FtpException(NotReady());
    m_requestKind = kind;
    m_resultCode = 0;
    m_stepSet = steps;
    m_currentStep = spNone;
    m_chainResult = 0;
    m_chainRunning = true;
    m_lastReply.clear();
    m_errorText.clear();
    m_localFault = false;
    m_continuation = false;
    // With first set to true, a refusal of the very first step reaches the caller as an exception.
    ChainStep(true);
}

void TCustomFtpCli::ChainStep(bool first)
{
    // While aborting, every remaining step is dropped and RunNextStep finds nothing left, so the
    // chain ends with 426 and the Aborted text.
    if (m_state == esAborting) {
        m_stepSet = 0;
        m_chainResult = 426;
        m_errorText = Aborted();
    }
    m_continuation = true;
    if (m_resultCode == 0)
        ExtractResults();
    try {
        RunNextStep();
    } catch (const FtpException &e) {
        m_stepSet = 0;
        m_continuation = false;
        if (first) {
            // Refused before anything was sent: the caller gets the refusal itself.
            m_chainRunning = false;
            m_done = true;
            SetState(esReady);
            throw;
        }
        m_done = false;
        // A later step is refused where no caller can catch it, so the chain ends through
        // FailLocally with 500 and the refusal's message.
        FailLocally(Text("500 ") + e.Message().toUtf8(), 500, 500);
    }
}

void TCustomFtpCli::RunNextStep()
{
    // The step before and its reply code are saved before any Start call can overwrite them; the
    // PASS, RETR and STOR choices below rely on them.
    const TFtpStep previous = m_currentStep;
    const int previousCode = m_replyCode;
    // Steps always run in this fixed order, whatever order the chain names them in: RequestRestGet
    // runs PORT, then REST, then the download.
    static const TFtpStep order[] = {
        spOpen, spUser, spPass, spCwd, spCDup, spTypeSet, spPort, spRest, spGet, spPut,
        spAppend, spDir, spLs, spSyst, spMkd, spRmd, spRenFrom, spRenTo, spSize, spDele,
        spPwd, spAbor, spQuote, spQuit,
    };
    for (TFtpStep step : order) {
        if (!(m_stepSet & StepBit(step)))
            continue;
        // The bit is cleared before the skip checks, so a skipped step is dropped for good and the
        // loop moves on to the next one.
        m_stepSet &= ~StepBit(step);
        // A USER answered with 230 is already logged in, so PASS is skipped and no password is
        // sent.
        if (step == spPass && previous == spUser && previousCode != 331)
            continue;
        // An empty RemoteDir skips CWD instead of letting StartCwd throw.
        if (step == spCwd && RemoteDir.isEmpty())
            continue;
        m_currentStep = step;
        switch (step) {
        case spOpen: StartOpen(); break;
        case spUser: StartUser(); break;
        case spPass: StartPass(); break;
        case spCwd: StartCwd(); break;
        case spCDup: StartCDup(); break;
        case spTypeSet: StartTypeSet(); break;
        case spRest: StartRest(); break;
        case spSyst: StartSyst(); break;
        case spMkd: StartMkd(); break;
        case spRmd: StartRmd(); break;
        case spRenFrom: StartRenFrom(); break;
        case spRenTo: StartRenTo(); break;
        case spSize: StartSize(); break;
        case spDele: StartDele(); break;
        case spPwd: StartPwd(); break;
        case spAbor: StartAbor(); break;
        case spQuote: StartQuote(); break;
        case spQuit: StartQuit(); break;
        default:
            // A download resumes only after a REST with ResumePos at 0 or above that was answered
            // 350; for example, a 502 to REST 1000 makes RETR start from 0.
            if (step == spGet && !(previous == spRest && ResumePos >= 0 && previousCode == 350))
                ResumePos = 0;
            // An upload after a refused REST must send the whole file, not its tail.
            if (step == spPut && previous == spRest && (ResumePos < 0 || previousCode != 350))
                ResumePos = 0;
            // The port step, the downloads, the uploads, the appends and both listings have no
            // case of their own and go through StartDataStep.
            StartDataStep(step);
            break;
        }
        // Only one step starts per call.
        return;
    }
    // With no bits left, the chain ends with m_chainResult, which stays 0 unless an abort set it
    // to 426.
    m_stepSet = 0;
    m_continuation = false;
    m_done = false;
    Finish(m_chainResult);
}

