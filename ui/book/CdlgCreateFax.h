#pragma once

#include "CdlgTag.h"
#include "FaxInfoTypes.h"
#include "STU_dlgCreateData.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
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
class AttachmentCheck;
class CoverPanel;
class CObjControl;
class NewFaxSave;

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
// and the private flag. It works on its own copy of the compose record and
// hands it to the controller to be stored as a draft, stored in the outbox,
// or stored and sent; sending queues the uploads itself. Any number may be
// open at once; each deletes itself when closed.
class CdlgCreateFax : public QMainWindow
{
    Q_OBJECT

public:
    CdlgCreateFax(QWidget* parent, const STU_dlgCreateData* data);
    // The controller that stores the fax and shows it in the boxes; without
    // one nothing is stored.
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
    const STU_dlgCreateData& DlgData() const { return m_dlgData; }
    // The text of the last tip the window gave (a refused input), kept
    // because the tip pop-up goes away by itself.
    QString LastTip() const { return m_strLastTip; }
    // Whether a store command is converting the attachments still.
    bool IsStoring() const { return !m_pSave.isNull(); }
    // Why the attachment of row cannot be sent, as its check found;
    // empty while it is checked and when it can be sent.
    QString AttachmentRefusal(int row) const;
    // Attachment checks still running.
    int AttachmentChecksRunning() const;
    // Failures of a store command go to storeFailed only, not to a box
    // (the command line's window, never shown, reports them itself).
    void SetFailuresToCaller(bool toCaller) { m_bFailuresToCaller = toCaller; }
    // Chooses the local fax modem as the line of 发送 (or the service again);
    // false when no modem is set in the options.
    bool SetModemLine(bool modem);
    bool ModemLineChosen() const;

    Ui_CdlgCreateFax ui;

signals:
    // The fax was stored (the ids of its rows), before the window closes.
    void faxStored(const QList<uint>& ids);
    // A store command ended without storing: the reason (empty: cancelled).
    void storeFailed(const QString& reason);
    // 发送 on the modem line: created id -> the local id in the sent box.
    void sentThroughModem(const QMap<uint, uint>& localIds);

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
    bool CheckCtlData(bool ckAddressSum, bool ckFileSum);
    void Ctl_SelectPeople();
    void Ctl_Marketing();
    void Ctl_ImportPeople(QAction* action);
    void slot_dlgMarketTree(QVector<BASE_MARKET_> arrMarkObj);
    void showMarketText(QVector<BASE_MARKET_> arrMarkObj, CLIB_IND_TRANS_TYPE PoolType);
    void showMarketText(QVector<BASE_MARKET_> arrMarkObj);
    bool checkAttaRight();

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
    // What a store command does once its checks pass.
    enum class StoreKind
    {
        Draft,   // 保存草稿
        Send,    // 发送
        WaitSend // 等候发送
    };

    void InitDialog();
    void StepAsideFromOpenWindows();
    // How far a compose window steps from one already open at its place.
    static constexpr int kWindowStep = 30;
    // What the user wrote, in one text: recipients, subject, note, files.
    QString WrittenContent() const;
    bool HoldsUnstoredWriting() const;
    void SetDlgData();
    void GetDlgData();
    void QueueSendTasks(const QList<uint>& ids);
    void StoreFax(StoreKind kind);
    void StoreEnded(StoreKind kind, const QList<uint>& ids, const QString& failure);
    void ShowConversion(int document, int documents, const QString& name, int pagesDone, int page,
                        int pages);
    void SetStoring(bool storing);
    void CancelStoring();
    int AttachmentPages(const QString& path);
    int CheckedPages() const;
    bool CheckRecipients(StoreKind kind);
    bool KeepRecipientsOnce();
    bool IsMarketingMode() const { return !m_dlgData.arrMarkObj.isEmpty(); }
    void LeaveMarketingMode();
    void SetUpCover();
    void UpdateCoverDetails();
    void AddAttachments(const QStringList& paths);
    void MarkAttachment(const QString& path, int pages, const QString& refusal);
    void TellPageLimit();
    bool CheckAttachmentFiles();
    QString CurrentAttachment() const;
    void SwapAttachmentRows(int first, int second);
    bool ConfirmNumberImport();
    void ShowTip(QWidget* anchor, const QString& text, int mode,
                 CdlgTag::Stay stay = CdlgTag::Stay::Briefly);
    static void ShowMessage(const QString& text);

    STU_dlgCreateData m_dlgData;
    bool m_bDataSet = false;
    bool m_bFailuresToCaller = false;
    bool m_bCancelRequested = false;
    bool m_bWarmedUp = false;
    // Set once the fax is stored: the window then closes without a question.
    bool m_bStored = false;
    QString m_strOpenedContent;
    QString m_strLastTip;
    QPointer<NewFaxSave> m_pSave;
    QPointer<CObjControl> m_pControl;
    AttachmentCheck* m_pAttachmentCheck = nullptr;
    // Pages of the attached fax images, counted once per path.
    QMap<QString, int> m_attachmentPages;
};
