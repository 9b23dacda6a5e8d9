#pragma once

// The fax client in one test: a temporary program folder whose "ip.txt"
// names a fake fax server serving the demo account, the hub wired as the
// program wires it, the main window and the controller. Message boxes are
// recorded, not shown.

#include "CObjControl.h"
#include "CObjMain.h"
#include "CdlgLogin.h"
#include "CdlgTessary.h"
#include "ClientDialogsFactory.h"
#include "ClientWiring.h"
#include "CredentialStore.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "MessageBoxRecorder.h"
#include "MessageSink.h"
#include "SessionControl.h"
#include "TempProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class ClientFixture
{
public:
    // When the main window is made: before the controller, as most tests
    // want it, or after it, by the controller while the login dialog is up,
    // as the program does.
    enum class MainWindow
    {
        First,
        Later,
    };

    explicit ClientFixture(bool withServer = true, MainWindow made = MainWindow::First)
    {
        if (withServer)
        {
            demo = std::make_unique<FakeFaxDemo>(server);
            server.Listen();
            PointAt(server.Port());
        }
        QDir::setCurrent(folder.Path());
        // No desktop keyring, whatever session the tests run in.
        CredentialStore::Install(nullptr);
        MessageSink::Instance().SetRecorder(&messages);
        WireClientBeforeHub();
        hub = GetObjMain();
        WireClientHub(hub);
        if (made == MainWindow::Later)
        {
            control = new CObjControl(*hub);
            control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
            control->SetMainWindowMaker(
                [this]
                {
                    window = std::make_unique<CdlgTessary>();
                    return window.get();
                });
            return;
        }
        window = std::make_unique<CdlgTessary>();
        control = new CObjControl(*hub, window.get());
        control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
    }

    ~ClientFixture()
    {
        // The controller detaches from the hub's events, so it goes first.
        delete control;
        CObjMain::Release();
        window.reset();
        MessageSink::Instance().SetRecorder(nullptr);
    }

    // "ip.txt" naming a server on this machine.
    void PointAt(quint16 port)
    {
        folder.WriteFile(QStringLiteral("ip.txt"), "127.0.0.1:" + QByteArray::number(port) + "\n");
    }

    // Runs the login dialog; while it is open, types the account and the
    // password and presses the button, then calls whileOpen (which may end
    // the dialog). The dialog's result.
    int Login(const QString& account, const QString& password,
              std::function<void(CdlgLogin*)> whileOpen = nullptr)
    {
        QTimer::singleShot(0,
                           [=]()
                           {
                               auto* dialog =
                                   dynamic_cast<CdlgLogin*>(control->Session()->LoginDialog());
                               if (dialog == nullptr)
                                   return;
                               dialog->ui.combo_UserName->setEditText(account);
                               dialog->ui.edt_PassWord->setText(password);
                               dialog->ui.btn_Login->click();
                               if (whileOpen)
                                   whileOpen(dialog);
                           });
        return control->Session()->ShowLoginDialog();
    }

    // Logs in as the demo account; true when the dialog ended with 2.
    bool LoginDemo() { return Login(QStringLiteral("demo"), QStringLiteral("demo1234")) == 2; }

    QString Title() const { return window->windowTitle(); }

    // The client ends itself with QCoreApplication::quit(). No application
    // event loop runs in a test, so the request stays noted, and every later
    // local event loop (a modal dialog's too) would return at once, until
    // QCoreApplication::exec() has run. True when the client asks to quit
    // within waitMs or has asked since the last call; the request is cleared.
    static bool TakeQuitRequest(int waitMs = 0)
    {
        QEventLoop probe;
        QTimer::singleShot(waitMs, &probe, [&probe]() { probe.exit(1); });
        if (probe.exec() == 1)
            return false;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        return true;
    }

    // The folder comes first: the hub takes its program folder on creation.
    TempProgramFolder folder;
    FakeFaxServer server;
    std::unique_ptr<FakeFaxDemo> demo;
    MessageBoxRecorder messages;
    CObjMain* hub = nullptr;
    std::unique_ptr<CdlgTessary> window;
    CObjControl* control = nullptr;
};
