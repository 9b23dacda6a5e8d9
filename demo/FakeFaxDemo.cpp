/*
 * Scripts a fake fax service for the demo. It keeps a table of faxes by id, each in the received
 * (0), sent (1) or marketing (2) box, and registers handlers on a FakeFaxServer that answer login,
 * box listing, fax information, download, state, operation, upload and marketing queries from that
 * table. Each change to a fax stamps it with the next value of a shared sequence, and box listing
 * returns the faxes stamped above the client's value, so changes reach the client on its next
 * sync. Running sent faxes are re-evaluated by a 500 ms timer, and pause, continue and stop freeze
 * a fax's progress or shift its start. Fax ids can be kept in a file so they keep rising across
 * runs.
 */
#include "FakeFaxDemo.h"

#include "DemoFaxDocuments.h"
#include "FakeFaxImage.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "PrivateFileMode.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

// The demo login. Login compares the client's password field with the digest of kPassword, or with
// the digest set by a later password change.
const char* const FakeFaxDemo::kAccount = "demo";
const char* const FakeFaxDemo::kPassword = "demo1234";
const char* const FakeFaxDemo::kOwnNumber = "075526880000";

namespace
{

// The piece size for both the upgrade description and the fax content. A 4000-byte image goes out
// as pieces of 1800, 1800 and 400 bytes.
constexpr int kPieceSize = 1800;          // content bytes per answer, well inside a frame
// 600 listed ids, for example, go out as answers of 250 and 250 ids with result 206, then 100 ids
// with result 200.
constexpr int kIdsPerAnswer = 250;        // fax ids per list answer, inside a frame
constexpr uint8_t kNoConversion = 3;      // conversion state: the fax needs none
constexpr quint32 kPeopleInRegion = 1280; // fax numbers the marketing targets reach

// An answer with only its result code set; a handler adds any further fields.
template <class Ack> Ack ResultAck(uint16_t code)
{
    Ack ack;
    Vexo_Line_Set_Result(code, 0, &ack.result);
    return ack;
}

// An empty text leaves the element unset. The subject setter is used for every flagged text
// element, including the region fields.
void SetText(LINE_IE_FLAGGED& ie, const QByteArray& text)
{
    if (!text.isEmpty())
        Vexo_Line_Set_Fax_Subject(int32_t(text.size()), text.constData(), &ie);
}

QByteArray Md5Upper(const QByteArray& text)
{
    // Uppercase hex of the MD5 hash; PasswordDigest chains two of these.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray ToBytes(const std::string& text)
{
    // The length is taken explicitly, so embedded zero bytes are kept.
    return QByteArray(text.data(), int(text.size()));
}

// Texts go over the line in GBK, as the service keeps them.
QByteArray Gbk(const char* utf8)
{
    return GbkCodec::FromUnicodeBytes(QString::fromUtf8(utf8));
}

quint32 Now()
{
    // Seconds since the epoch, narrowed to the 32-bit times the line carries.
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

FakeFaxDemo::FakeFaxDemo(FakeFaxServer& server, QObject* parent)
    : QObject(parent), m_server(server), m_digest(PasswordDigest(kPassword))
{
    // The clock starts before the first AddFax, because fax start times read ElapsedMs.
    m_clock.start();
    const quint32 now = Now();
    // The server forgets everything when it stops, but a client keeps its
    // list anchors: a sequence that starts from the clock is above what an
    // earlier run of the server reached, so the client lists the boxes anew.
    m_seq = now - 1700000000u;
    // The seed faxes take times in the past relative to now, so the boxes show a history as soon
    // as the client connects.
    AddFax(Received("075526880001", QStringLiteral("letter"), now - 7200));
    AddFax(Received("02161230002", QStringLiteral("quote"), now - 3600));
    AddFax(Received("01088990003", QStringLiteral("notice"), now - 600));
    AddFax(Sent(Gbk("测试传真"), {"02161230002", "01088990003"}, QStringLiteral("notice"),
                now - 86400));
    AddFax(Sent(Gbk("报价单"), {"075583330004"}, QStringLiteral("quote"), now - 1800));

    // The state timer is started only by AddFax or by a continue, and only while a fax is running.
    connect(&m_stateTimer, &QTimer::timeout, this, &FakeFaxDemo::AdvanceStates);
    connect(&m_arrivalTimer, &QTimer::timeout, this, &FakeFaxDemo::ArriveFax);
    ScriptAccount();
    ScriptBoxes();
    ScriptUpload();
    ScriptMarketing();
}

// What a real service describes: its limits and the attachments it
// converts, and the client's own version as the newest (nothing to fetch).
const char* const FakeFaxDemo::kServiceDescription =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<Root>\n"
    "  <Parameter>\n"
    "    <MaxFSend>50</MaxFSend>\n"
    "    <covAttaMax>5</covAttaMax>\n"
    "    <covAttaType>|doc|docx|xls|xlsx|pdf|txt|tif|jpg|png|</covAttaType>\n"
    "    <covNeedOffice>0</covNeedOffice>\n"
    "  </Parameter>\n"
    "  <Upgrade globalVer=\"4.1.0.0\" compareMode=\"1\" updateMode=\"0\" info=\"\" "
    "isTest=\"0\"/>\n"
    "</Root>\n";

// A description set earlier, for example by a test, is kept.
void FakeFaxDemo::AddShowcase(int arrivalMs)
{
    // The showcase's service tells its limits, as a real one does.
    if (m_upgradeDescription.isEmpty())
        m_upgradeDescription = kServiceDescription;
    const quint32 now = Now();
    const quint32 day = 86400;
    AddFax(Received("075526880001", QStringLiteral("catalogue"), now - 3 * day));
    AddFax(Received("057487650005", QStringLiteral("quote"), now - 2 * day));
    AddFax(Received("02161230002", QStringLiteral("letter"), now - day - 5400));
    AddFax(Received("075712340006", QStringLiteral("notice"), now - day));

    AddFax(Sent(Gbk("订单确认"), {"02161230002"}, QStringLiteral("letter"), now - 2 * day));
    // One number of three was busy, one did not answer.
    AddFax(Sent(Gbk("年底停运通知"), {"01088990003", "02087650044", "057487650055"},
                QStringLiteral("notice"), now - day));
    // Being sent while the user watches: a number every eight seconds.
    DemoFax moving =
        Sent(Gbk("新品目录"),
             {"075526880001", "02161230002", "01088990003", "075712340006", "057487650005"},
             QStringLiteral("catalogue"), now);
    // Five numbers at 8000 ms a step: the last one waits 5 steps and sends for 2, so the whole fax
    // ends 7 steps (56 s) after startMs.
    moving.stepMs = 8000;
    moving.startMs = ElapsedMs();
    AddFax(moving);

    // A marketing fax lists no numbers; its recipients are given by the regions and the total
    // count.
    DemoFax marketing = Sent(Gbk("春节促销"), {}, QStringLiteral("quote"), now - 3 * day);
    marketing.pool = 2;
    marketing.regions = {Gbk("中国"), Gbk("广东"), Gbk("深圳"), Gbk("制造业")};
    marketing.totalNum = 1280;
    AddFax(marketing);

    // The timer repeats, so a fax arrives every arrivalMs; a value of 0 or less means no arrivals.
    if (arrivalMs > 0)
        m_arrivalTimer.start(arrivalMs);
}

// A pause holds a sent fax where it is: its numbers not sent yet stay so
// until a continue lets it run on from there. A stop ends it with them
// unsent. A fax that has ended stays as it ended. The next list sync lists
// the fax again.
void FakeFaxDemo::HoldFax(quint32 id, int opCode)
{
    const auto fax = m_faxes.find(id);
    // Unknown ids, received faxes (pool 0) and opcodes outside 1 to 3 are ignored. Opcode 1
    // pauses, 2 continues and 3 stops.
    if (fax == m_faxes.end() || fax->pool == 0 || opCode < 1 || opCode > 3)
        return;
    const qint64 now = ElapsedMs();
    // A fax stopped earlier, or one whose progress has already ended, is not changed.
    const bool ended =
        fax->heldState == FAX_TASK_STOPPED_BY_USER || StateOf(*fax).fiState == FAX_TASK_ENDED;
    if (ended)
        return;
    if (opCode == 2 && fax->heldState == FAX_TASK_PAUSED_BY_USER)
    {
        // Moving the start forward by the paused span resumes from the point of the hold. Held at
        // 10000 ms and continued at 25000 ms, startMs grows by 15000.
        fax->startMs += now - fax->heldAtMs;
        fax->heldAtMs = -1;
        fax->heldState = FAX_TASK_RUNNING;
        // A pause makes AdvanceStates drop the fax from the moving set, so a continue puts it back
        // and restarts the timer.
        m_moving.insert(id);
        if (!m_stateTimer.isActive())
            m_stateTimer.start(500);
    }
    else if (opCode != 2)
    {
        // The first hold time is kept, so a pause followed by a stop freezes the fax at the pause.
        if (fax->heldAtMs < 0)
            fax->heldAtMs = now;
        fax->heldState = opCode == 1 ? FAX_TASK_PAUSED_BY_USER : FAX_TASK_STOPPED_BY_USER;
    }
    // The new state and stamp make the next box listing include this fax.
    fax->shownState = StateOf(*fax);
    fax->changeSeq = ++m_seq;
}

void FakeFaxDemo::Operate(quint32 id, int opCode)
{
    // Every request is recorded in order, including ones that HoldFax then ignores.
    m_operations.append({opCode, id});
    HoldFax(id, opCode);
}

DemoSendState FakeFaxDemo::StateOfFax(quint32 id) const
{
    // An unknown id is answered from a default-constructed DemoFax.
    return StateOf(m_faxes.value(id));
}

qint64 FakeFaxDemo::ElapsedMs() const
{
    // A test can supply its own time source; otherwise the monotonic clock started in the
    // constructor is used.
    return m_elapsedMs ? m_elapsedMs() : m_clock.elapsed();
}

quint32 FakeFaxDemo::AddSending(const QString& subject, const QList<QByteArray>& numbers,
                                int stepMs)
{
    // The subject arrives as a QString and is converted through UTF-8 to GBK.
    DemoFax fax = Sent(Gbk(subject.toUtf8().constData()), numbers, QStringLiteral("notice"), Now());
    fax.stepMs = stepMs;
    fax.startMs = ElapsedMs();
    return AddFax(fax);
}

quint32 FakeFaxDemo::AddReceived(const QByteArray& caller, const QString& document, quint32 timeUp)
{
    // A timeUp of 0 means now.
    return AddFax(Received(caller, document, timeUp != 0 ? timeUp : Now()));
}

void FakeFaxDemo::AddReceivedFaxes(int count, const QString& document)
{
    const quint32 now = Now();
    for (int i = 0; i < count; ++i)
    {
        // Callers are "0755" followed by 20000000 + i. For count 3 the times are now - 180, now -
        // 120 and now - 60, oldest first.
        const QByteArray caller = "0755" + QByteArray::number(20000000 + i);
        AddFax(Received(caller, document, now - quint32(count - i) * 60));
    }
}

FakeFaxDemo::DemoFax FakeFaxDemo::Received(const QByteArray& caller, const QString& document,
                                           quint32 timeUp)
{
    DemoFax fax;
    fax.caller = caller;
    // A received fax lists the account's own number as its one recipient.
    fax.numbers = {kOwnNumber};
    fax.timeUp = timeUp;
    fax.image = DemoFaxDocuments::Load(document);
    return fax;
}

FakeFaxDemo::DemoFax FakeFaxDemo::Sent(const QByteArray& subject, const QList<QByteArray>& numbers,
                                       const QString& document, quint32 timeUp) const
{
    // Sent starts from a received fax, from the own number, then switches it to the sent box with
    // the given subject and numbers.
    DemoFax fax = Received(kOwnNumber, document, timeUp);
    fax.pool = 1;
    fax.subject = subject;
    fax.numbers = numbers;
    return fax;
}

QByteArray FakeFaxDemo::PasswordDigest(const QByteArray& password)
{
    // Uppercase MD5 nested twice with fixed affixes. The result must match exactly what the client
    // sends as its password.
    return Md5Upper(Md5Upper("KWQ" + password + "|RAFS") + "DuskHaven");
}

bool FakeFaxDemo::KeepIdsIn(const QString& path, QString* error)
{
    QFile file(path);
    // An existing file must hold a number in its first 32 bytes. Anything else fails, and m_idFile
    // is left unchanged.
    if (file.exists())
    {
        bool number = false;
        const quint32 stored =
            file.open(QIODevice::ReadOnly) ? file.read(32).trimmed().toUInt(&number) : 0;
        if (!number)
        {
            *error = QStringLiteral("cannot read the next fax id from ") + path;
            return false;
        }
        // Ids never go backwards: the larger of the current and the stored value wins.
        m_nextId = qMax(m_nextId, stored);
    }
    m_idFile = path;
    // Writing right away tests that the file can be written. On failure the path is forgotten, so
    // AddFax does not keep retrying it.
    if (SaveNextId())
        return true;
    *error = QStringLiteral("cannot write the next fax id to ") + path;
    m_idFile.clear();
    return false;
}

// Written beside and renamed over the old file: a stop at any moment
// leaves the old count or the new one, never a torn one.
bool FakeFaxDemo::SaveNextId() const
{
    // Without an id file there is nothing to keep.
    if (m_idFile.isEmpty())
        return true;
    // The parent folder is created first, so a fresh client folder works.
    QDir().mkpath(QFileInfo(m_idFile).absolutePath());
    QSaveFile file(m_idFile);
    if (!PrivateFileMode::Open(file))
        return false;
    file.write(QByteArray::number(m_nextId) + '\n');
    // Nothing replaces the old file unless commit succeeds.
    return file.commit();
}

quint32 FakeFaxDemo::AddFax(DemoFax fax)
{
    // The id is taken and the counter advanced before saving, so the file holds the next free id.
    fax.id = m_nextId++;
    // Before the id goes out: the next run must not hand it out again.
    if (!SaveNextId())
        qWarning("tessary-demo-server: cannot write the next fax id to %s", qPrintable(m_idFile));
    fax.changeSeq = ++m_seq;
    // An empty image gets synthetic pages seeded by the id, with the page count the caller set on
    // fax.
    if (fax.image.isEmpty())
        fax.image = FakeFaxImage::Make(fax.pages, int(fax.id));
    // The page count is read from the image itself, never less than 1.
    fax.pages = quint16(qMax(1, FaxImageFile::CountPages(fax.image)));
    // The state is recorded at add time, so AdvanceStates restamps the fax only when its state
    // really changes.
    fax.shownState = StateOf(fax);
    // Only sent and marketing faxes that are still running are tracked; the shared 500 ms timer
    // starts when the first one arrives.
    if (fax.pool != 0 && fax.shownState.fiState == FAX_TASK_RUNNING)
    {
        m_moving.insert(fax.id);
        if (!m_stateTimer.isActive())
            m_stateTimer.start(500);
    }
    m_faxes.insert(fax.id, fax);
    return fax.id;
}

DemoSendState FakeFaxDemo::StateOf(const DemoFax& fax) const
{
    if (fax.pool == 2)
    {
        // A marketing send counts its people instead of listing numbers.
        DemoSendState state;
        // A marketing fax ends 4 steps after its start, or at once when its step is 0 or less; it
        // has no number states.
        const bool ended = fax.stepMs <= 0 || ElapsedMs() - fax.startMs >= 4 * fax.stepMs;
        state.fiState = ended ? FAX_TASK_ENDED : FAX_TASK_RUNNING;
        return state;
    }
    // A held fax stands where it was held; a number being sent then was
    // not sent.
    const qint64 at = fax.heldAtMs >= 0 ? fax.heldAtMs : ElapsedMs();
    DemoSendState state = DemoSendProgress::At(fax.numbers, at - fax.startMs, fax.stepMs);
    // A finished fax, or one not held, keeps its computed state. A held fax shows the hold state,
    // and its numbers in the middle of sending show as waiting again.
    if (state.fiState != FAX_TASK_RUNNING || fax.heldState == FAX_TASK_RUNNING)
        return state;
    state.fiState = fax.heldState;
    for (quint8& number : state.numberStates)
        if (number == FAX_NUMBER_SENDING)
            number = FAX_NUMBER_WAITING;
    return state;
}

// A sent fax whose states changed is listed again by the next list sync,
// as the service lists every changed fax.
void FakeFaxDemo::AdvanceStates()
{
    // erase returns the following element, so removing during the walk skips nothing.
    for (auto id = m_moving.begin(); id != m_moving.end();)
    {
        DemoFax& fax = m_faxes[*id];
        const DemoSendState state = StateOf(fax);
        // Restamping only on a change keeps faxes whose state is unchanged out of the next
        // listing.
        if (state != fax.shownState)
        {
            fax.shownState = state;
            fax.changeSeq = ++m_seq;
        }
        // A paused or stopped fax counts as not running and leaves the set too; a continue re-adds
        // it.
        if (state.fiState != FAX_TASK_RUNNING)
            id = m_moving.erase(id);
        else
            ++id;
    }
    // The timer stops when nothing is moving; AddFax and a continue restart it.
    if (m_moving.isEmpty())
        m_stateTimer.stop();
}

void FakeFaxDemo::EndSends()
{
    // A step of 0 makes the progress end everything at once, and AdvanceStates then records and
    // drops each fax.
    for (const quint32 id : qAsConst(m_moving))
        m_faxes[id].stepMs = 0;
    AdvanceStates();
}

void FakeFaxDemo::ArriveFax()
{
    static const char* const kCallers[] = {"075526880001", "02161230002", "01088990003",
                                           "057487650005", "075712340006"};
    static const char* const kDocuments[] = {"quote", "notice", "letter"};
    // Callers cycle over 5 and documents over 3. The fifth arrival (n = 4) comes from the fifth
    // caller with the second document.
    const int n = m_arrivals++;
    const quint32 id = AddReceived(kCallers[n % 5], QString::fromLatin1(kDocuments[n % 3]), Now());
    Log(QStringLiteral("fax %1 arrived").arg(id));
}

void FakeFaxDemo::Log(const QString& line) const
{
    // Logging is printed only in verbose mode.
    if (m_verbose)
        QTextStream(stdout) << line << Qt::endl;
}

void FakeFaxDemo::ScriptAccount()
{
    m_server.OnRequest<LINE_MSG_Auth_Login>(
        [this](const LINE_MSG_Auth_Login& login, const FakeFaxRequest& request)
        {
            // The account is compared in lowercase; the password digest must match byte for byte.
            const QByteArray account = ToBytes(login.user_name.data).toLower();
            const bool accepted = account == m_account && ToBytes(login.password.data) == m_digest;
            Log(QStringLiteral("login %1: %2")
                    .arg(QString::fromLatin1(account), accepted ? "accepted" : "refused"));
            // A refused login gets 401 with no account fields.
            auto ack = ResultAck<LINE_MSG_Auth_Login_Ack>(accepted ? 200 : 401);
            if (accepted)
            {
                const QByteArray company = Gbk("演示公司");
                Vexo_Line_Set_Corp_Name(int32_t(company.size()), company.constData(),
                                        &ack.corp_name);
                Vexo_Line_Set_User_Ind(0, 3, 1, &ack.user_ind);
                Vexo_Line_Set_Balance(m_balance, &ack.balance);
            }
            m_server.Answer(request, ack);
        });
    // Quit, heartbeat and client transfer get a bare 200.
    m_server.AnswerResult<LINE_MSG_Auth_Quit_Ack>(200);
    m_server.AnswerResult<LINE_MSG_Auth_Heartbeat_Ack>(200);
    m_server.AnswerResult<LINE_MSG_Auth_Cli_Trans_Ack>(200);
    m_server.OnRequest<LINE_MSG_Auth_Modify_Pass>(
        [this](const LINE_MSG_Auth_Modify_Pass& change, const FakeFaxRequest& request)
        {
            // The current digest must match and a new one must be present. The new digest is
            // stored as sent and is what the next login must present.
            const bool accepted =
                ToBytes(change.password.data) == m_digest && change.new_password.present;
            if (accepted)
                m_digest = ToBytes(change.new_password.data);
            Log(QStringLiteral("password change: %1").arg(accepted ? "done" : "refused"));
            m_server.Answer(request,
                            ResultAck<LINE_MSG_Auth_Modify_Pass_Ack>(accepted ? 200 : 401));
        });
    // The balance query is matched by protocol and message type alone, without decoding its body.
    m_server.OnRequest(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType,
                       [this](const FakeFaxRequest& request)
                       {
                           auto ack = ResultAck<LINE_MSG_Auth_Balance_Info_Ack>(200);
                           Vexo_Line_Set_Balance(m_balance, &ack.balance);
                           m_server.Answer(request, ack);
                       });
    m_server.OnRequest<LINE_MSG_Auth_Upgrade_Info>(
        [this](const LINE_MSG_Auth_Upgrade_Info& query, const FakeFaxRequest& request)
        { SendUpgradeDescription(query, request); });
}

// The description set for a test or the showcase; else, when a recipients'
// limit is set, one that only tells it; else none.
QByteArray FakeFaxDemo::UpgradeDescription() const
{
    // An explicit description wins. Otherwise a minimal one is built only when a recipient limit
    // is set; otherwise the description is empty.
    if (!m_upgradeDescription.isEmpty() || m_maxFaxNumbers <= 0)
        return m_upgradeDescription;
    return "<?xml version=\"1.0\"?>\n<Root><Parameter><MaxFSend>" +
           QByteArray::number(m_maxFaxNumbers) + "</MaxFSend></Parameter></Root>";
}

// Without a description the answer carries the client's own version alone.
// A description goes out in pieces, each but the last with result 201.
void FakeFaxDemo::SendUpgradeDescription(const LINE_MSG_Auth_Upgrade_Info& query,
                                         const FakeFaxRequest& request)
{
    const QByteArray description = UpgradeDescription();
    int offset = 0;
    // The do-while loop means an empty description still gets one 200 answer without upgrade info.
    // A 4000-byte description gets 201, 201, then 200.
    do
    {
        const QByteArray piece = description.mid(offset, kPieceSize);
        offset += kPieceSize;
        const bool last = offset >= description.size();
        auto ack = ResultAck<LINE_MSG_Auth_Upgrade_Info_Ack>(last ? 200 : 201);
        // The client's own version is echoed back.
        ack.version = query.version;
        if (!piece.isEmpty())
            Vexo_Line_Set_Upgrade_Info(1, 1, int32_t(piece.size()), piece.constData(),
                                       &ack.upgrade_info);
        m_server.Answer(request, ack);
    } while (offset < description.size());
}

void FakeFaxDemo::ScriptBoxes()
{
    m_server.OnRequest<LINE_MSG_Fax_Server_Seq>(
        [this](const LINE_MSG_Fax_Server_Seq& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fax_Server_Seq_Ack>(200);
            ack.fax_ind = ask.fax_ind;
            // The answer is the current sequence, the value the client compares its anchor
            // against.
            Vexo_Line_Set_Sync_Seq(m_seq, &ack.sync_seq);
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fax_Pool_List>(
        [this](const LINE_MSG_Fax_Pool_List& ask, const FakeFaxRequest& request)
        {
            QList<quint32> ids;
            // Only faxes of the asked box stamped after the client's sequence are listed.
            for (const DemoFax& fax : m_faxes)
                if (fax.pool == ask.fax_ind.pool_type && fax.changeSeq > ask.sync_seq.value)
                    ids << fax.id;
            Log(QStringLiteral("box %1: %2 faxes listed")
                    .arg(ask.fax_ind.pool_type)
                    .arg(ids.size()));
            // A long list goes in several answers, 206 (more to come) before
            // the last one's 200, each inside a frame.
            int sent = 0;
            // An empty list still gets one 200 answer with no ids.
            do
            {
                const int part = qMin(kIdsPerAnswer, ids.size() - sent);
                const bool last = sent + part == ids.size();
                auto ack = ResultAck<LINE_MSG_Fax_Pool_List_Ack>(last ? 200 : 206);
                ack.fax_ind = ask.fax_ind;
                for (int i = sent; i < sent + part; ++i)
                {
                    ack.fax_seq_id.emplace_back();
                    Vexo_Line_Set_Fax_Seq_Id(ids[i], &ack.fax_seq_id.back());
                }
                m_server.Answer(request, ack);
                sent += part;
            } while (sent < ids.size());
        });
    // Wraps a handler so the fax id in the request is looked up first; an unknown id gets a bare
    // 404.
    const auto withFax = [this](auto&& use)
    {
        return [this, use](const auto& ask, const FakeFaxRequest& request)
        {
            const auto fax = m_faxes.constFind(ask.fax_seq_id.value);
            if (fax == m_faxes.constEnd())
            {
                // A bare result reads the same in every answer form.
                auto ack = ResultAck<LINE_MSG_Fax_Info_Ack>(404);
                m_server.Answer(request, ack);
                return;
            }
            use(request, *fax);
        };
    };
    m_server.OnRequest<LINE_MSG_Fax_Info>(withFax(
        [this](const FakeFaxRequest& request, const DemoFax& fax) { SendFaxInfo(request, fax); }));
    m_server.OnRequest<LINE_MSG_Fax_Req_Cont>(withFax(
        [this](const FakeFaxRequest& request, const DemoFax& fax) { SendContent(request, fax); }));
    m_server.OnRequest<LINE_MSG_Fax_Req_State>(withFax(
        [this](const FakeFaxRequest& request, const DemoFax& fax) { SendFaxState(request, fax); }));
    m_server.OnRequest<LINE_MSG_Fax_Req_Operate>(
        [this](const LINE_MSG_Fax_Req_Operate& operate, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fax_Req_Operate_Ack>(200);
            ack.fax_ind = operate.fax_ind;
            ack.fax_seq_id = operate.fax_seq_id;
            // Every id in the request gets the same opcode, and the answer echoes all the ids,
            // including unknown ones.
            for (const LINE_IE_U32& id : operate.fax_seq_id)
                Operate(id.value, operate.fax_ind.op_code);
            Log(QStringLiteral("operation %1 on %2 faxes")
                    .arg(operate.fax_ind.op_code)
                    .arg(operate.fax_seq_id.size()));
            m_server.Answer(request, ack);
        });
}

namespace
{
// The recipients' states and the marketing fields, as both the fax
// information and the state answer carry them.
template <class Ack>
void SetSendFields(Ack& ack, const QList<QByteArray>& numbers, const DemoSendState& state,
                   const QList<QByteArray>& regions, quint32 totalNum)
{
    Vexo_Line_Set_Fi_State_Ind(state.fiState, &ack.fi_state_ind);
    for (int i = 0; i < numbers.size(); ++i)
    {
        // value(i) gives 0 when there are fewer states than numbers.
        const quint8 code = state.numberStates.value(i);
        ack.number_state.emplace_back();
        // A failure reason is sent only for failed numbers and is taken from the number's last
        // digits.
        Vexo_Line_Set_Number_State(
            code, code == FAX_NUMBER_FAILED ? DemoSendProgress::FailReason(numbers[i]) : 0, 0,
            int32_t(numbers[i].size()), numbers[i].constData(), &ack.number_state.back());
    }
    // Marketing fields are set only with exactly four regions: country, province, city and trade.
    if (regions.size() == 4)
    {
        SetText(ack.country_info, regions[0]);
        SetText(ack.province_info, regions[1]);
        SetText(ack.city_info, regions[2]);
        SetText(ack.vocation_info, regions[3]);
        // Most of the people are reached; a few numbers do not answer.
        const quint32 sent = state.fiState != FAX_TASK_RUNNING ? totalNum : totalNum / 3;
        Vexo_Line_Set_Total_Num(totalNum, &ack.total_num);
        Vexo_Line_Set_Send_Num(sent, &ack.send_num);
        Vexo_Line_Set_Success_Num(sent * 19 / 20, &ack.success_num);
        Vexo_Line_Set_Bill_Num(sent * 19 / 20, &ack.bill_num);
    }
}
} // namespace

void FakeFaxDemo::SendFaxInfo(const FakeFaxRequest& request, const DemoFax& fax)
{
    auto ack = ResultAck<LINE_MSG_Fax_Info_Ack>(200);
    // The third field is 1 when the fax has more than one number.
    Vexo_Line_Set_Fax_Ind(0, 0, fax.numbers.size() > 1 ? 1 : 0, 0, fax.pool, 0, &ack.fax_ind);
    Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id);
    Vexo_Line_Set_Part_Tag(0, &ack.part_tag);
    Vexo_Line_Set_User_Name(int32_t(m_account.size()), m_account.constData(), &ack.user_name);
    SetText(ack.fax_subject, fax.subject);
    Vexo_Line_Set_Cov_Status(kNoConversion, &ack.cov_status);
    Vexo_Line_Set_Time_Up(fax.timeUp, &ack.time_up);
    Vexo_Line_Set_Fax_Marks(0, 0, &ack.fax_marks);
    Vexo_Line_Set_Caller(int32_t(fax.caller.size()), fax.caller.constData(), &ack.caller);
    Vexo_Line_Set_Fax_Pages(fax.pages, &ack.fax_pages);
    Vexo_Line_Set_Fax_Size(quint32(fax.image.size()), &ack.fax_size);
    // Begin and end times are made up: 5 s and 65 s after the upload time.
    Vexo_Line_Set_Time_Begin(fax.timeUp + 5, &ack.time_begin);
    Vexo_Line_Set_Time_End(fax.timeUp + 65, &ack.time_end);
    // A received fax always reads as ended, with the own number sent.
    if (fax.pool == 0)
    {
        Vexo_Line_Set_Fi_State_Ind(FAX_TASK_ENDED, &ack.fi_state_ind);
        ack.number_state.emplace_back();
        Vexo_Line_Set_Number_State(FAX_NUMBER_SENT, 0, 0, int32_t(qstrlen(kOwnNumber)), kOwnNumber,
                                   &ack.number_state.back());
    }
    else
    {
        SetSendFields(ack, fax.numbers, StateOf(fax), fax.regions, fax.totalNum);
    }
    m_server.Answer(request, ack);
}

void FakeFaxDemo::SendFaxState(const FakeFaxRequest& request, const DemoFax& fax)
{
    auto ack = ResultAck<LINE_MSG_Fax_Req_State_Ack>(200);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, fax.pool, 0, &ack.fax_ind);
    Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id);
    Vexo_Line_Set_Cov_Status(kNoConversion, &ack.cov_status);
    SetSendFields(ack, fax.numbers, StateOf(fax), fax.regions, fax.totalNum);
    m_server.Answer(request, ack);
}

// The image goes out in pieces, every piece an answer to the one request.
void FakeFaxDemo::SendContent(const FakeFaxRequest& request, const DemoFax& fax)
{
    Log(QStringLiteral("download of fax %1 (%2 bytes)").arg(fax.id).arg(fax.image.size()));
    // For a 4000-byte image, pieces start at offsets 0, 1800 and 3600. Only offset 0 is marked
    // first, and only 3600 is marked last (3600 + 1800 >= 4000).
    for (int offset = 0; offset < fax.image.size(); offset += kPieceSize)
    {
        const QByteArray piece = fax.image.mid(offset, kPieceSize);
        auto ack = ResultAck<LINE_MSG_Fax_Req_Cont_Ack>(200);
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, fax.pool, 0, &ack.fax_ind);
        Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id);
        Vexo_Line_Set_Fax_Content(offset == 0, offset + kPieceSize >= fax.image.size(),
                                  int32_t(piece.size()), piece.constData(), &ack.fax_content);
        m_server.Answer(request, ack);
    }
}

// An upload: every announcement segment is acknowledged; after the last
// content piece the fax joins its box: the sent or marketing box, or for a
// fax the client's modem received, the received box, from its caller.
void FakeFaxDemo::ScriptUpload()
{
    m_server.OnRequest<LINE_MSG_Fax_Up_Info>(
        [this](const LINE_MSG_Fax_Up_Info& info, const FakeFaxRequest& request)
        {
            // A lone segment 21 and a first segment 19 both start a new fax.
            if (!m_announcing)
                m_uploadNumbers.clear();
            m_announcing = info.segment_ind.value != LINE_SEGMENT_LAST;
            for (const LINE_IE_RAW& called : info.called)
                m_uploadNumbers << ToBytes(called.data);
            m_uploadSubject = ToBytes(info.fax_subject.data);
            m_uploadCaller = ToBytes(info.caller.data);
            // A fax the modem received goes where received faxes go, not
            // to the sent box.
            m_uploadPool = info.fax_ind.pool_type == 2 ? 2 : info.fax_ind.pool_type == 0 ? 0 : 1;
            m_uploadRegions = {ToBytes(info.country_info.data), ToBytes(info.province_info.data),
                               ToBytes(info.city_info.data), ToBytes(info.vocation_info.data)};
            auto ack = ResultAck<LINE_MSG_Fax_Up_Info_Ack>(200);
            ack.fax_ind = info.fax_ind;
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fax_Up_Cont>(
        [this](const LINE_MSG_Fax_Up_Cont& content, const FakeFaxRequest& request)
        {
            // The first piece resets the buffer, and pieces are appended until the last segment.
            if (content.fax_content.first_piece)
                m_upload.clear();
            m_upload += ToBytes(content.fax_content.data);
            if (content.segment_ind.value != LINE_SEGMENT_LAST)
                return;
            DemoFax fax;
            fax.pool = m_uploadPool;
            // A modem fax came from its caller; what the account sends
            // comes from its own number.
            fax.caller = fax.pool == 0 && !m_uploadCaller.isEmpty() ? m_uploadCaller
                                                                    : QByteArray(kOwnNumber);
            fax.subject = m_uploadSubject;
            fax.timeUp = Now();
            fax.image = m_upload;
            // The step of an uploaded fax is set by m_sendStepMs, so tests decide how fast it
            // progresses.
            fax.stepMs = m_sendStepMs;
            fax.startMs = ElapsedMs();
            // A marketing fax gets the regions and the fixed people count; a sent fax gets the
            // announced numbers; a received fax gets neither.
            if (fax.pool == 2)
            {
                fax.regions = m_uploadRegions;
                fax.totalNum = kPeopleInRegion;
            }
            else if (fax.pool == 1)
            {
                fax.numbers = m_uploadNumbers;
            }
            const quint32 id = AddFax(fax);
            m_uploadedIds << id;
            Log(QStringLiteral("upload: fax %1, %2 bytes to %3 numbers")
                    .arg(id)
                    .arg(m_upload.size())
                    .arg(m_uploadNumbers.size()));
            // With answers held, the fax is still added but the client gets no acknowledgement.
            if (m_holdUploadAnswers)
                return;
            auto ack = ResultAck<LINE_MSG_Fax_Up_Cont_Ack>(200);
            ack.fax_ind = content.fax_ind;
            Vexo_Line_Set_Fax_Seq_Id(id, &ack.fax_seq_id);
            m_server.Answer(request, ack);
        });
}

void FakeFaxDemo::ScriptMarketing()
{
    // Appends one flagged text element per text to the list.
    const auto addTexts = [](std::vector<LINE_IE_FLAGGED>& list, const QList<QByteArray>& texts)
    {
        for (const QByteArray& text : texts)
        {
            list.emplace_back();
            SetText(list.back(), text);
        }
    };
    // Encoded once and captured by value in the handlers below.
    const QByteArray china = Gbk("中国");
    m_server.OnRequest(LINE_PRO_FM, LINE_MSG_Fm_Country_Info::kMsgType,
                       [=](const FakeFaxRequest& request)
                       {
                           auto ack = ResultAck<LINE_MSG_Fm_Country_Info_Ack>(200);
                           addTexts(ack.country_info, {china});
                           m_server.Answer(request, ack);
                       });
    m_server.OnRequest<LINE_MSG_Fm_Province_Info>(
        [=](const LINE_MSG_Fm_Province_Info& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fm_Province_Info_Ack>(200);
            ack.country_info = ask.country_info;
            addTexts(ack.province_info, {Gbk("广东"), Gbk("上海")});
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fm_City_Info>(
        [=](const LINE_MSG_Fm_City_Info& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fm_City_Info_Ack>(200);
            ack.country_info = ask.country_info;
            ack.province_info = ask.province_info;
            // Each province its own cities.
            const bool shanghai = ToBytes(ask.province_info.data) == Gbk("上海");
            addTexts(ack.city_info, shanghai ? QList<QByteArray>{Gbk("浦东新区"), Gbk("徐汇区")}
                                             : QList<QByteArray>{Gbk("深圳"), Gbk("广州")});
            m_server.Answer(request, ack);
        });
    m_server.OnRequest(LINE_PRO_FM, LINE_MSG_Fm_Vocation_Info::kMsgType,
                       [=](const FakeFaxRequest& request)
                       {
                           auto ack = ResultAck<LINE_MSG_Fm_Vocation_Info_Ack>(200);
                           addTexts(ack.vocation_info, {Gbk("制造业"), Gbk("贸易")});
                           m_server.Answer(request, ack);
                       });
    m_server.OnRequest<LINE_MSG_Fm_People_Count>(
        [this](const LINE_MSG_Fm_People_Count& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fm_People_Count_Ack>(200);
            ack.country_info = ask.country_info;
            ack.province_info = ask.province_info;
            ack.city_info = ask.city_info;
            ack.vocation_info = ask.vocation_info;
            // The count is fixed whatever the selection, and it is the same value an uploaded
            // marketing fax gets as its total.
            Vexo_Line_Set_Total_Num(kPeopleInRegion, &ack.total_num);
            m_server.Answer(request, ack);
        });
}
