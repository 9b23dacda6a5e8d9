#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

namespace Ui
{
class SigilorClass;
}
class QScrollArea;
class paintAreas;

// The main window of the stamp maker: the canvas in a scroll area, the file
// and picture actions in a menu and a tool bar, and a dock with the picture
// size and the colouring slider.
class Sigilor : public QMainWindow
{
    Q_OBJECT

public:
    explicit Sigilor(QWidget* parent = nullptr);
    ~Sigilor() override;

    // In the middle of the screen's free area, no larger than it: the whole
    // window shows, whatever the window manager would choose.
    void PlaceOnScreen();

    // Asked before a stamp with nothing visible on it is saved.
    static QString EmptyStampQuestion();

public slots:
    void slotOpenImage();
    void slotSaveImageAs();
    void slotButtonClicked();
    void slotTurnBig();
    void slotTurnSmall();
    void slotTurnLeft();
    void slotTurnRight();
    void slotSliderChange();
    void slotsetspinbox();
    void slotCutImage();
    void slotCancelCut();
    void slotFinishCut();
    void slotUpDown();
    void slotLeftRight();

private:
    void connectActions();
    void setEditingEnabled(bool enabled);
    void setCutActionsShown(bool shown);
    void endCut();

    std::unique_ptr<Ui::SigilorClass> m_pUi;
    paintAreas* m_pCanvas;
    QScrollArea* m_pScrollArea;
    QString m_strImagePath;
};
