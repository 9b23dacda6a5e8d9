#include "CObjModemRecv.h"

#include "AppDir.h"
#include "CMsgModemMessage.h"
#include "CObjMain.h"
#include "CObjMsgPool.h"
#include "Clock.h"
#include "Constants.h"
#include "DebugOutput.h"
#include "FileUtil.h"
#include "Linetalk.h"
#include "LocalText.h"
#include "WorkerThread.h"
#include "WriteLog.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

std::mutex CObjModemRecv::s_instanceMutex;
CObjModemRecv* CObjModemRecv::s_pInstance = nullptr;
std::atomic<CObjModemRecv*> CObjModemRecv::s_pActive{nullptr};

namespace
{
constexpr auto kPollPause = std::chrono::milliseconds(100);
// How often a configured modem that is not plugged in is looked for.
constexpr auto kDevicePoll = std::chrono::milliseconds(500);
// fmAPIDetectModem: no such device.
constexpr int kDetectAbsent = -4;
const char* const kMissingModem = "[未找到调制解调器 %s，插入后将自动使用 ]\n";
// How often a fax that waits for a store is offered again.
constexpr auto kHandOverRetry = std::chrono::seconds(2);
// Received files this small hold no page.
constexpr int64_t kMinFaxBytes = 1000;

// Set on the receiver thread, which must never wait for itself.
thread_local bool t_bReceiverThread = false;

const char* const kDebugLog = "faxmodemdebug.log";
const char* const kWaitingFolder = "ModemWaiting/";

// The status text of each event code; null: nothing is reported.
const char* StatusText(unsigned code)
{
    switch (code)
    {
    case MODEM_EVENT_START_FAILED:
        return "[Modem设备启动失败 ]\n";
    case MODEM_EVENT_READY:
        return "[准备接收 ]\n";
    case MODEM_EVENT_RINGING:
        return "[正在响铃 ]\n";
    case MODEM_EVENT_RECV_START:
        return "[开始接收传真 ]\n";
    case MODEM_EVENT_SEND_START:
        return "[开始发送传真 ]\n";
    case MODEM_EVENT_RECV_DIS:
        return "[Received DIS ]\n";
    case MODEM_EVENT_SENT_DIS:
        return "[Sent DIS ]\n";
    case MODEM_EVENT_RECV_DCS:
        return "[Received DCS ]\n";
    case MODEM_EVENT_SENT_DCS:
        return "[Sent DCS ]\n";
    case MODEM_EVENT_TRAINING:
        return "[Training ]\n";
    case MODEM_EVENT_RECV_PAGE:
        return "[接收传真页 ]\n";
    case MODEM_EVENT_PROGRESS:
    case MODEM_EVENT_CALLER_ID:
        return nullptr;
    case MODEM_EVENT_RECV_ERROR:
        return "[接收传真出现错误 ]\n";
    case MODEM_EVENT_RECV_OK:
        return "[接收传真成功 ]\n";
    case MODEM_EVENT_OPENED:
        return "[调制解调器已打开 ]\n";
    case MODEM_EVENT_INFO:
        return "[信息 ]\n";
    case MODEM_EVENT_DETECTED:
        return "[检测完成 ]\n";
    case MODEM_EVENT_PORT_LOST:
        return "[Modem设备已断开,等待重新连接 ]\n";
    default:
        return "[received event ]\n";
    }
}

// Why no modem could be opened, by the detection's result.
const char* DetectionFailureText(int result)
{
    switch (result)
    {
    case -2:
        return "[Modem设备被其它程序占用 ]\n";
    case -3:
        return "[无权打开Modem设备,请把用户加入dialout组后重新登录 ]\n";
    default:
        return "[Modem设备没有应答 ]\n";
    }
}

// Copies text into a record's field; false when it does not fit whole.
bool CopyField(char* field, size_t size, const std::string& text)
{
    if (text.size() >= size)
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

CObjModemRecv* CObjModemRecv::Instance(CObjMain& hub)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_pInstance == nullptr)
        s_pInstance = new CObjModemRecv(hub);
    return s_pInstance;
}

void CObjModemRecv::FreeInstance(std::chrono::milliseconds wait)
{
    CObjModemRecv* receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        receiver = s_pInstance;
        s_pInstance = nullptr;
    }
    if (receiver == nullptr)
        return;
    if (receiver->Stop(wait))
    {
        delete receiver;
        return;
    }
    // Deleting it now would wait for its worker: it goes once its run ends.
    receiver->m_freeWhenEnded = true;
}

ModemReceiverAccess CObjModemRecv::HubAccess()
{
    ModemReceiverAccess access;
    access.instance = [](CObjMain& hub) { return static_cast<IModemReceiver*>(Instance(hub)); };
    access.freeInstance = [] { FreeInstance(); };
    return access;
}

std::string CObjModemRecv::WaitingFolder()
{
    return GetDataDir() + DIR_DATA + kWaitingFolder;
}

CObjModemRecv::CObjModemRecv(CObjMain& hub) : m_hub(hub), m_waiting(WaitingFolder(), hub) {}

// Only once no run is left (Stop or FreeInstance saw to it).
CObjModemRecv::~CObjModemRecv()
{
    m_worker.reset();
    bool current = false;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        current = s_pInstance == nullptr;
    }
    // A receiver deleted late leaves the library to the one made since.
    if (current)
        fmAPIUnLoadLibrary();
}

int CObjModemRecv::Start(const StuModemParam& param)
{
    if (param.strFaxFile.empty() || param.strPort.empty())
        return 0;
    Stop();
    if (!m_worker)
        m_worker = std::make_unique<WorkerThread>(QStringLiteral("modem receiver"),
                                                  WorkerThread::Priority::Unchanged);
    const unsigned run = ++m_lastRun;
    m_wantedRun = run;
    {
        std::lock_guard<std::mutex> lock(m_runMutex);
        ++m_runsOpen;
    }
    m_worker->Run([this, run, param] { RecvThreadProc(run, param); }, [this] { OnRunAnswered(); });
    return 1;
}

bool CObjModemRecv::Stop(std::chrono::milliseconds wait)
{
    if (t_bReceiverThread)
    {
        // Never waits for itself: the run ends once this returns.
        unsigned mine = m_currentRun;
        m_wantedRun.compare_exchange_strong(mine, 0);
        return true;
    }
    m_wantedRun = 0;
    m_nAnswerState = ANSWER_IDLE;
    m_nRingCount = 0;
    if (WaitForRuns(wait))
        return true;
    // Killing a thread would leave the library's locks held: it ends on its own.
    WriteLog(1, "Modem receiver still busy after %d ms; going on without it", int(wait.count()));
    return false;
}

bool CObjModemRecv::WaitForRuns(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_runMutex);
    return m_runEnded.wait_for(lock, wait, [this] { return m_runsOpen == 0; });
}

bool CObjModemRecv::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    return m_runsOpen > 0;
}

void CObjModemRecv::OnRunAnswered()
{
    if (!m_freeWhenEnded || IsRunning())
        return;
    m_freeWhenEnded = false;
    // Not from inside its worker's answer: on the next turn of the loop.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [this] { delete this; }, Qt::QueuedConnection);
}

void CObjModemRecv::SetAutoAnswer(bool on)
{
    m_bAutoAnswer = on;
}

void CObjModemRecv::SetRingNumber(int n)
{
    const int16_t rings = int16_t(n);
    if (rings > 0)
        m_nRingNumber = rings;
}

void CObjModemRecv::AnswerNow()
{
    int ringing = ANSWER_RINGING;
    m_nAnswerState.compare_exchange_strong(ringing, ANSWER_NOW);
}

std::string CObjModemRecv::GetCallerNumber() const
{
    std::lock_guard<std::mutex> lock(m_callerMutex);
    return m_strCaller;
}

void CObjModemRecv::TakeCallerId(const std::string& text)
{
    const size_t blank = text.rfind(' ');
    if (text.find("NMBR") == std::string::npos || blank == std::string::npos ||
        blank + 1 == text.size())
        return;
    std::lock_guard<std::mutex> lock(m_callerMutex);
    m_strCaller = text.substr(blank + 1);
}

// ---- the receiver thread

void CObjModemRecv::RecvThreadProc(unsigned run, const StuModemParam& param)
{
    t_bReceiverThread = true;
    m_currentRun = run;
    m_strPort = param.strPort;
    m_strFaxFile = param.strFaxFile;
    if (Running())
    {
        s_pActive = this;
        HandOverWaitingFaxes(); // faxes kept from an earlier run
        if (OpenModem())
            RecvLoop();
        CObjModemRecv* self = this;
        s_pActive.compare_exchange_strong(self, nullptr);
    }
    EndRun();
}

// The last this run does: the GUI thread may delete the receiver once told.
void CObjModemRecv::EndRun()
{
    t_bReceiverThread = false;
    std::lock_guard<std::mutex> lock(m_runMutex);
    --m_runsOpen;
    m_runEnded.notify_all();
}

bool CObjModemRecv::OpenModem()
{
    char port[FM_PORT_MAX] = {};
    FM_INIT_PARAM init{};
    const std::string dataDir = GetDataDir() + DIR_DATA;
    if (!CopyField(port, sizeof port, m_strPort) ||
        !CopyField(init.szLogFile, sizeof init.szLogFile, dataDir + kDebugLog) ||
        !CopyField(init.szWorkDir, sizeof init.szWorkDir, dataDir) ||
        m_strFaxFile.size() >= sizeof FM_RECV_PARAM::szFaxFile)
    {
        WriteLog(2, "Modem receiver not started: the port or a path is too long (%s)",
                 m_strFaxFile.c_str());
        return false;
    }
    init.pfnCallBack = &CObjModemRecv::ModemEventCallback;
    const int initResult = fmAPInitLibrary(&init);
    if (!Running())
        return false;
    int detectResult = DetectModem(port);
    if (detectResult == kDetectAbsent)
    {
        // The modem stays configured: it is used once it is plugged in.
        PostModemMessage(MODEM_EVENT_INFO, MissingModemText(m_strPort));
        WaitForDevice();
        detectResult = Running() ? DetectModem(port) : detectResult;
    }
    if (Running() && detectResult != 0)
        PostModemMessage(MODEM_EVENT_START_FAILED, LocalText(DetectionFailureText(detectResult)));
    return Running() && detectResult == 0 && initResult >= 0;
}

int CObjModemRecv::DetectModem(char* port)
{
    const int result = fmAPIDetectModem(port);
    while (Running())
    {
        if (fmAPIWaitCallBackEvent() == 1)
            break;
        m_nModemState = fmAPIGetState(port);
    }
    return result;
}

void CObjModemRecv::WaitForDevice()
{
    const std::string device = LinetalkDeviceFolder() + m_strPort;
    while (Running() && !FileExists(device))
        std::this_thread::sleep_for(kDevicePoll);
}

std::string CObjModemRecv::MissingModemText(const std::string& port)
{
    char text[200];
    std::snprintf(text, sizeof text, LocalText(kMissingModem), port.c_str());
    return text;
}

bool CObjModemRecv::IsMissingModemText(const std::string& text)
{
    const std::string format = LocalText(kMissingModem);
    return text.compare(0, format.find('%'), format, 0, format.find('%')) == 0;
}

void CObjModemRecv::RecvLoop()
{
    char port[FM_PORT_MAX] = {};
    FM_RECV_PARAM recv{};
    // Both fit: OpenModem checked them.
    CopyField(port, sizeof port, m_strPort);
    CopyField(recv.szFaxFile, sizeof recv.szFaxFile, m_strFaxFile);
    CopyField(recv.szText, sizeof recv.szText, "test");
    CopyField(recv.szPort, sizeof recv.szPort, m_strPort);
    while (Running())
    {
        fmAPIInitModem(port, 0);
        WaitForCalls(port, &recv);
        // A phase ends with its call: answered, or given up by the caller
        // once its rings stopped for longer than their cadence allows (the
        // line times them). The next call counts its own rings.
        m_nAnswerState = ANSWER_IDLE;
        m_nRingCount = 0;
    }
}

void CObjModemRecv::WaitForCalls(char* port, void* recvParam)
{
    bool answered = false;
    while (Running())
    {
        std::this_thread::sleep_for(kPollPause);
        if (fmAPIWaitCallBackEvent() == 1)
            return;
        m_nModemState = fmAPIGetState(port);
        if (m_nModemState == FM_STATE_ANSWERABLE && m_nAnswerState == ANSWER_NOW && !answered)
        {
            answered = true;
            fmAPIRecvFax(port, static_cast<FM_RECV_PARAM*>(recvParam));
        }
        if (std::chrono::steady_clock::now() >= m_nextHandOver)
            HandOverWaitingFaxes();
    }
}

void CObjModemRecv::HandOverWaitingFaxes()
{
    if (!Running())
        return; // a stopped run leaves them for the next

    m_nextHandOver = std::chrono::steady_clock::now() + kHandOverRetry;
    m_waiting.HandOver();
}

// ---- the library's events, on the receiver thread

int CObjModemRecv::ModemEventCallback(unsigned code, const char* text)
{
    if (CObjModemRecv* receiver = s_pActive.load())
        receiver->OnModemEvent(code, text ? text : "");
    return 1;
}

void CObjModemRecv::OnModemEvent(unsigned code, const char* text)
{
    if (code == MODEM_EVENT_CALLER_ID)
    {
        OnCallerId(text);
        return;
    }
    if (code == MODEM_EVENT_RINGING)
        OnRing();
    if (const char* status = StatusText(code))
        PostModemMessage(int(code), LocalText(status));
    if (code == MODEM_EVENT_START_FAILED)
        Stop(); // on this thread: only the flag
    else if (code == MODEM_EVENT_RECV_START)
        m_nCallPages = 0;
    else if (code == MODEM_EVENT_RECV_PAGE)
        ++m_nCallPages;
    else if (code == MODEM_EVENT_RECV_OK)
        OnFaxReceived(false);
    else if (code == MODEM_EVENT_RECV_ERROR && m_nCallPages > 0)
        OnFaxReceived(true); // the pages that came in before the call broke off
}

void CObjModemRecv::OnRing()
{
    int state = m_nAnswerState.load();
    if (state != ANSWER_NOW)
        m_nAnswerState.compare_exchange_strong(state, ANSWER_RINGING);
    if (!m_bAutoAnswer)
        return;
    const int16_t rings = int16_t(m_nRingCount + 1);
    if (rings >= m_nRingNumber)
    {
        m_nAnswerState = ANSWER_NOW;
        m_nRingCount = 0;
    }
    else
        m_nRingCount = rings;
}

void CObjModemRecv::OnCallerId(const char* text)
{
    char formatted[500];
    std::snprintf(formatted, sizeof formatted, LocalText("来电号码: %s \n"), text);
    TakeCallerId(text);
    WriteLog(0, LocalText("发送方号码:%s"), formatted);
    PostModemMessage(MODEM_EVENT_CALLER_ID, formatted);
}

void CObjModemRecv::PostModemMessage(int code, const std::string& text)
{
    OutputDebugText(text);
    if (!Running())
        return; // the monitor hears nothing more of a stopped run
    if (code >= MODEM_EVENT_RECV_DIS && code <= MODEM_EVENT_TRAINING)
        return;
    if (code == MODEM_EVENT_RECV_ERROR)
        WriteLog(1, LocalText("modem接收 出错(%s)"), GetCallerNumber().c_str());
    else if (code == MODEM_EVENT_RECV_OK)
        WriteLog(1, LocalText("modem接收 成功(%s)"), GetCallerNumber().c_str());
    m_hub.GetMsgPool()->Push(new CMsgModemMessage(text, code == MODEM_EVENT_RINGING));
}

void CObjModemRecv::OnFaxReceived(bool incomplete)
{
    const uint32_t timeUp = uint32_t(Clock::Now());
    const std::string caller = GetCallerNumber();
    const int64_t size = FileExists(m_strFaxFile) ? GetFileLength(m_strFaxFile) : -1;
    if (size <= kMinFaxBytes)
    {
        WriteLog(1, "Modem fax from %s dropped: %s holds %lld bytes", caller.c_str(),
                 m_strFaxFile.c_str(), static_cast<long long>(size));
        return;
    }
    if (incomplete)
        WriteLog(1, "Modem fax from %s broke off after %d pages; kept as incomplete",
                 caller.c_str(), m_nCallPages);
    if (!m_waiting.Keep(m_strFaxFile, timeUp, caller, incomplete))
        return;
    HandOverWaitingFaxes();
    if (m_waiting.HasWaiting())
        WriteLog(1, "Modem fax from %s kept in %s until the user's fax store opens", caller.c_str(),
                 WaitingFolder().c_str());
}
