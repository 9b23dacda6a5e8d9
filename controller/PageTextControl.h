#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CObjMain;
class MainWindowView;
class PageTextReading;

// The main window's part of reading fax pages: the reading follows the
// setting, is nudged after downloads, arrivals and sends, and its progress
// shows in the status bar ("识别文字 12/340").
class PageTextControl : public QObject
{
    Q_OBJECT
public:
    // hub: whose fax-box store is read; window: the main window, which
    // shows the progress; currentFax: the list id of the fax the page view
    // shows (0: none).
    PageTextControl(CObjMain& hub, MainWindowView& window, std::function<uint()> currentFax,
                    QObject* parent = nullptr);
    ~PageTextControl() override;

    PageTextReading& Reading() { return *m_pReading; }

    // Turns the reading on or off as the settings say; on, every fax not yet
    // read is queued.
    void ApplySetting();
    // A user's store was opened: starts again with its faxes.
    void StartForUser();
    // Queues the faxes not yet read (a download ended, a fax came or went).
    void ReadNew();

    // The text read off the fax's pages, page by page (empty: none read).
    QString TextOf(uint listId) const;
    // 识别的文字: the page view's fax's text, to be shown to read and copy.
    void ShowTextOfCurrent();

signals:
    void textToShow(const QString& text);

private:
    void ShowProgress(int done, int total);

    CObjMain& m_hub;
    PageTextReading* m_pReading = nullptr; // a child
    MainWindowView& m_window;
    std::function<uint()> m_currentFax;
    bool m_readNewPending = false; // a look at the folders is on its way
};
