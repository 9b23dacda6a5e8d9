// For looking at the compose window and the outbox dialog by hand, each in
// a program folder of its own.
//   CreateFaxShot            the compose window with recipients, a subject
//                            and two attachments, as a user has it just
//                            before pressing 发送
//   CreateFaxShot outbox     the outbox dialog over three waiting faxes
//   CreateFaxShot empty      the outbox dialog over an empty outbox
//   CreateFaxShot cover      the compose window with the business cover
//                            chosen, a note typed and its preview
//   CreateFaxShot converting the compose window's progress row as 发送
//                            shows it while the attachments convert
//   CreateFaxShot modem      the compose window with a modem set in the
//                            options and its line chosen
//   CreateFaxShot closing    the question closing that window asks
//   CreateFaxShot pages      保存草稿 of a long scanned PDF, converted for
//                            real: the progress row counts its pages
//   CreateFaxShot badfile    导入文件中的号码 of a file without a 传真
//                            column: the tip over the window
//   CreateFaxShot pagelimit  a PDF over the page limit attached: the tip
//                            with its page count
//   CreateFaxShot blank      the compose window of a new fax, nothing
//                            written yet
//   CreateFaxShot refused    a good PDF and a damaged one attached through
//                            添加附件: the damaged one marked red, its
//                            reason shown as its row's tip

#include "AppDir.h"
#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgCreateFax.h"
#include "CdlgSendFax.h"
#include "ClientWiring.h"
#include "ConversionFixtures.h"
#include "CoverPanel.h"
#include "CoverSheet.h"
#include "FaxPageLimit.h"
#include "GbkCodec.h"
#include "ScriptedFileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

namespace
{
void ShowCompose(const QTemporaryDir& folder, bool cover, bool converting, bool modem, bool closing)
{
    const QString letter = folder.filePath(QStringLiteral("报价单 2024.pdf"));
    const QString photo = folder.filePath(QStringLiteral("样品照片.png"));
    for (const QString& path : {letter, photo})
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    STU_dlgCreateData data;
    data.strCalled = QStringLiteral("张经理<075588123456>;李小姐<02087654321>;<01065432198>;");
    auto* window = new CdlgCreateFax(nullptr, &data); // deletes itself when closed
    window->ui.edt_Theme->setText(QStringLiteral("2024年第三季度报价"));
    window->ui.lst_FileSum->addItems({letter, photo});
    window->ui.lst_FileSum->setCurrentRow(1);
    window->ui.check_TimeingSend->click();
    if (modem)
        window->SetModemLine(true);
    if (cover)
    {
        CoverPanel* panel = window->ui.coverPanel;
        panel->combo_Cover->setCurrentIndex(
            panel->combo_Cover->findData(QStringLiteral("business")));
        panel->edt_CoverNote->setPlainText(
            QStringLiteral("请于周五前确认报价,谢谢!\nPlease confirm the prices by Friday."));
        panel->RedrawNow();
    }
    if (converting)
    {
        for (QAction* command : {window->ui.CtlTbarSendFax, window->ui.CtlTbarSave,
                                 window->ui.CtlTbarWaitSend, window->ui.CtlTbarAddAccessory})
            command->setEnabled(false);
        window->ui.centralwidget->setEnabled(false);
        window->ui.progressText->setText(
            QStringLiteral("正在转换 报价单 2024.pdf (1/2), 已转换 0 页"));
        window->ui.progressBar->setRange(0, 2);
        window->ui.progressBar->setValue(0);
        window->ui.progressAction->setVisible(true);
    }
    window->show();
    if (closing)
        QTimer::singleShot(300, window, &QWidget::close);
}

void ShowOutbox(bool withFaxes)
{
    CObjCurrentUser* user = GetObjMain()->GetCurrentUser();
    user->SetAccount("demo");
    user->CreateUserDirs();
    user->OnLogin(true);
    GetObjMain()->OpenUserDB();
    const uint32_t now = uint32_t(QDateTime::currentSecsSinceEpoch());
    const char* const subjects[] = {"2024年第三季度报价", "合同(修订版)", "展会邀请函"};
    for (uint32_t id = 1; withFaxes && id <= 3; ++id)
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        fax.Flags = LOCAL_BOX_WAIT_SEND;
        fax.time_up = now - 3600 * id;
        fax.time_fix = id == 2 ? now + 86400 : 0;
        fax.fax_subject = GbkCodec::FromUnicode(QString::fromUtf8(subjects[id - 1]));
        if (id != 3)
            fax.called_nums = {"075588123456", "02087654321"};
        GetFaxInfoDB()->InsertCreatePool(fax);
    }
    auto* control = new CObjControl(*GetObjMain());
    (new CdlgSendFax(*control->Sending()))->show();
}
} // namespace

// A tip over the compose window: a number file that gives no number, or an
// attachment whose pages are over the limit, counted by its real check.
void ShowTip(const QTemporaryDir& folder, bool pageLimit)
{
    auto* window = new CdlgCreateFax(nullptr, nullptr);
    window->ui.edt_Theme->setText(QStringLiteral("2024年第三季度报价"));
    window->show();
    static ScriptedFileDialogs dialogs;
    if (pageLimit)
    {
        const QString longPdf = folder.filePath(QStringLiteral("产品目录.pdf"));
        ConversionFixtures::MakePdf(longPdf, FaxPageLimit::kMaxPages + 1);
        dialogs.AnswerNext(longPdf);
        QTimer::singleShot(300, window->ui.CtlTbarAddAccessory, &QAction::trigger);
        return;
    }
    const QString numbers = folder.filePath(QStringLiteral("客户.csv"));
    QFile file(numbers);
    if (file.open(QIODevice::WriteOnly))
        file.write(GbkCodec::FromUnicodeBytes(QStringLiteral("姓名,电话\r\n张三,02012345678\r\n")));
    file.close();
    dialogs.AnswerNext(numbers);
    QTimer::singleShot(300, window, &CdlgCreateFax::Ctl_ImportAddress);
}

// Two attachments added as the user adds them, each checked for real: the
// damaged one is marked, its reason shown as the tip of its row.
void ShowRefusedAttachment(const QTemporaryDir& folder)
{
    STU_dlgCreateData data;
    data.strCalled = QStringLiteral("张经理<075588123456>;李小姐<02087654321>;");
    auto* window = new CdlgCreateFax(nullptr, &data);
    window->ui.edt_Theme->setText(QStringLiteral("2024年第三季度报价"));
    window->show();
    const QString good = folder.filePath(QStringLiteral("报价单 2024.pdf"));
    const QString damaged = folder.filePath(QStringLiteral("合同扫描件.pdf"));
    ConversionFixtures::MakePdf(good, 2);
    ConversionFixtures::MakeCorruptPdf(damaged);
    static ScriptedFileDialogs dialogs;
    dialogs.AnswerNext(good);
    dialogs.AnswerNext(damaged);
    QTimer::singleShot(300, window->ui.CtlTbarAddAccessory, &QAction::trigger);
    QTimer::singleShot(400, window->ui.CtlTbarAddAccessory, &QAction::trigger);
    auto* reason = new QTimer(window);
    reason->setInterval(200);
    QObject::connect(reason, &QTimer::timeout, window,
                     [window, reason]
                     {
                         QListWidgetItem* row = window->ui.lst_FileSum->item(1);
                         if (row == nullptr || row->foreground().color() != QColor(Qt::red))
                             return;
                         reason->stop();
                         QListWidget* list = window->ui.lst_FileSum;
                         QToolTip::showText(
                             list->viewport()->mapToGlobal(list->visualItemRect(row).center()),
                             row->toolTip(), list);
                     });
    reason->start();
}

// A real conversion of a long PDF, started as 保存草稿 starts it.
void ConvertLongPdf(const QTemporaryDir& folder)
{
    WireClientBeforeHub();
    WireClientHub(GetObjMain());
    CObjCurrentUser* user = GetObjMain()->GetCurrentUser();
    user->SetAccount("demo");
    user->CreateUserDirs();
    user->OnLogin(true);
    GetObjMain()->OpenUserDB();
    const QString scan = folder.filePath(QStringLiteral("扫描件.pdf"));
    ConversionFixtures::MakeScannedPdf(scan, 80);
    STU_dlgCreateData data;
    data.strCalled = QStringLiteral("张经理<075588123456>;");
    auto* window = new CdlgCreateFax(nullptr, &data);
    // The controller stores the draft; it is left to the program's end.
    window->SetControl(new CObjControl(*GetObjMain()));
    window->ui.edt_Theme->setText(QStringLiteral("扫描的合同"));
    window->ui.lst_FileSum->addItems({scan});
    window->show();
    QTimer::singleShot(300, window, [window] { window->ui.CtlTbarSave->trigger(); });
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    SetAppDirOverride(GbkCodec::PathToGbk(folder.path() + QLatin1Char('/')));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    CoverSheet::SetTemplateFolder(QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/"));
    const bool modem = mode == QStringLiteral("modem");
    if (modem)
        CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyUSB0");
    if (mode == QStringLiteral("pages"))
        ConvertLongPdf(folder);
    else if (mode == QStringLiteral("blank"))
        (new CdlgCreateFax(nullptr, nullptr))->show();
    else if (mode == QStringLiteral("refused"))
        ShowRefusedAttachment(folder);
    else if (mode == QStringLiteral("badfile") || mode == QStringLiteral("pagelimit"))
        ShowTip(folder, mode == QStringLiteral("pagelimit"));
    else if (mode.isEmpty() || modem || mode == QStringLiteral("cover") ||
             mode == QStringLiteral("converting") || mode == QStringLiteral("closing"))
        ShowCompose(folder, mode == QStringLiteral("cover"), mode == QStringLiteral("converting"),
                    modem, mode == QStringLiteral("closing"));
    else
        ShowOutbox(mode == QStringLiteral("outbox"));
    const int result = QApplication::exec();
    CObjMain::Release();
    return result;
}
