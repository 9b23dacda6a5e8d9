#pragma once

#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "ClientDialogsFactory.h"
#include "ClientWiring.h"
#include "TempProgramFolder.h"

#include <QByteArray>
#include <memory>

// The fax client as the benchmarks of its windows need it: wired as the
// program wires it, with its main window, logged in as "bench" with an open
// store, in a program folder of its own.
struct BenchClient
{
    TempProgramFolder folder;
    CObjMain* hub = nullptr;
    std::unique_ptr<CdlgTessary> window;
    CObjControl* control = nullptr;

    BenchClient()
    {
        WireClientBeforeHub();
        hub = GetObjMain();
        WireClientHub(hub);
        window = std::make_unique<CdlgTessary>();
        control = new CObjControl(*hub, window.get());
        control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("bench");
        user->CreateUserDirs();
        user->OnLogin(true);
        hub->OpenUserDB();
    }

    ~BenchClient()
    {
        delete control;
        CObjMain::Release();
        window.reset();
    }

    BenchClient(const BenchClient&) = delete;
    BenchClient& operator=(const BenchClient&) = delete;

    // Windows need no display unless one is asked for.
    static void PreferOffscreen()
    {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};
