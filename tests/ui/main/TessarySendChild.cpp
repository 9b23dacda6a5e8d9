// The fax client as a separate process, for the test that kills a client
// during its upload. It runs in the given program folder with the hub wired
// as the program wires it, the main window and the controller, logs in to
// the server of "ip.txt" as the demo account through the login dialog, and
// then either
//   compose FILE...  composes a fax to two numbers with the files attached,
//                    presses 发送 and runs on (until it is killed), or
//   outbox           opens the outbox dialog, sends every fax in it, waits
//                    for the uploads and ends; it prints "outbox: N" (the
//                    faxes found waiting) and "sent: N" (those in the sent
//                    box afterwards).
// Message boxes are printed to standard error, not shown.
//   TessarySendChild PROGRAM_FOLDER compose|outbox [FILE...]

#include "AppDir.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgCreateFax.h"
#include "CdlgLogin.h"
#include "CdlgSendFax.h"
#include "CdlgTessary.h"
#include "ClientDialogsFactory.h"
#include "ClientWiring.h"
#include "CobjTaskPool.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "SessionControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace
{
class StderrMessages : public IMessageRecorder
{
public:
    QMessageBox::StandardButton Record(QMessageBox::Icon, const QString&, const QString& text,
                                       QMessageBox::StandardButtons) override
    {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    }
};

bool LogIn(CObjControl* control)
{
    QTimer::singleShot(0,
                       [control]()
                       {
                           auto* dialog =
                               dynamic_cast<CdlgLogin*>(control->Session()->LoginDialog());
                           dialog->ui.combo_UserName->setEditText(QStringLiteral("demo"));
                           dialog->ui.edt_PassWord->setText(QStringLiteral("demo1234"));
                           dialog->ui.btn_Login->click();
                       });
    return control->Session()->ShowLoginDialog() == 2;
}

template <class Window> Window* FindWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

int Compose(CObjControl* control, const QStringList& files)
{
    control->Ctl_CreateNewFax();
    auto* window = FindWindow<CdlgCreateFax>();
    if (window == nullptr)
        return 4;
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("<075512345678>;<02087654321>;"));
    window->ui.edt_Theme->setText(QStringLiteral("合同"));
    window->ui.lst_FileSum->addItems(files);
    window->ui.CtlTbarSendFax->trigger();
    return QApplication::exec();
}

int SendOutbox(CObjControl* control)
{
    control->Ctl_SendFax();
    auto* dialog = FindWindow<CdlgSendFax>();
    if (dialog == nullptr)
        return 4;
    std::printf("outbox: %d\n", dialog->ui.tree_WaitSendList->topLevelItemCount());
    dialog->ui.check_SelAll->click();
    dialog->ui.btn_SendSelectFax->click();
    CObjMain* hub = GetObjMain();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [hub]()
                     {
                         if (hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX) == 0)
                             QApplication::exit(0);
                     });
    poll.start(50);
    QTimer::singleShot(50000, []() { QApplication::exit(5); });
    const int result = QApplication::exec();
    const SqlParams subject{SqlValue::Text(GbkCodec::FromUnicode(QStringLiteral("合同")))};
    std::printf("sent: %d\n", hub->GetFaxInfoDB()->QueryInt(
                                  "SELECT COUNT(*) FROM tb_SendPool WHERE fax_subject=?", subject));
    return result;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 2)
        return 2;
    SetAppDirOverride(GbkCodec::PathToGbk(args[0]));
    QDir::setCurrent(args[0]);
    QApplication::setQuitOnLastWindowClosed(false);
    StderrMessages messages;
    MessageSink::Instance().SetRecorder(&messages);
    WireClientBeforeHub();
    CObjMain* hub = GetObjMain();
    WireClientHub(hub);
    int result = 3;
    {
        CdlgTessary window;
        auto control = std::make_unique<CObjControl>(*hub, &window);
        control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
        if (LogIn(control.get()))
            result = args[1] == QStringLiteral("compose") ? Compose(control.get(), args.mid(2))
                                                          : SendOutbox(control.get());
        control.reset();
        CObjMain::Release();
    }
    std::fflush(stdout);
    return result;
}
