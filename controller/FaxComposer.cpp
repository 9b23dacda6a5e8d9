#include "FaxComposer.h"

#include "AttachmentCheck.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjModemSend.h"
#include "CRenderlo.h"
#include "CobjtSendFax.h"
#include "CoverSheet.h"
#include "FaxInfoTypes.h"
#include "FaxNumberImport.h"
#include "FaxNumberImportTexts.h"
#include "FaxNumberList.h"
#include "FaxPageLimit.h"
#include "FaxRecipientsOnce.h"
#include "GbkCodec.h"
#include "NewFaxSave.h"
#include "NormalizeFaxNumber.h"
#include "SendControl.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace
{
constexpr int kDefaultNumberLimit = 32;
const char kNoSubject[] = "无主题";
const char kNotStored[] = "传真保存失败,请重试.";

ComposeMessage Tip(ComposeMessage::Field field, const QString& text)
{
    return {ComposeMessage::Kind::Tip, field, text, false};
}

ComposeMessage Box(const QString& text)
{
    return {ComposeMessage::Kind::Box, ComposeMessage::Field::Window, text, false};
}

ComposeMessage Information(const QString& text)
{
    return {ComposeMessage::Kind::Information, ComposeMessage::Field::Window, text, false};
}

// A step that ends the command, with what it says.
ComposeStep Refused(ComposeStep step, const ComposeMessage& message)
{
    step.passed = false;
    step.messages << message;
    return step;
}

int NumberLimit()
{
    return CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, kDefaultNumberLimit);
}
} // namespace

FaxComposer::FaxComposer(const STU_dlgCreateData& record, QObject* parent)
    : QObject(parent), m_record(record), m_pCheck(new AttachmentCheck(this))
{
    connect(m_pCheck, &AttachmentCheck::checked, this, &FaxComposer::NoteChecked);
}

// A composer that goes while converting stores nothing.
FaxComposer::~FaxComposer()
{
    if (m_pSave)
        m_pSave->Cancel();
}

void FaxComposer::SetControl(CObjControl* control)
{
    m_pControl = control;
}

// A new fax may come with its document and subject (a print job); a stored
// fax opens with its timed sending time, and a draft or outbox fax with its
// private flag, where others take the configured default.
ComposeInput FaxComposer::Opening() const
{
    ComposeInput input;
    input.recipients = m_record.strCalled;
    input.subject = m_record.strSubject;
    input.attachments = m_record.lstAccessory;
    input.secret = CObjConfig::GetInt(CONFIG_SEC_SEND, 0) != 0;
    input.when = QDateTime::currentSecsSinceEpoch();
    if (m_record.uLocalSeq != 0)
    {
        if (m_record.nOldTimeFix != 0)
        {
            input.timed = true;
            input.when = m_record.nOldTimeFix;
        }
        if (m_record.nPoolType == POOL_CREATE)
            input.secret = m_record.bSecret;
    }
    input.coverName = m_record.strCoverName;
    input.coverNote = m_record.strCoverNote;
    return input;
}

bool FaxComposer::MarketingOpen() const
{
    return CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0) != 0;
}

bool FaxComposer::ModemLineOffered() const
{
    return CObjModemSend::IsConfigured();
}

// A fax sent on (a received or sent one) already carries its cover, and
// attachments the server converts never pass through this client: neither
// gets one here.
QString FaxComposer::CoverRefusal() const
{
    const bool sentOn = m_record.uLocalSeq != 0 && m_record.nPoolType != POOL_CREATE &&
                        m_record.nPoolType != 0xffff;
    if (sentOn)
        return QStringLiteral("转发的传真带有原来的封面,不再加封面");
    if (SendControl::ServerConverts())
        return QStringLiteral("附件由服务器转换时不能加封面");
    return QString();
}

// The cover of the first row (the first numbers, as many as one upload
// takes). Pages are known before converting only when every attachment is
// a fax image already.
FaxComposer::CoverFacts FaxComposer::CoverDetails(const QString& recipients,
                                                  const QStringList& attachments)
{
    const QStringList firstRow =
        SplitFaxNumbers(recipients).mid(0, int(CobjtSendFax::kNumbersPerInfo));
    CoverFacts facts;
    facts.recipientLine = CoverSheet::RecipientLine(recipients, firstRow);
    facts.pages = attachments.isEmpty() ? 0 : 1;
    for (const QString& path : attachments)
    {
        const int count = KnownPages(path);
        facts.pages = count > 0 ? facts.pages + count : 0;
        if (facts.pages == 0)
            break;
    }
    return facts;
}

// The pages of a fax image, read when first asked for and kept: the cover
// preview asks on every keystroke. Other documents have no pages before
// converting (0) until their check counts them.
int FaxComposer::KnownPages(const QString& path)
{
    const auto known = m_pages.constFind(path);
    if (known != m_pages.constEnd())
        return known.value();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int pages = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")
                          ? CExFun::CountTiffPages(GbkCodec::PathToGbk(path))
                          : 0;
    m_pages.insert(path, pages);
    return pages;
}

// ---- recipients

// An empty list keeps the thresholds cleared and the targets as they were.
void FaxComposer::ChooseTargets(const QVector<BASE_MARKET_>& targets)
{
    m_record.nMoneyTotal = 0;
    m_record.nSuccessTotal = 0;
    if (!targets.isEmpty())
        m_record.arrMarkObj = targets;
}

void FaxComposer::LeaveMarketing()
{
    m_record.arrMarkObj.clear();
}

bool FaxComposer::TargetsWereSent() const
{
    return m_record.nPoolType == POOL_MARKET;
}

// A typed number goes through the fax-number rules; taken, it ends a
// marketing fax's targets and joins the recipients once.
ComposeStep FaxComposer::AddTypedNumber(const QString& recipients, const QString& typed)
{
    ComposeStep step;
    step.recipients = recipients;
    if (typed.isEmpty())
        return step;
    QString number;
    const FaxNumberProblem problem = NormalizeFaxNumber(typed, &number);
    if (problem != FaxNumberProblem::None)
        return Refused(
            step, Tip(ComposeMessage::Field::Number,
                      QStringLiteral("正确格式为“区号+号码”：") + FaxNumberProblemText(problem)));
    if (IsMarketing())
    {
        LeaveMarketing();
        step.recipients.clear();
    }
    const ComposeStep once =
        KeepEachOnce(step.recipients + QLatin1Char('<') + number + QStringLiteral(">;"));
    step.recipients = once.recipients;
    step.messages = once.messages;
    step.typedTaken = true;
    return step;
}

// A number already among the recipients is dropped where it was added
// again, and the user is told which: the fax goes to each line once.
ComposeStep FaxComposer::KeepEachOnce(const QString& recipients) const
{
    ComposeStep step;
    const FaxRecipientsOnce once = KeepEachNumberOnce(recipients);
    step.recipients = once.dropped.isEmpty() ? recipients : once.text;
    if (!once.dropped.isEmpty())
        step.messages << Tip(ComposeMessage::Field::Recipients,
                             QStringLiteral("每个号码只发一次，已去掉重复的号码：") +
                                 once.dropped.join(QStringLiteral("、")));
    return step;
}

FaxComposer::NumberImport FaxComposer::ImportNumbers(const QString& file) const
{
    NumberImport import;
    if (GetFileSuffix(file).compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0)
    {
        import.messages << Box(QStringLiteral(
            "仅支持csv类型的文件,您可以按以下步骤操作:\n\n1.打开excel表格,在传真号码所在的列起始处"
            "写上\"传真\"两个字\n2.点击菜单项[文件>另存为],保存类型选择CSV逗号分隔类型后保存"));
        return import;
    }
    // The limit of the import is the server's alone: none when it sent none.
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(file, CObjConfig::GetInt(CONFIG_MAX_FAX_NUMBERS, 0));
    // A file that gives no number is a format error, with what is wrong
    // with it (no 传真 column, no rows, no number in them).
    if (report.numbers.isEmpty())
    {
        ComposeMessage tip =
            Tip(ComposeMessage::Field::Window,
                QStringLiteral("文件格式错误，请重试！\n") + FaxNumberImportNothingText(report));
        tip.lasting = true;
        import.messages << tip;
        return import;
    }
    import.added = JoinFaxNumbers(report.numbers, report.names);
    // Rows left out (the limit, duplicates, numbers that are none) are told
    // with their count and reason, never dropped silently.
    if (!report.refused.isEmpty() || report.duplicates > 0 || report.stoppedAtMax)
        import.messages << Box(FaxNumberImportReportText(report));
    return import;
}

// ---- attachments

// A file the converter will not take by its name or first bytes is refused
// at once, by name and reason; the others are checked whole in a worker
// (attachmentChecked tells what it finds).
FaxComposer::AttachmentsAdded FaxComposer::AddAttachments(const QStringList& paths)
{
    AttachmentsAdded added;
    QStringList refusals;
    for (const QString& path : paths)
    {
        const QString refusal = CRenderlo::RefusalOf(path);
        if (!refusal.isEmpty())
        {
            refusals.append(refusal);
            continue;
        }
        added.paths.append(QDir::toNativeSeparators(path));
        m_pCheck->Check(added.paths.constLast());
    }
    if (!refusals.isEmpty())
        added.messages << Box(QStringLiteral("以下文件不能作为传真附件,没有添加:\n\n") +
                              refusals.join(QLatin1Char('\n')));
    return added;
}

int FaxComposer::ChecksRunning() const
{
    return m_pCheck->Running();
}

void FaxComposer::NoteChecked(const QString& path, int pages, const QString& refusal)
{
    m_refusals.insert(path, refusal);
    if (refusal.isEmpty() && pages > 0)
        m_pages.insert(path, pages);
    emit attachmentChecked(path, pages, refusal);
}

// The pages of the attachments whose checks have counted them: the fax has
// at least these.
int FaxComposer::CountedPages(const QStringList& attachments) const
{
    int pages = 0;
    for (const QString& path : attachments)
        if (m_refusals.contains(path))
            pages += m_pages.value(path, 0);
    return pages;
}

// A fax longer than the service sends is told as its pages are counted,
// with the count, not first at 发送; the count is read, so the tip stays
// until the user acts.
ComposeMessages FaxComposer::TellPageLimit(const QStringList& attachments, bool withCover) const
{
    const QString refusal = FaxPageLimit::SendRefusal(CountedPages(attachments), withCover);
    if (refusal.isEmpty())
        return {};
    ComposeMessage tip = Tip(ComposeMessage::Field::Attachments, refusal);
    tip.lasting = true;
    return {tip};
}

// Every attachment that cannot be sent, as its check found or as the
// converter would refuse it now, in one text; empty when there is none.
QString FaxComposer::AttachmentRefusals(const QStringList& attachments) const
{
    QStringList refusals;
    for (const QString& path : attachments)
    {
        QString refusal = CRenderlo::RefusalOf(path);
        if (refusal.isEmpty())
            refusal = m_refusals.value(path);
        if (!refusal.isEmpty() && !refusals.contains(refusal))
            refusals.append(refusal);
    }
    if (refusals.isEmpty())
        return QString();
    return QStringLiteral("以下附件不能转换为传真,请移除或更换后再试:\n\n") +
           refusals.join(QLatin1Char('\n'));
}

// The server converts only as many attachments, and only of the kinds, as
// it said: its count (1 when it sent none, 0 for one that is no number) and
// its types, compared as written.
bool FaxComposer::ServerConversionFits(const QStringList& attachments, ComposeMessages* told) const
{
    bool isNumber = false;
    int max = QString::fromStdString(CObjConfig::GetParam("covAttaMax", "1")).toInt(&isNumber);
    if (!isNumber)
        max = 0;
    const QString types =
        GbkCodec::ToUnicode(CObjConfig::GetParam("covAttaType", "|doc|docx|tif|"));
    if (attachments.size() > max)
    {
        *told << Information(QStringLiteral("使用服务器转换附件时最多支持%1个").arg(max));
        return false;
    }
    for (const QString& path : attachments)
        if (!types.contains(QStringLiteral("|%1|").arg(GetFileSuffix(path))))
        {
            *told << Information(
                QStringLiteral("附件类型不支持，用服务器转换支持的类型有:%1").arg(types));
            return false;
        }
    return true;
}

// ---- storing

ComposeStep FaxComposer::CheckRecipients(StoreKind kind, const ComposeInput& input,
                                         bool showTidiedFirst)
{
    ComposeStep step = AddTypedNumber(input.recipients, input.typedNumber);
    if (!step.passed)
        return step;
    // Repeats written into the list itself are dropped as well.
    const ComposeStep once = KeepEachOnce(step.recipients);
    step.recipients = once.recipients;
    step.messages += once.messages;
    if (!once.messages.isEmpty() && showTidiedFirst)
    {
        step.passed = false;
        return step;
    }
    const QStringList numbers = SplitFaxNumbers(step.recipients);
    using Field = ComposeMessage::Field;
    if (kind == StoreKind::Draft && numbers.isEmpty())
        return Refused(step, Tip(Field::Number, QStringLiteral("请输入内容")));
    if (step.recipients.isEmpty())
        return Refused(step, Tip(Field::Number, QStringLiteral("请在此处输入传真号码")));
    if (numbers.isEmpty())
        return Refused(step, Tip(Field::Recipients, QStringLiteral("传真号码格式错误")));
    const int limit = NumberLimit();
    if (numbers.size() > limit)
        return Refused(step,
                       Tip(Field::Recipients,
                           QStringLiteral("最多%1个号码,当前%2个").arg(limit).arg(numbers.size())));
    return step;
}

ComposeStep FaxComposer::Check(StoreKind kind, const ComposeInput& input, bool showTidiedFirst)
{
    ComposeStep step;
    step.recipients = input.recipients;
    const bool modem = input.modemLine && ModemLineOffered();
    if (kind == StoreKind::Send && modem && IsMarketing())
        return Refused(step, Tip(ComposeMessage::Field::Recipients,
                                 QStringLiteral("营销传真不能通过本机调制解调器发送")));
    if (SendControl::ServerConverts() && !ServerConversionFits(input.attachments, &step.messages))
    {
        step.passed = false;
        return step;
    }
    if (!IsMarketing())
    {
        step = CheckRecipients(kind, input, showTidiedFirst);
        if (!step.passed)
            return step;
    }
    if (kind != StoreKind::Draft && step.recipients.isEmpty())
        return Refused(step, Box(QStringLiteral("收件人不能为空!")));
    if (kind != StoreKind::Draft && input.attachments.isEmpty())
        return Refused(step,
                       Tip(ComposeMessage::Field::Attachments, QStringLiteral("还没有添加附件!")));
    const QString unfit = AttachmentRefusals(input.attachments);
    if (!unfit.isEmpty())
        return Refused(step, Box(unfit));
    ComposeInput taken = input;
    taken.recipients = step.recipients;
    TakeInput(taken);
    m_bModemLine = modem;
    // A fax longer than the service sends is refused before its conversion
    // where the attachments' checks have counted enough pages already.
    if (kind != StoreKind::Draft)
    {
        const int pages = CountedPages(input.attachments);
        const bool withCover = !m_record.strCoverName.isEmpty();
        const QString refusal = m_bBilingual ? FaxPageLimit::SendRefusalBilingual(pages, withCover)
                                             : FaxPageLimit::SendRefusal(pages, withCover);
        if (!refusal.isEmpty())
            return Refused(step, Box(refusal));
    }
    return step;
}

// Attachment paths stay as the user chose them: a name the local code page
// cannot write still names its file.
void FaxComposer::TakeInput(const ComposeInput& input)
{
    m_record.lstNumber = SplitFaxNumbers(input.recipients);
    m_record.strCalled = input.recipients;
    m_record.lstAccessory = input.attachments;
    m_record.bSecret = input.secret;
    // The modem sends at once: a timed send is the service's.
    const bool modem = input.modemLine && ModemLineOffered();
    m_record.nTimeFix = input.timed && !modem ? int(input.when) : 0;
    m_record.strSubject = input.subject.isEmpty() ? QString::fromUtf8(kNoSubject) : input.subject;
    m_record.strCoverName = input.coverName;
    m_record.strCoverNote = input.coverNote;
    m_record.bRefusalsBilingual = m_bBilingual;
}

// The conversion runs in a worker; storeEnded follows once the rows are
// stored, or nothing was.
void FaxComposer::Store(StoreKind kind)
{
    if (m_pControl.isNull())
    {
        Stored(kind, {}, QString());
        return;
    }
    NewFaxSave* save = m_pControl->Sending()->SaveNewFax(
        m_record, kind == StoreKind::Draft ? LOCAL_BOX_DRAFT : LOCAL_BOX_WAIT_SEND);
    m_pSave = save;
    connect(save, &NewFaxSave::progress, this, &FaxComposer::conversionProgress);
    connect(save, &NewFaxSave::done, this,
            [this, kind, save](const QList<uint>& ids, const QString& failure)
            {
                if (!ids.isEmpty())
                    m_record = save->Data();
                Stored(kind, ids, failure);
            });
    save->Start();
}

void FaxComposer::Cancel()
{
    if (m_pSave.isNull())
        return;
    m_bCancelRequested = true;
    m_pSave->Cancel();
}

void FaxComposer::Stored(StoreKind kind, const QList<uint>& ids, const QString& failure)
{
    // The save deletes itself later: storing has ended now.
    m_pSave.clear();
    StoreResult result;
    result.cancelled = std::exchange(m_bCancelRequested, false);
    if (ids.isEmpty())
    {
        if (!result.cancelled)
            result.messages << Box(failure.isEmpty() ? QString::fromUtf8(kNotStored) : failure);
        emit storeEnded(result);
        return;
    }
    result.ids = ids;
    // Read before the modem takes the rows into the sent box.
    if (const CObjControl* control = m_pControl)
        for (uint id : ids)
            result.numbersOf.insert(id, control->Sending()->CreatedNumbers(id));
    FollowUp(kind, result);
    emit storeEnded(result);
}

// 发送 sends through the line chosen; 等候发送 of attachments the server
// converts sends them up for it; every command shows the boxes changed.
void FaxComposer::FollowUp(StoreKind kind, StoreResult& result)
{
    CObjControl* control = m_pControl;
    if (control == nullptr)
        return;
    if (kind == StoreKind::Send && m_bModemLine)
        result.modemIds = control->SendThroughModem(result.ids);
    else if (kind == StoreKind::Send)
    {
        // The faxes are stored in the outbox: a refused upload waits there.
        const int refused = control->Sending()->QueueFaxUploads(result.ids);
        if (refused > 0)
            result.messages << Box(
                QStringLiteral("发送任务太多,%1份传真已保存到待发件箱,请稍后再发送.").arg(refused));
    }
    else if (kind == StoreKind::WaitSend && SendControl::ServerConverts())
        control->Sending()->QueueConversionUploads(result.ids);
    control->Boxes()->UpdateBoxCounts();
    control->RefreshFaxList();
}
