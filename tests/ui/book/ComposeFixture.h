#pragma once

// The fax client with a logged-in user's stores open and no server: the
// controller, the main window and the hub as the program wires them, a fake
// converter that writes a small fax image, and helpers to open compose
// windows and read what they stored.

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CdlgCreateFax.h"
#include "ClientFixture.h"
#include "CobjTaskPool.h"
#include "FakeDocConverter.h"
#include "FakeFaxImage.h"
#include "GbkCodec.h"
#include "NewFaxSave.h"
#include "SendControl.h"

#include <QListWidget>
#include <QPointer>
#include <QTextEdit>

#include <vector>

class ComposeFixture
{
public:
    ComposeFixture() : client(false)
    {
        CObjCurrentUser* user = client.hub->GetCurrentUser();
        user->SetAccount("demo");
        user->CreateUserDirs();
        user->OnLogin(true);
        client.hub->OpenUserDB();
        db = client.hub->GetFaxInfoDB();
        converter.image = FakeFaxImage::Make(2, 1);
    }

    // A compose window as the controller opens one, shown.
    CdlgCreateFax* Open(const STU_dlgCreateData& data = STU_dlgCreateData())
    {
        auto* window = new CdlgCreateFax(client.window.get(), &data);
        window->SetControl(client.control);
        window->show();
        return window;
    }

    // A file in the program folder, for an attachment; without bytes it
    // starts as a file of its suffix does, so the window takes it.
    QString File(const QString& name, const QByteArray& bytes = QByteArray())
    {
        client.folder.WriteFile(name, bytes.isEmpty() ? StartOf(name) : bytes);
        return client.folder.FilePath(name);
    }

    static QByteArray StartOf(const QString& name)
    {
        const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
        if (suffix == QLatin1String("doc"))
            return QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
        if (suffix == QLatin1String("docx"))
            return QByteArray("PK\x03\x04 [Content_Types].xml word/document.xml");
        if (suffix == QLatin1String("tif"))
            return QByteArray("II*\0\x08\0\0\0", 8);
        if (suffix == QLatin1String("png"))
            return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        return QByteArray("%PDF-1.4 test");
    }

    static void Attach(CdlgCreateFax* window, const QStringList& paths)
    {
        window->ui.lst_FileSum->addItems(paths);
    }

    // "<number>;" items of count distinct numbers, on one line.
    static QString Recipients(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("<075588%1>;").arg(100000 + i);
        return text;
    }

    // Every created fax, in id order.
    std::vector<FAX_INFO_CREATE> Stored() const
    {
        std::vector<FAX_INFO_CREATE> rows;
        sqlite3_stmt* stmt = db->PrepareQuery("SELECT * FROM tb_CreatePool ORDER BY fax_seq_id");
        FAX_INFO_CREATE row;
        while (db->StepCreatePool(stmt, &row))
            rows.push_back(row);
        db->FinalizeQuery(stmt);
        return rows;
    }

    // Stores d as the compose window does (NewFaxSave, its conversion on a
    // worker) and waits for the outcome: the stored ids, none with the
    // reason in *failure. d becomes the record as stored.
    QList<uint> Save(STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box, QString* failure = nullptr)
    {
        auto* save = client.control->Sending()->SaveNewFax(d, box);
        bool done = false;
        QList<uint> ids;
        const QMetaObject::Connection told =
            QObject::connect(save, &NewFaxSave::done,
                             [&](const QList<uint>& stored, const QString& reason)
                             {
                                 done = true;
                                 ids = stored;
                                 if (!stored.isEmpty())
                                     d = save->Data();
                                 if (failure != nullptr)
                                     *failure = reason;
                             });
        save->Start();
        if (!QTest::qWaitFor([&] { return done; }, 30000))
        {
            save->Cancel();
            if (!QTest::qWaitFor([&] { return done; }, 30000))
                qWarning("the save did not end after it was cancelled");
        }
        QObject::disconnect(told);
        return ids;
    }

    int QueuedUploads() const { return client.hub->GetTaskPool()->GetTypeCount(TASK_SEND_FAX); }

    // Waits until the window's store command has ended: a conversion runs
    // in a worker.
    static bool Settled(QPointer<CdlgCreateFax> window)
    {
        return QTest::qWaitFor([&] { return window.isNull() || !window->IsStoring(); }, 30000);
    }

    // Waits until the window has closed itself (it deletes itself then).
    static bool Closed(QPointer<CdlgCreateFax> window)
    {
        return QTest::qWaitFor([&] { return window.isNull(); }, 2000);
    }

    ClientFixture client;
    FakeDocConverter converter;
    CObjFaxInfoDB* db = nullptr;
};
