#pragma once

#include "CdlgTag.h"
#include "FaxComposer.h"
#include "STU_dlgCreateData.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolBar;
class QToolButton;
class CoverPanel;
class CObjControl;

// The compose window's widgets and actions, by the names the window uses.
struct Ui_CdlgCreateFax
{
    QWidget* centralwidget = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* CtlTbarSendFax = nullptr;
    QAction* CtlTbarSave = nullptr;
    QAction* CtlTbarWaitSend = nullptr;
    QAction* CtlTbarAddAccessory = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edt_RecvNumber = nullptr;
    QPushButton* btn_AddNumber = nullptr;
    QCheckBox* check_private = nullptr;
    QCheckBox* check_ModemLine = nullptr; // shown only when a modem is set
    QCheckBox* check_TimeingSend = nullptr;
    QDateTimeEdit* dt_DateTime = nullptr;
    QToolButton* tbtn_ImportPeople = nullptr;
    QAction* action_FromAddress = nullptr;
    QAction* action_FromFile = nullptr;
    QAction* action_FromMarketing = nullptr;
    QTextEdit* edt_AddressSum = nullptr;
    QLineEdit* edt_Theme = nullptr;
    QLabel* label_5 = nullptr;
    QPushButton* btn_AddFile = nullptr;
    QPushButton* btn_RemoveFile = nullptr;
    QPushButton* btn_OpenFile = nullptr;
    QPushButton* btn_OpenDirectory = nullptr;
    QPushButton* btn_UpFile = nullptr;
    QPushButton* btn_DownFile = nullptr;
    QListWidget* lst_FileSum = nullptr;
    QMenuBar* menubar = nullptr;
    CoverPanel* coverPanel = nullptr;
    // Shown in the tool bar while the attachments are converted.
    QAction* progressAction = nullptr;
    QWidget* progressRow = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressText = nullptr;
    QPushButton* btn_Cancel = nullptr;

    void setupUi(QMainWindow* window);

private:
    void setupRecipients();
    void setupAttachments();
    void setupProgress();
};

// The window in which the user writes a fax: recipients (typed, picked,
// imported or marketing targets), subject, attachments, a timed-send time
// and the private flag. A view over a composer of its own (FaxComposer),
// which holds the compose record, checks what the user writes and stores
// the fax as a draft, in the outbox, or stored and sent; the window gathers
// the fields, shows what the composer tells and closes once the fax is
// stored. Any number may be open at once; each deletes itself when closed.
class CdlgCreateFax : public QMainWindow
{
    Q_OBJECT

public:
    CdlgCreateFax(QWidget* parent, const STU_dlgCreateData* data);
    // The controller that stores the fax and shows it in the boxes, and
    // whose parts the pickers ask; without one nothing is stored or picked.
    void SetControl(CObjControl* control);
    // Whether the document is among the attachments.
    bool Attaches(const QString& document) const;
    ~CdlgCreateFax() override;

    // The marketing summary texts, shared with the marketing-target picker.
    static QString FormatMarketRegion(const QString& country, const QString& province,
                                      const QString& city);
    static QString FormatMarketVocation(const QString& vocation);
    static QString FormatMarketState(const BASE_MARKET_& target);

    // The window's own record, as the last store command filled it.
    const STU_dlgCreateData& DlgData() const { return m_pComposer->Record(); }
    // The text of the last tip the window gave (a refused input), kept
    // because the tip pop-up goes away by itself.
    QString LastTip() const { return m_strLastTip; }
    // Whether a store command is converting the attachments still.
    bool IsStoring() const { return m_pComposer->IsStoring(); }
    // Why the attachment of row cannot be sent, as its check found;
    // empty while it is checked and when it can be sent.
    QString AttachmentRefusal(int row) const;
    // Attachment checks still running.
    int AttachmentChecksRunning() const { return m_pComposer->ChecksRunning(); }
    // Chooses the local fax modem as the line of 发送 (or the service again);
    // false when no modem is set in the options.
    bool SetModemLine(bool modem);

    Ui_CdlgCreateFax ui;

public slots:
    void Ctl_AddAccessory();
    void Ctl_RemoveAccessory();
    void Ctl_OpenAccessory();
    void Ctl_OpenFileDir();
    void Ctl_MoveUp();
    void Ctl_MoveDown();
    void Ctl_ImportAddress();
    bool Ctl_AddPeople();
    void Ctl_WaitSend();
    void Ctl_SaveSketch();
    void Ctl_SendFax();
    void Ctl_SelectPeople();
    void Ctl_Marketing();
    void Ctl_ImportPeople(QAction* action);
    void slot_dlgMarketTree(QVector<BASE_MARKET_> arrMarkObj);
    // The summary of the targets in the recipients box; withSentCounts: of a
    // marketing fax sent already, ending with the first target's counts.
    void showMarketText(QVector<BASE_MARKET_> arrMarkObj, bool withSentCounts = false);

private slots:
    void Ctl_SelectionChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // A window holding what the user wrote, not stored since, asks first:
    // 保存草稿, 不保存 or 取消.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    using StoreKind = FaxComposer::StoreKind;

    void InitDialog();
    void StepAsideFromOpenWindows();
    // How far a compose window steps from one already open at its place.
    static constexpr int kWindowStep = 30;
    // What the user wrote, in one text: recipients, subject, note, files.
    QString WrittenContent() const;
    bool HoldsUnstoredWriting() const;
    void SetDlgData();
    // What the user has written, as the composer takes it.
    ComposeInput Gathered() const;
    QStringList Attachments() const;
    void StoreFax(StoreKind kind);
    void StoreEnded(const FaxComposer::StoreResult& result);
    void ShowConversion(int document, int documents, const QString& name, int pagesDone, int page,
                        int pages);
    void SetStoring(bool storing);
    void CancelStoring();
    // The recipients as a step of the composer left them.
    void ShowRecipients(const ComposeStep& step);
    void KeepRecipientsOnce();
    bool IsMarketingMode() const { return m_pComposer->IsMarketing(); }
    void LeaveMarketingMode();
    void SetUpCover();
    void UpdateCoverDetails();
    void AddAttachments(const QStringList& paths);
    void MarkAttachment(const QString& path, int pages, const QString& refusal);
    void TellPageLimit();
    QString CurrentAttachment() const;
    void SwapAttachmentRows(int first, int second);
    bool ConfirmNumberImport();
    void ShowMessages(const ComposeMessages& messages);
    // The field a tip points at.
    QWidget* TipAnchor(ComposeMessage::Field field);
    void ShowTip(QWidget* anchor, const QString& text, int mode,
                 CdlgTag::Stay stay = CdlgTag::Stay::Briefly);
    static void ShowMessage(const QString& text);

    FaxComposer* m_pComposer = nullptr;
    // For the pickers, which ask the controller's parts.
    QPointer<CObjControl> m_pControl;
    bool m_bDataSet = false;
    bool m_bWarmedUp = false;
    // Set once the fax is stored: the window then closes without a question.
    bool m_bStored = false;
    QString m_strOpenedContent;
    QString m_strLastTip;
};
