/*
 * Scripts the fake server's answers for a demo account and keeps a small in-memory fax store that
 * every handler reads. The constructor seeds five faxes, three received and two sent, then
 * registers handlers for account, box, upload and marketing requests. From then on, each request
 * the server routes here is answered from m_faxes, m_seq, m_balance and m_digest. Every added fax
 * takes the next id and a new change sequence, which is how a client's sync sequence picks out
 * what changed. An upload builds its fax across several requests in m_upload, m_uploadNumbers and
 * m_uploadSubject, so those handlers rely on its segments arriving in order.
 */
#include "FakeFaxDemo.h"

#include "FakeFaxImage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTextStream>

const char* const FakeFaxDemo::kAccount = "demo";
const char* const FakeFaxDemo::kPassword = "demo1234";

namespace
{

constexpr int kPieceSize = 1800; // content bytes per answer, well inside a frame

// Builds an answer of type Ack with only its result code set; every handler starts from one of
// these and adds its own fields.
template <class Ack> Ack ResultAck(uint16_t code)
{
    Ack ack;
    Vexo_Line_Set_Result(code, 0, &ack.result);
    return ack;
}

// An empty text leaves the element untouched instead of writing a zero-length text into it.
void SetText(LINE_IE_FLAGGED& ie, const QByteArray& text)
{
    if (!text.isEmpty())
        Vexo_Line_Set_Fax_Subject(int32_t(text.size()), text.constData(), &ie);
}

// Upper-case hexadecimal of the MD5 digest, the form that PasswordDigest chains twice.
QByteArray Md5Upper(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
}

// Copies a protocol string field byte for byte, zero bytes included, so GBK text and digests
// arrive unchanged.
QByteArray ToBytes(const std::string& text)
{
    return QByteArray(text.data(), int(text.size()));
}

} // namespace

FakeFaxDemo::FakeFaxDemo(FakeFaxServer& server, QObject* parent)
    : QObject(parent), m_server(server), m_digest(PasswordDigest(kPassword))
{
    // One timestamp serves every seeded fax, so their ages relative to each other stay fixed: a
    // day, two hours, an hour, half an hour and ten minutes before start.
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    // "测试传真" and "报价单": GBK, as the server keeps texts.
    const QByteArray testFax = QByteArray::fromHex("b2e2cad4b4abd5e6");
    const QByteArray quote = QByteArray::fromHex("b1a8bcdbb5a5");

    // Fields in DemoFax order. The id and change sequence are placeholders that AddFax replaces,
    // pool 0 puts these three in the received box, and the empty image makes AddFax draw one with
    // the given page count.
    AddFax({0, 0, 0, "075526880001", {}, {"075526880000"}, 2, 1, now - 7200, 1, {}});
    AddFax({0, 0, 0, "02161230002", {}, {"075526880000"}, 2, 1, now - 3600, 2, {}});
    AddFax({0, 0, 0, "01088990003", {}, {"075526880000"}, 2, 1, now - 600, 1, {}});
    // Pool 1 puts this fax in the sent box, sent from the demo's own number; it goes to two
    // numbers, so its fax info carries the multi-number flag.
    AddFax({0,
            1,
            0,
            "075526880000",
            testFax,
            {"02161230002", "01088990003"},
            2,
            1,
            now - 86400,
            1,
            {}});
    AddFax({0, 1, 0, "075526880000", quote, {"075583330004"}, 2, 1, now - 1800, 2, {}});

    ScriptAccount();
    ScriptBoxes();
    ScriptUpload();
    ScriptMarketing();
}

QByteArray FakeFaxDemo::PasswordDigest(const QByteArray& password)
{
    // Salts the password on both sides and hashes it, then hashes that hex again with a second
    // salt; a client must send exactly this string to log in.
    return Md5Upper(Md5Upper("KWQ" + password + "|RAFS") + "DuskHaven");
}

void FakeFaxDemo::AddFax(DemoFax fax)
{
    // Ids start at 1001 and change sequences at 1, one step per fax. The five seeded faxes
    // therefore get ids 1001 to 1005 with sequences 1 to 5, which leaves m_seq at 5.
    fax.id = m_nextId++;
    fax.changeSeq = ++m_seq;
    // Only a fax without an image gets a generated one, with its id as the pattern so the seeded
    // faxes differ; an uploaded fax keeps its own bytes.
    if (fax.image.isEmpty())
        fax.image = FakeFaxImage::Make(fax.pages, int(fax.id));
    m_faxes.insert(fax.id, fax);
}

void FakeFaxDemo::Log(const QString& line) const
{
    // Nothing is printed unless SetVerbose(true) was called.
    if (m_verbose)
        QTextStream(stdout) << line << Qt::endl;
}

void FakeFaxDemo::ScriptAccount()
{
    m_server.OnRequest<LINE_MSG_Auth_Login>(
        [this](const LINE_MSG_Auth_Login& login, const FakeFaxRequest& request)
        {
            // The user name is lowered before the comparison, so any letter case of the demo
            // account is accepted. The password must match the current digest, which a password
            // change replaces.
            const QByteArray account = ToBytes(login.user_name.data).toLower();
            const bool accepted = account == kAccount && ToBytes(login.password.data) == m_digest;
            Log(QStringLiteral("login %1: %2")
                    .arg(QString::fromLatin1(account), accepted ? "accepted" : "refused"));
            // A refusal gets 401 and a bare result; only an accepted login also carries the
            // company name, the user flags and the balance.
            auto ack = ResultAck<LINE_MSG_Auth_Login_Ack>(accepted ? 200 : 401);
            if (accepted)
            {
                const QByteArray company = QByteArray::fromHex("d1ddcabeb9abcbbe"); // 演示公司
                Vexo_Line_Set_Corp_Name(int32_t(company.size()), company.constData(),
                                        &ack.corp_name);
                Vexo_Line_Set_User_Ind(0, 3, 1, &ack.user_ind);
                Vexo_Line_Set_Balance(m_balance, &ack.balance);
            }
            m_server.Answer(request, ack);
        });
    m_server.AnswerResult<LINE_MSG_Auth_Quit_Ack>(200);
    m_server.AnswerResult<LINE_MSG_Auth_Heartbeat_Ack>(200);
    m_server.AnswerResult<LINE_MSG_Auth_Cli_Trans_Ack>(200);
    m_server.OnRequest<LINE_MSG_Auth_Modify_Pass>(
        [this](const LINE_MSG_Auth_Modify_Pass& change, const FakeFaxRequest& request)
        {
            // The old digest must match and a new one must be present. The new value is stored as
            // sent, so after a change only the new password's digest logs in, until the program
            // restarts.
            const bool accepted =
                ToBytes(change.password.data) == m_digest && change.new_password.present;
            if (accepted)
                m_digest = ToBytes(change.new_password.data);
            Log(QStringLiteral("password change: %1").arg(accepted ? "done" : "refused"));
            m_server.Answer(request,
                            ResultAck<LINE_MSG_Auth_Modify_Pass_Ack>(accepted ? 200 : 401));
        });
    // Registered by protocol and message type, so the request body is never decoded; the answer
    // only reports the balance.
    m_server.OnRequest(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType,
                       [this](const FakeFaxRequest& request)
                       {
                           auto ack = ResultAck<LINE_MSG_Auth_Balance_Info_Ack>(200);
                           Vexo_Line_Set_Balance(m_balance, &ack.balance);
                           m_server.Answer(request, ack);
                       });
    // The demo offers no upgrades: the answer carries the client's own version.
    m_server.OnRequest<LINE_MSG_Auth_Upgrade_Info>(
        [this](const LINE_MSG_Auth_Upgrade_Info& query, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Auth_Upgrade_Info_Ack>(200);
            ack.version = query.version;
            m_server.Answer(request, ack);
        });
}

void FakeFaxDemo::ScriptBoxes()
{
    m_server.OnRequest<LINE_MSG_Fax_Server_Seq>(
        [this](const LINE_MSG_Fax_Server_Seq& ask, const FakeFaxRequest& request)
        {
            // Answers with the store's latest change sequence and echoes the box indicator that
            // was asked for.
            auto ack = ResultAck<LINE_MSG_Fax_Server_Seq_Ack>(200);
            ack.fax_ind = ask.fax_ind;
            Vexo_Line_Set_Sync_Seq(m_seq, &ack.sync_seq);
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fax_Pool_List>(
        [this](const LINE_MSG_Fax_Pool_List& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fax_Pool_List_Ack>(200);
            ack.fax_ind = ask.fax_ind;
            // Lists only faxes of the asked box that changed after the client's sync sequence.
            // With the seeded faxes, sync 3 on the sent box lists 1004 and 1005, and sync 0 lists
            // the whole box.
            for (const DemoFax& fax : m_faxes)
                if (fax.pool == ask.fax_ind.pool_type && fax.changeSeq > ask.sync_seq.value)
                {
                    ack.fax_seq_id.emplace_back();
                    Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id.back());
                }
            Log(QStringLiteral("box %1: %2 faxes listed")
                    .arg(ask.fax_ind.pool_type)
                    .arg(ack.fax_seq_id.size()));
            m_server.Answer(request, ack);
        });
    // Wraps a handler for any request that names a fax by fax_seq_id: an unknown id gets 404, and
    // a known one is passed to use together with the stored fax. Being generic, one wrapper serves
    // the info, content and state requests.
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
        [this](const FakeFaxRequest& request, const DemoFax& fax)
        {
            // Every number gets the fax's single numberState, so all numbers of one fax show the
            // same state.
            auto ack = ResultAck<LINE_MSG_Fax_Req_State_Ack>(200);
            Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, fax.pool, 0, &ack.fax_ind);
            Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id);
            Vexo_Line_Set_Cov_Status(0, &ack.cov_status);
            Vexo_Line_Set_Fi_State_Ind(fax.stateInd, &ack.fi_state_ind);
            for (const QByteArray& number : fax.numbers)
            {
                ack.number_state.emplace_back();
                Vexo_Line_Set_Number_State(fax.numberState, 0, 0, int32_t(number.size()),
                                           number.constData(), &ack.number_state.back());
            }
            m_server.Answer(request, ack);
        }));
    m_server.OnRequest<LINE_MSG_Fax_Req_Operate>(
        [this](const LINE_MSG_Fax_Req_Operate& operate, const FakeFaxRequest& request)
        {
            // Echoes the indicator and ids with 200 and leaves m_faxes as it was, so later box
            // listings are unaffected by the operation.
            auto ack = ResultAck<LINE_MSG_Fax_Req_Operate_Ack>(200);
            ack.fax_ind = operate.fax_ind;
            ack.fax_seq_id = operate.fax_seq_id;
            Log(QStringLiteral("operation %1 on %2 faxes")
                    .arg(operate.fax_ind.op_code)
                    .arg(operate.fax_seq_id.size()));
            m_server.Answer(request, ack);
        });
}

void FakeFaxDemo::SendFaxInfo(const FakeFaxRequest& request, const DemoFax& fax)
{
    auto ack = ResultAck<LINE_MSG_Fax_Info_Ack>(200);
    // The third flag is 1 only for a fax with more than one number.
    Vexo_Line_Set_Fax_Ind(0, 0, fax.numbers.size() > 1 ? 1 : 0, 0, fax.pool, 0, &ack.fax_ind);
    Vexo_Line_Set_Fax_Seq_Id(fax.id, &ack.fax_seq_id);
    Vexo_Line_Set_Part_Tag(0, &ack.part_tag);
    Vexo_Line_Set_User_Name(int32_t(qstrlen(kAccount)), kAccount, &ack.user_name);
    SetText(ack.fax_subject, fax.subject);
    Vexo_Line_Set_Cov_Status(0, &ack.cov_status);
    Vexo_Line_Set_Time_Up(fax.timeUp, &ack.time_up);
    Vexo_Line_Set_Fax_Marks(0, 0, &ack.fax_marks);
    Vexo_Line_Set_Caller(int32_t(fax.caller.size()), fax.caller.constData(), &ack.caller);
    Vexo_Line_Set_Fax_Pages(fax.pages, &ack.fax_pages);
    // The size is the byte count of the image, matching what SendContent sends in pieces.
    Vexo_Line_Set_Fax_Size(quint32(fax.image.size()), &ack.fax_size);
    // Begin and end times are derived from the upload time: 5 and 65 seconds after it.
    Vexo_Line_Set_Time_Begin(fax.timeUp + 5, &ack.time_begin);
    Vexo_Line_Set_Time_End(fax.timeUp + 65, &ack.time_end);
    Vexo_Line_Set_Fi_State_Ind(fax.stateInd, &ack.fi_state_ind);
    for (const QByteArray& number : fax.numbers)
    {
        ack.number_state.emplace_back();
        Vexo_Line_Set_Number_State(fax.numberState, 0, 0, int32_t(number.size()),
                                   number.constData(), &ack.number_state.back());
    }
    m_server.Answer(request, ack);
}

// The image goes out in pieces, every piece an answer to the one request.
void FakeFaxDemo::SendContent(const FakeFaxRequest& request, const DemoFax& fax)
{
    Log(QStringLiteral("download of fax %1 (%2 bytes)").arg(fax.id).arg(fax.image.size()));
    // Pieces are kPieceSize bytes each. A 4000-byte image goes as 1800, 1800 and 400 bytes at
    // offsets 0, 1800 and 3600; the first piece is flagged first, and the third is flagged last
    // because 3600 + 1800 reaches 4000.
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
// content piece the fax joins the sent box.
void FakeFaxDemo::ScriptUpload()
{
    m_server.OnRequest<LINE_MSG_Fax_Up_Info>(
        [this](const LINE_MSG_Fax_Up_Info& info, const FakeFaxRequest& request)
        {
            // A lone segment 21 and a first segment 19 both start a new fax.
            if (!m_announcing)
                m_uploadNumbers.clear();
            // m_announcing stays set between the segments of one announcement, so numbers from
            // later segments are appended to earlier ones. The last segment clears it, and the
            // next announcement then starts with an empty list.
            m_announcing = info.segment_ind.value != LINE_SEGMENT_LAST;
            for (const LINE_IE_RAW& called : info.called)
                m_uploadNumbers << ToBytes(called.data);
            // Each segment overwrites the subject, so the fax keeps the value from the last
            // segment.
            m_uploadSubject = ToBytes(info.fax_subject.data);
            auto ack = ResultAck<LINE_MSG_Fax_Up_Info_Ack>(200);
            ack.fax_ind = info.fax_ind;
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fax_Up_Cont>(
        [this](const LINE_MSG_Fax_Up_Cont& content, const FakeFaxRequest& request)
        {
            // A first piece discards whatever content an earlier, unfinished upload left behind.
            if (content.fax_content.first_piece)
                m_upload.clear();
            m_upload += ToBytes(content.fax_content.data);
            // Pieces before the last get no answer; only the last one builds the fax and is
            // acknowledged.
            if (content.segment_ind.value != LINE_SEGMENT_LAST)
                return;
            // The new fax goes to the sent box from the demo's own number, with default states and
            // one page. Its fresh change sequence makes the next box listing report it.
            DemoFax fax;
            fax.pool = 1;
            fax.caller = "075526880000";
            fax.subject = m_uploadSubject;
            fax.numbers = m_uploadNumbers;
            fax.timeUp = quint32(QDateTime::currentSecsSinceEpoch());
            fax.image = m_upload;
            AddFax(fax);
            // AddFax has already advanced m_nextId, so the new fax's id is one below it.
            const quint32 id = m_nextId - 1;
            Log(QStringLiteral("upload: fax %1, %2 bytes to %3 numbers")
                    .arg(id)
                    .arg(m_upload.size())
                    .arg(m_uploadNumbers.size()));
            auto ack = ResultAck<LINE_MSG_Fax_Up_Cont_Ack>(200);
            ack.fax_ind = content.fax_ind;
            Vexo_Line_Set_Fax_Seq_Id(id, &ack.fax_seq_id);
            m_server.Answer(request, ack);
        });
}

void FakeFaxDemo::ScriptMarketing()
{
    // Appends one flagged element per text, in the order given.
    const auto addTexts = [](std::vector<LINE_IE_FLAGGED>& list, const QList<QByteArray>& texts)
    {
        for (const QByteArray& text : texts)
        {
            list.emplace_back();
            SetText(list.back(), text);
        }
    };
    // 中国; 广东, 上海; 深圳, 广州; 制造业, 贸易 in GBK.
    const QByteArray china = QByteArray::fromHex("d6d0b9fa");
    // Every region and trade list is fixed: the country, province or city asked for is only echoed
    // back and never chooses the answer.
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
            addTexts(ack.province_info,
                     {QByteArray::fromHex("b9e3b6ab"), QByteArray::fromHex("c9cfbaa3")});
            m_server.Answer(request, ack);
        });
    m_server.OnRequest<LINE_MSG_Fm_City_Info>(
        [=](const LINE_MSG_Fm_City_Info& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fm_City_Info_Ack>(200);
            ack.country_info = ask.country_info;
            ack.province_info = ask.province_info;
            addTexts(ack.city_info,
                     {QByteArray::fromHex("c9eedbda"), QByteArray::fromHex("b9e3d6dd")});
            m_server.Answer(request, ack);
        });
    m_server.OnRequest(LINE_PRO_FM, LINE_MSG_Fm_Vocation_Info::kMsgType,
                       [=](const FakeFaxRequest& request)
                       {
                           auto ack = ResultAck<LINE_MSG_Fm_Vocation_Info_Ack>(200);
                           addTexts(ack.vocation_info, {QByteArray::fromHex("d6c6d4ecd2b5"),
                                                        QByteArray::fromHex("c3b3d2d7")});
                           m_server.Answer(request, ack);
                       });
    // The count is 1280 whatever the selection, which is echoed back.
    m_server.OnRequest<LINE_MSG_Fm_People_Count>(
        [this](const LINE_MSG_Fm_People_Count& ask, const FakeFaxRequest& request)
        {
            auto ack = ResultAck<LINE_MSG_Fm_People_Count_Ack>(200);
            ack.country_info = ask.country_info;
            ack.province_info = ask.province_info;
            ack.city_info = ask.city_info;
            ack.vocation_info = ask.vocation_info;
            Vexo_Line_Set_Total_Num(1280, &ack.total_num);
            m_server.Answer(request, ack);
        });
}
