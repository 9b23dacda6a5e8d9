#pragma once

#include <QPoint>
#include <QString>

class BoxControl;
class CObjControl;
class FaxImageView;
class FaxListRows;

// The client's main window as the controller fills it: the window lives
// above the controller and implements this. The controller gives it texts,
// ids and states; the window builds and styles its widgets itself.
class MainWindowView
{
public:
    virtual ~MainWindowView() = default;

    // The controller hands itself over when it takes the window.
    virtual void SetControl(CObjControl* control) = 0;
    virtual void SetTitle(const QString& title) = 0;
    // The status line.
    virtual void ShowStatusText(const QString& text) = 0;
    virtual QString StatusText() const = 0;
    // The progress of reading fax pages, beside the status line; hidden
    // while empty.
    virtual void ShowPageTextProgress(const QString& text) = 0;
    virtual FaxImageView* ImageView() const = 0;
    // The box tree shows these boxes; the list follows the current box.
    virtual void ShowBoxes(BoxControl* boxes) = 0;
    // The fax list; null until the boxes are shown.
    virtual FaxListRows* FaxList() const = 0;
    // The fax list's page navigator offers pages 1 to pageCount and shows
    // page 1, without word back.
    virtual void SetListPageCount(int pageCount) = 0;
    // Turns the navigator to the page as the user would: a page other than
    // the one shown comes back through CObjControl::ListPageChosen.
    virtual void TurnListToPage(int page) = 0;
    // The page strip works while a fax's image is shown.
    virtual void EnablePageStrip(bool shown) = 0;
    // Raised and activated: what a second start of the program asks for.
    virtual void BringToFront() = 0;
    // Sets up the tray icon once the login has succeeded.
    virtual void InitTrayIcon() = 0;
    virtual void ShowMaximised() = 0;
    // Whether the user sees the window: shown, neither minimised nor in the
    // tray.
    virtual bool IsInView() const = 0;
    // A button in the status bar that starts the waiting upgrade.
    virtual void ShowUpgradeButton() = 0;
    // Whether a box of the box tree is selected.
    virtual bool HasSelectedBox() const = 0;
    // The page box and the room the page shown needs.
    virtual void showPageText() = 0;
    virtual void SetToolbarVisible(bool isEnble, int ButtonPos[], uint arrSize) = 0;
    // The tip with a row's numbers, at pos; hidden again.
    virtual void showFSendTip(QString text, QPoint pos) = 0;
    virtual void slot_hideFSendTip() = 0;
    // Closes the account's other windows (compose windows, the address
    // book, dialogs); false when one stays open, its owner having said 取消.
    virtual bool CloseAccountWindows() = 0;
};
