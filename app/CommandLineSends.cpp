#include "CommandLineSends.h"

#include "CExFun.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjSubject.h"
#include "FaxBoxListing.h"
#include "FaxComposer.h"
#include "FaxInfoTypes.h"
#include "FaxNumberBounds.h"
#include "FaxSendStates.h"
#include "GbkCodec.h"
#include "NormalizeFaxNumber.h"
#include "ReceiveControl.h"
#include "STU_dlgCreateData.h"
#include "XEvents.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace
{
const char* const kStageNames[] = {"storing", "refused", "queued", "converting"};

QString Recipients(const QStringList& numbers)
{
    QString text;
    for (const QString& number : numbers)
        text += QLatin1Char('<') + number + QStringLiteral(">;");
    return text;
}
// The numbers as they are dialled, made so by the rule the compose window
// applies to a typed number; those it refuses go to wrong.
QStringList DialledNumbers(const QStringList& written, QStringList* wrong)
{
    QStringList numbers;
    for (const QString& number : written)
    {
        QString dialled;
        if (NormalizeFaxNumber(number, &dialled) == FaxNumberProblem::None)
            numbers << dialled;
        else
            *wrong << number;
    }
    return numbers;
}

// What a refused check tells: every box, and the last tip (a later one
// stands for the earlier).
QStringList RefusalTexts(const ComposeMessages& messages)
{
    QStringList texts;
    QString tip;
    for (const ComposeMessage& message : messages)
    {
        if (message.kind == ComposeMessage::Kind::Tip)
            tip = message.text;
        else
            texts << message.text;
    }
    if (!tip.isEmpty())
        texts << tip;
    return texts;
}

// A box comes from the documents (an attachment check); a tip only from
// the recipients or a missing attachment list.
bool AnyBox(const ComposeMessages& messages)
{
    return std::any_of(messages.begin(), messages.end(),
                       [](const ComposeMessage& message)
                       { return message.kind != ComposeMessage::Kind::Tip; });
}
} // namespace

CommandLineSends::CommandLineSends(CObjMain& hub, CObjControl& control, QObject* parent)
    : QObject(parent), m_hub(hub), m_control(control)
{
    m_hub.GetSubject()->Attach(this);
}

CommandLineSends::~CommandLineSends()
{
    m_hub.GetSubject()->Detach(this);
}

ChannelReply CommandLineSends::Take(const QStringList& arguments)
{
    Request request;
    for (const QString& argument : arguments)
    {
        const QString value = argument.section(QLatin1Char('='), 1);
        if (argument.startsWith(QLatin1String("to=")))
            request.numbers << value;
        else if (argument.startsWith(QLatin1String("subject=")))
            request.subject = value;
        else if (argument.startsWith(QLatin1String("file=")))
            request.files << value;
        else if (argument == QLatin1String("line=modem"))
            request.modem = true;
        else
            return {kUsage, QStringLiteral("unknown argument: %1").arg(argument)};
    }
    const int ticket = m_nNextTicket++;
    m_requests.insert(ticket, request);
    // Storing converts the documents and may show a box: not inside the
    // channel's delivery.
    QTimer::singleShot(0, this, [this, ticket] { Store(ticket); });
    return {0, QString::number(ticket)};
}

// A composer of its own does what the compose window's 发送 does, without
// a window: its checks at once, the conversion in a worker, the storing
// when that ends.
void CommandLineSends::Store(int ticket)
{
    auto found = m_requests.find(ticket);
    if (found == m_requests.end())
        return;
    QStringList wrong;
    const QStringList numbers = DialledNumbers(found->numbers, &wrong);
    if (!wrong.isEmpty())
    {
        Refuse(ticket,
               {QStringLiteral("传真号码格式错误: %1 (not a fax number: %2 to %3 digits)")
                    .arg(wrong.join(QStringLiteral(", ")),
                         QString::number(FaxNumberBounds::kMinDigits),
                         QString::number(FaxNumberBounds::kMaxDigits))},
               kUsage);
        return;
    }
    STU_dlgCreateData data;
    data.strCalled = Recipients(numbers);
    data.strSubject = found->subject;
    data.lstAccessory = found->files;
    auto* composer = new FaxComposer(data, this);
    composer->SetControl(&m_control);
    composer->SetRefusalsBilingual(true);
    ComposeInput input = composer->Opening();
    input.modemLine = found->modem;
    if (found->modem && !composer->ModemLineOffered())
    {
        composer->deleteLater();
        Refuse(ticket,
               QStringList{QStringLiteral("没有配置调制解调器 No modem is set in the options")},
               kUsage);
        return;
    }
    const ComposeStep checked = composer->Check(FaxComposer::StoreKind::Send, input, false);
    if (!checked.passed)
    {
        composer->deleteLater();
        Refuse(ticket, RefusalTexts(checked.messages),
               AnyBox(checked.messages) ? kAttachmentRefused : kUsage);
        return;
    }
    connect(composer, &FaxComposer::storeEnded, this,
            [this, ticket, composer](const FaxComposer::StoreResult& result)
            {
                composer->deleteLater();
                if (result.ids.isEmpty())
                {
                    Refuse(ticket, RefusalTexts(result.messages), kAttachmentRefused);
                    return;
                }
                Stored(ticket, result);
            });
    composer->Store(FaxComposer::StoreKind::Send);
    // Stored already when there was nothing to convert.
    Request& request = m_requests[ticket];
    if (request.stage == Stage::Storing && composer->IsStoring())
        request.stage = Stage::Converting;
}

void CommandLineSends::Stored(int ticket, const FaxComposer::StoreResult& result)
{
    m_handOvers.Stored(ticket, result.ids);
    for (auto it = result.modemIds.begin(); it != result.modemIds.end(); ++it)
        m_handOvers.HandedOver(it.key(), it.value());
    Request& request = m_requests[ticket];
    request.createdIds = result.ids;
    // Kept now: the created id names another fax once this one is handed over.
    request.calledOf = result.numbersOf;
    request.stage = Stage::Queued;
    // Stored, but its uploads refused (too many queued): the fax waits in
    // the outbox, and the client says so as its compose window would.
    for (const ComposeMessage& message : result.messages)
        CExFun::ShowMessage(message.text);
}

void CommandLineSends::Refuse(int ticket, const QStringList& messages, int exitCode)
{
    Request& request = m_requests[ticket];
    if (request.stage == Stage::Queued || request.stage == Stage::Refused)
        return;
    request.messages = messages;
    request.stage = Stage::Refused;
    request.exitCode = exitCode;
}

void CommandLineSends::UpdateObserver(CXEvent* event)
{
    if (event->GetType() != XEVENT_PUT_FAX_CONTENT)
        return;
    const auto* upload = static_cast<XPutFaxContentEvent*>(event);
    if (upload->m_cState == XPutFaxContentEvent::kFinished && upload->m_nKind == POOL_SEND &&
        upload->m_nServerId != 0)
        m_handOvers.HandedOver(uint(upload->m_nFaxId), upload->m_nServerId);
    if (upload->m_cState == XPutFaxContentEvent::kRefused)
        m_handOvers.Refused(uint(upload->m_nFaxId), GbkCodec::ToUnicode(upload->m_strReason));
    // Not sent now, and a wait for it would not end: the fax stays in the
    // outbox for a later login to look for on the server.
    if (upload->m_cState == XPutFaxContentEvent::kUndecided)
        m_handOvers.Refused(
            uint(upload->m_nFaxId),
            QStringLiteral("上次上传中断,无法确定服务器是否已收到(%1);传真留在待发件箱中,"
                           "下次登录时再查找")
                .arg(GbkCodec::ToUnicode(upload->m_strReason)));
}

// Each number's state: waiting while its fax is not handed over, then as
// the sent box has it. final once every number is sent or failed.
QJsonArray CommandLineSends::NumberStates(int ticket, const Request& request, bool* final) const
{
    QJsonArray numbers;
    *final = true;
    CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
    const auto eachCalled = [&](uint id, const QString& state, const QString& reason)
    {
        for (const QString& number : request.calledOf.value(id))
            numbers.append(QJsonObject{{"number", number}, {"state", state}, {"reason", reason}});
    };
    for (uint id : request.createdIds)
    {
        const SendHandOvers::Fate fate = m_handOvers.FateOf(ticket, id);
        FAX_INFO_SEND sent;
        if (fate.kind == SendHandOvers::Fate::Kind::Refused)
        {
            // Refused at its upload: each number has ended with the reason.
            eachCalled(id, QStringLiteral("refused"), fate.reason);
            continue;
        }
        if (fate.kind == SendHandOvers::Fate::Kind::Waiting || store == nullptr ||
            !store->SelectSendPool(fate.sentId, &sent))
        {
            eachCalled(id, QStringLiteral("waiting"), QString());
            *final = false;
            continue;
        }
        for (const FAX_INFO_NUMBER& number : sent.numbers)
        {
            const int state = number.state_code;
            *final = *final && FaxSendStates::IsEnded(state);
            numbers.append(
                QJsonObject{{"number", GbkCodec::ToUnicode(number.num)},
                            {"state", FaxSendStates::NumberStateToken(state)},
                            {"reason", state == FAX_NUMBER_FAILED
                                           ? FaxSendStates::FailReasonText(number.error_code)
                                           : QString()}});
        }
    }
    return numbers;
}

ChannelReply CommandLineSends::Status(const QStringList& arguments) const
{
    const auto found = m_requests.find(arguments.value(0).toInt());
    if (found == m_requests.end())
        return {kUsage, QStringLiteral("unknown ticket: %1").arg(arguments.value(0))};
    const Request& request = found.value();
    bool final = false;
    const QJsonArray numbers =
        request.stage == Stage::Queued ? NumberStates(found.key(), request, &final) : QJsonArray();
    const QJsonObject status{{"stage", kStageNames[int(request.stage)]},
                             {"ticket", found.key()},
                             {"exit", request.exitCode},
                             {"messages", QJsonArray::fromStringList(request.messages)},
                             {"numbers", numbers},
                             {"final", final}};
    return {0, QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact))};
}

ChannelReply CommandLineSends::Fetch(const QStringList& arguments)
{
    const uint listId = arguments.value(0).toUInt();
    CObjFaxInfoDB* store = m_hub.GetFaxInfoDB();
    const std::string image = store ? FaxBoxListing::ImagePath(*store, listId) : std::string();
    if (image.empty())
        return {kUsage, QStringLiteral("No fax has the id %1").arg(arguments.value(0))};
    const QString path = GbkCodec::PathFromGbk(image);
    if (QFile::exists(path))
    {
        m_downloading.removeAll(listId);
        return {0, path};
    }
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    // Only the server's pools have images to fetch; a created fax is made here.
    if (pool > POOL_MARKET)
        return {kSomeFailed, QStringLiteral("The fax %1 has no image yet").arg(listId)};
    if (!m_downloading.contains(listId))
    {
        m_downloading.append(listId);
        m_control.Receiving()->DownloadFax(listId);
    }
    return {kSomeFailed, QStringLiteral("downloading")};
}
