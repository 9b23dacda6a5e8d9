#pragma once

#include "STU_dlgCreateData.h"

#include <QObject>

class CObjMain;
class ConvertThread;
class PrintInbox;

// The virtual printer: its self-test (once in the background after a
// user's first login, and on demand for the options dialog), and the print
// jobs it hands to the user, each to be composed as a fax of its own.
class VirtualPrinterControl : public QObject
{
    Q_OBJECT

public:
    // The self-test reports through the hub's message pool; the jobs go to
    // the folder of the hub's current user.
    explicit VirtualPrinterControl(CObjMain& hub, QObject* parent = nullptr);
    ~VirtualPrinterControl() override;

    // Converts a sample document now: whether the virtual printer works.
    static bool checkVirtualPrinter();
    // Starts watching the print inbox (once) and takes what waits there.
    void WatchPrintInbox();

signals:
    // A print job taken from the inbox: its document attached, its title
    // as the subject.
    void jobPrinted(const STU_dlgCreateData& data);

public slots:
    // The self-test in the background, unless it is running.
    void slot_checkVirtualPrinter();
    // Takes each print job waiting in the user's print inbox.
    void OpenPrintedJobs();

private:
    CObjMain& m_hub;
    ConvertThread* m_pConvertThread = nullptr;
    PrintInbox* m_pPrintInbox = nullptr;
};
