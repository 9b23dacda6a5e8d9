#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

class BoxControl;
class CObjControl;
class FaxImageView;
class FaxListRows;
class QLabel;

// The client's main window as the controller fills it: the window lives
// above the controller and implements this.
class MainWindowView : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // The controller hands itself over when it takes the window.
    virtual void SetControl(CObjControl* control) = 0;
    virtual QLabel* StatusLabel() const = 0;
    virtual FaxImageView* ImageView() const = 0;
    // The box tree shows these boxes; the list follows the current box.
    virtual void ShowBoxes(BoxControl* boxes) = 0;
    // The fax list; null until the boxes are shown.
    virtual FaxListRows* FaxList() const = 0;
    // The page strip works while a fax's image is shown.
    virtual void EnablePageStrip(bool shown) = 0;
    // Raised and activated: what a second start of the program asks for.
    virtual void BringToFront() = 0;
    // Sets up the tray icon once the login has succeeded.
    virtual void InitTrayIcon() = 0;
    // A button in the status bar that starts the waiting upgrade.
    virtual void ShowUpgradeButton() = 0;
    // The fax list's page navigator, first in the row under the list.
    virtual void PlaceListPager(QWidget* pager) = 0;
    // Whether a box of the box tree is selected.
    virtual bool HasSelectedBox() const = 0;
    // The page box and the room the page shown needs.
    virtual void showPageText() = 0;
    virtual void SetToolbarVisible(bool isEnble, int ButtonPos[], uint arrSize) = 0;
    // The tip with a row's numbers, at pos; hidden again.
    virtual void showFSendTip(QString text, QPoint pos) = 0;
    virtual void slot_hideFSendTip() = 0;

signals:
    // The upgrade button: install the downloaded upgrade now.
    void upgradeNowAsked();
    // 识别文字 of the page view: the text read on the current page.
    void pageTextAsked();
};
