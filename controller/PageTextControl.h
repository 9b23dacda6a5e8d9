#pragma once

#include <QObject>

#include <memory>

class CdlgTessary;
class PageTextReading;
class QLabel;

// The main window's part of reading fax pages: the reading follows the
// setting, is nudged after downloads, arrivals and sends, and its progress
// shows in the status bar ("识别文字 12/340").
class PageTextControl : public QObject
{
    Q_OBJECT
public:
    explicit PageTextControl(CdlgTessary& window, QObject* parent = nullptr);
    ~PageTextControl() override;

    PageTextReading& Reading() { return *m_pReading; }

    // Turns the reading on or off as the settings say; on, every fax not yet
    // read is queued.
    void ApplySetting();
    // A user's store was opened: starts again with its faxes.
    void StartForUser();
    // Queues the faxes not yet read (a download ended, a fax came or went).
    void ReadNew();

private:
    void ShowProgress(int done, int total);

    PageTextReading* m_pReading = nullptr; // a child
    QLabel* m_pStatus = nullptr;           // the status bar's
};
