// Renders the fax client's windows into PNG files for looking at them:
//   ClientScreenshots OUTDIR
// It runs against the fake fax server's demo account in a temporary program
// folder, logged in, so the main window shows what a user sees.

#include "ClientFixture.h"

#include "CdlgAbout.h"
#include "CdlgCreateFax.h"
#include "CdlgFeedback.h"
#include "CdlgImgwidget.h"
#include "CdlgModifyPass.h"
#include "CdlgSysOption.h"
#include "CdlgTag.h"
#include "CdlgUserInfo.h"
#include "DemoAddressBook.h"
#include "FaxRowCommands.h"
#include "FaxTiffWriter.h"
#include "PrintDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStackedWidget>
#include <QTreeWidget>

#include <utility>

namespace
{
// Prints into a PDF file in place of the print dialog.
class PdfAnswerer : public IPrintDialogAnswerer
{
public:
    explicit PdfAnswerer(QString path) : m_path(std::move(path)) {}
    bool Accept(QPrinter* printer) override
    {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_path);
        return true;
    }

private:
    QString m_path;
};

void Save(QWidget* window, const QString& folder, const char* name)
{
    window->show();
    QTest::qWait(200);
    window->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}
// A received fax of normal resolution (rows twice as tall as wide): a letter
// of Chinese text, as the page view shows it once the fax is downloaded.
bool WriteLetter(const std::string& path)
{
    QImage page(1728, 1143, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.scale(1.0, 0.5); // drawn at 204 x 196, sent at 204 x 98
    painter.drawText(140, 200, QStringLiteral("报价单  传真：010-88990003"));
    font.setPixelSize(36);
    painter.setFont(font);
    for (int line = 0; line < 30; ++line)
        painter.drawText(140, 320 + line * 62,
                         QStringLiteral("第%1项  办公用纸 A4 70克  数量 %2 箱  单价 35.50 元")
                             .arg(line + 1)
                             .arg(20 + line * 5));
    painter.end();
    QImage fax = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    fax.setDotsPerMeterX(qRound(204 / 0.0254));
    fax.setDotsPerMeterY(qRound(98 / 0.0254));
    FaxTiffWriter writer(path);
    return writer.AddImagePage(fax) && writer.Commit();
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    ClientFixture f;
    f.demo->AddShowcase(0); // the demo as scripts/run shows it
    f.Login(QStringLiteral("demo"), QStringLiteral("demo1234"),
            [&](CdlgLogin* dialog) { Save(dialog, folder, "login"); });
    QTest::qWait(1500);
    f.window->resize(1022, 644);
    Save(f.window.get(), folder, "main");
    // The inbox, its newest fax's page in the page view.
    QTreeWidget* boxes = f.window->ui.tree_GroupBox;
    boxes->setCurrentItem(boxes->topLevelItem(0)->child(0));
    WriteLetter(f.control->Boxes()->GetFaxImagePath(f.control->GetCurFaxId()));
    f.control->Ctl_itemChanged();
    Save(f.window.get(), folder, "inbox");
    // The next fax is not here yet: viewing it downloads it and shows it;
    // then it is printed into a PDF file as the print dialog would.
    QTreeWidget* faxes = f.window->ui.tree_FaxList;
    faxes->setCurrentItem(faxes->topLevelItem(1));
    f.control->Ctl_LookUpFax();
    if (!QTest::qWaitFor([&] { return f.window->ImageView()->IsLoaded(); }, 10000))
        qWarning("The downloaded fax is not shown");
    Save(f.window.get(), folder, "inbox-downloaded");
    // The preview of the current fax, once it has drawn its pages.
    QTimer::singleShot(0,
                       [&]
                       {
                           if (QWidget* preview = QApplication::activeModalWidget())
                           {
                               preview->resize(900, 700);
                               Save(preview, folder, "print-preview");
                               preview->close();
                           }
                       });
    f.control->Ctl_PrintPreview();
    // The tip the list shows when the fax to download is here already.
    CdlgTag::ShowInfoTag(faxes, QStringLiteral("图像已经存在"), 1);
    Save(f.window.get(), folder, "inbox-tip");
    DeleteTagWindow();
    // The sent box's sends being sent, with their recipients' states.
    for (int i = 0; i < boxes->topLevelItem(0)->child(3)->childCount(); ++i)
        if (boxes->topLevelItem(0)->child(3)->child(i)->text(0).startsWith(
                QStringLiteral("正在发送")))
            boxes->setCurrentItem(boxes->topLevelItem(0)->child(3)->child(i));
    Save(f.window.get(), folder, "sending");
    // 发送失败, and the right-click menu of its current row drawn where it
    // opens.
    for (int i = 0; i < boxes->topLevelItem(0)->child(3)->childCount(); ++i)
        if (boxes->topLevelItem(0)->child(3)->child(i)->text(0).startsWith(
                QStringLiteral("发送失败")))
            boxes->setCurrentItem(boxes->topLevelItem(0)->child(3)->child(i));
    f.window->show();
    QTest::qWait(200);
    {
        QMenu menu;
        for (QAction* action : f.window->RowCommands()->RowMenuActions(f.control->GetCurFaxId()))
            menu.addAction(action->icon(), action->text());
        const QRect row = faxes->visualItemRect(faxes->currentItem());
        menu.popup(faxes->viewport()->mapToGlobal(row.center()));
        QTest::qWait(200);
        QPixmap shot = f.window->grab();
        QPainter painter(&shot);
        painter.drawPixmap(f.window->mapFromGlobal(menu.pos()), menu.grab());
        painter.end();
        shot.save(folder + QStringLiteral("/failed-menu.png"));
    }
    // 群发 with another row current: the failed numbers in red.
    for (int i = 0; i < boxes->topLevelItem(0)->child(3)->childCount(); ++i)
        if (boxes->topLevelItem(0)->child(3)->child(i)->text(0).startsWith(QStringLiteral("群发")))
            boxes->setCurrentItem(boxes->topLevelItem(0)->child(3)->child(i));
    for (int i = 0; i < faxes->topLevelItemCount(); ++i)
        if (!faxes->topLevelItem(i)->text(4).contains(QStringLiteral("失败")))
            faxes->setCurrentItem(faxes->topLevelItem(i));
    Save(f.window.get(), folder, "mass");
    // The address book of the demo folder (scripts/run fills it alike).
    DemoAddressBook::Fill(*f.hub->GetAddressBookDB());
    f.window->CtlTbarAddress();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("CdlgAddressBook"))
        {
            // The customers' group picked, its contacts listed.
            auto* groups = window->findChild<QTreeWidget*>(QStringLiteral("tree_PeopleGroup"));
            const QList<QTreeWidgetItem*> customers =
                groups != nullptr ? groups->findItems(QStringLiteral("客户"),
                                                      Qt::MatchExactly | Qt::MatchRecursive)
                                  : QList<QTreeWidgetItem*>();
            if (!customers.isEmpty())
                groups->setCurrentItem(customers.first());
            Save(window, folder, "addressbook");
        }
    // A search by a contact's name: the faxes of the contact's number, from
    // every box, in the list's place.
    if (auto* words = f.window->findChild<QLineEdit*>(QStringLiteral("edt_Search")))
    {
        words->setText(QStringLiteral("郑强"));
        Save(f.window.get(), folder, "search");
        words->clear();
    }
    // A new fax with recipients from the book and two attachments.
    f.control->Ctl_CreateNewFax();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* compose = qobject_cast<CdlgCreateFax*>(window); compose && compose->isVisible())
        {
            compose->ui.edt_AddressSum->setPlainText(
                QStringLiteral("陈静<075583330004>;李伟<02087650044>;赵敏<057487650005>;"));
            compose->ui.lst_FileSum->addItems({QStringLiteral("/home/demo/报价单.pdf"),
                                               QStringLiteral("/home/demo/样品照片.png")});
            Save(compose, folder, "compose");
            compose->close();
        }
    PdfAnswerer pdf(folder + QStringLiteral("/print.pdf"));
    PrintDialogs::Instance().SetAnswerer(&pdf);
    faxes->selectAll();
    f.control->Ctl_BatchPrint();
    PrintDialogs::Instance().SetAnswerer(nullptr);
    CdlgModifyPass pass(*f.control->Account());
    Save(&pass, folder, "password");
    auto* info = new CdlgUserInfo(*f.control->Account());
    info->SetUserName(QStringLiteral("demo"));
    info->SetCorpName(QStringLiteral("演示公司"));
    info->SetBalance(12345);
    Save(info, folder, "account");
    info->close();
    CdlgFeedback feedback(*f.control->Account());
    Save(&feedback, folder, "feedback");
    CdlgAbout about;
    Save(&about, folder, "about");
    CdlgSysOption options;
    // The modem choice once the ports have answered.
    QSignalSpy(&options, &CdlgSysOption::modemsListed).wait(10000);
    Save(&options, folder, "options");
    options.ui.stackedWidget->setCurrentIndex(1);
    Save(&options, folder, "options-reception");
    options.ui.stackedWidget->setCurrentIndex(2);
    Save(&options, folder, "options-secrecy");
    return 0;
}
