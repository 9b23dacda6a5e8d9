#pragma once

#include "STU_dlgCreateData.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AttachmentCheck;
class CObjControl;
class NewFaxSave;

// What composing tells the user, and how: the compose window shows it as a
// tip beside its field or as a box; the command line prints the text.
struct ComposeMessage
{
    enum class Kind
    {
        Tip,
        Box,
        Information, // a box that informs, no warning
    };
    // What a tip points at.
    enum class Field
    {
        Number, // the number being typed
        Recipients,
        Attachments,
        Window,
    };

    Kind kind = Kind::Box;
    Field field = Field::Window;
    QString text;
    // A tip with a count to read stays until the user acts.
    bool lasting = false;
};
using ComposeMessages = QList<ComposeMessage>;

// The fax as the user has written it.
struct ComposeInput
{
    QString recipients;  // items of an optional name, "<", the number and ">;"
    QString typedNumber; // typed, not yet among the recipients
    QString subject;
    QStringList attachments;
    bool secret = false;
    bool timed = false;
    qint64 when = 0; // the timed sending time, seconds since 1970
    bool modemLine = false;
    QString coverName; // empty: no cover page
    QString coverNote;
};

// What a step of composing came to: whether it went through, the
// recipients as it left them (a typed number added, repeats dropped) and
// what the user is told.
struct ComposeStep
{
    bool passed = true;
    bool typedTaken = false; // the typed number is among the recipients now
    QString recipients;
    ComposeMessages messages;
};

// Composing a fax, without a window: the checks as attachments come (the
// file's kind, its pages counted against the page limit, why it cannot be
// sent) and at 发送 (recipients each once and in a number's forms, their
// limit, the attachments, the server's conversion, the cover page, the
// modem line), and the storing of the compose record (NewFaxSave) with what
// follows it (uploads queued, the modem, the boxes). It works on the values
// its caller gathers, one composer for each fax being written: the compose
// window is a view over one, the command line drives one alone.
class FaxComposer : public QObject
{
    Q_OBJECT

public:
    // What a store command keeps the fax as.
    enum class StoreKind
    {
        Draft,   // 保存草稿
        Send,    // 发送
        WaitSend // 等候发送
    };

    struct AttachmentsAdded
    {
        QStringList paths; // as the list shows them, each being checked
        ComposeMessages messages;
    };

    struct NumberImport
    {
        QString added; // the recipients items the file gave
        // Why it gave none (a file of a kind not read, nothing usable in
        // it), or the rows it left out.
        ComposeMessages messages;
    };

    // What the cover page says of the fax before it is converted.
    struct CoverFacts
    {
        QString recipientLine;
        int pages = 0; // 0: not known before converting
    };

    struct StoreResult
    {
        QList<uint> ids;                   // the stored rows; none: nothing stored
        QMap<uint, QStringList> numbersOf; // each row's numbers, as stored
        QMap<uint, uint> modemIds;         // sent through the modem: row -> sent-box id
        ComposeMessages messages;
        bool cancelled = false;
    };

    explicit FaxComposer(const STU_dlgCreateData& record, QObject* parent = nullptr);
    ~FaxComposer() override;

    // The controller that stores the fax and sends it; without one nothing
    // is stored.
    void SetControl(CObjControl* control);
    // Refusals for the command line: in Chinese and English, as its other
    // refusals are.
    void SetRefusalsBilingual(bool bilingual) { m_bBilingual = bilingual; }

    // The compose record, as the last check filled it or the store settled it.
    const STU_dlgCreateData& Record() const { return m_record; }
    // The fields as the fax opens.
    ComposeInput Opening() const;
    bool MarketingOpen() const;
    // Whether the local fax modem can be chosen as the line.
    bool ModemLineOffered() const;
    // Why no cover page can be chosen; empty when one can.
    QString CoverRefusal() const;
    CoverFacts CoverDetails(const QString& recipients, const QStringList& attachments);

    // ---- recipients
    bool IsMarketing() const { return !m_record.arrMarkObj.isEmpty(); }
    // The targets the marketing picker chose; none leaves the fax as it is.
    void ChooseTargets(const QVector<BASE_MARKET_>& targets);
    void LeaveMarketing();
    // The targets are those of a marketing fax sent already.
    bool TargetsWereSent() const;
    ComposeStep AddTypedNumber(const QString& recipients, const QString& typed);
    ComposeStep KeepEachOnce(const QString& recipients) const;
    NumberImport ImportNumbers(const QString& file) const;

    // ---- attachments
    AttachmentsAdded AddAttachments(const QStringList& paths);
    // Attachment checks under way or waiting.
    int ChecksRunning() const;
    // The tip that the service would not send the fax of the attachments
    // counted so far; none while it would.
    ComposeMessages TellPageLimit(const QStringList& attachments, bool withCover) const;

    // ---- storing
    // The checks of a store command, in the order the user meets them; the
    // record takes the input when they pass. showTidiedFirst: repeats
    // dropped from the recipients end the command, so the user sees the
    // list before anything is stored.
    ComposeStep Check(StoreKind kind, const ComposeInput& input, bool showTidiedFirst);
    // Stores the record as the passed check left it; storeEnded follows,
    // at once when nothing is to be converted.
    void Store(StoreKind kind);
    bool IsStoring() const { return !m_pSave.isNull(); }
    // Stops the conversion: nothing is stored.
    void Cancel();

signals:
    void attachmentChecked(const QString& path, int pages, const QString& refusal);
    // As NewFaxSave::progress.
    void conversionProgress(int document, int documents, const QString& name, int pagesDone,
                            int page, int pages);
    void storeEnded(const FaxComposer::StoreResult& result);

private:
    ComposeStep CheckRecipients(StoreKind kind, const ComposeInput& input, bool showTidiedFirst);
    bool ServerConversionFits(const QStringList& attachments, ComposeMessages* told) const;
    QString AttachmentRefusals(const QStringList& attachments) const;
    int CountedPages(const QStringList& attachments) const;
    int KnownPages(const QString& path);
    void TakeInput(const ComposeInput& input);
    void Stored(StoreKind kind, const QList<uint>& ids, const QString& failure);
    void FollowUp(StoreKind kind, StoreResult& result);
    void NoteChecked(const QString& path, int pages, const QString& refusal);

    STU_dlgCreateData m_record;
    QPointer<CObjControl> m_pControl;
    bool m_bBilingual = false;
    bool m_bModemLine = false; // the line the passed check chose
    bool m_bCancelRequested = false;
    QPointer<NewFaxSave> m_pSave;
    AttachmentCheck* m_pCheck = nullptr;
    // What the checks found of each file: why it cannot be sent (empty
    // when it can); a file not in it is not checked yet.
    QMap<QString, QString> m_refusals;
    // The pages of each file, as its check counted them or, for a fax
    // image, as read for the cover page.
    QMap<QString, int> m_pages;
};
