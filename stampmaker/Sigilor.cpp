/*
 * Builds the stamp maker's main window around a paintAreas canvas in a scroll area, and turns its
 * actions, slider and button into canvas calls. Editing controls stay disabled until a picture is
 * opened. Each action that can change the picture's size is connected a second time to
 * slotsetspinbox, after its own slot. Cropping is a mode: slotCutImage disables the other actions,
 * including open, and shows action_cuted and action_cancel. endCut undoes that before the canvas
 * applies or drops the cut.
 */
#include "Sigilor.h"

#include "FileDialogs.h"
#include "MessageSink.h"
#include "StampColouring.h"
#include "paintAreas.h"
#include "ui_Sigilor.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

// The icons are compiled into the library, which the linker keeps only when
// something refers to them. Resource set-up lives outside any namespace.
static void InitIcons()
{
    Q_INIT_RESOURCE(Sigilo);
}

Sigilor::Sigilor(QWidget* parent) : QMainWindow(parent), m_pUi(new Ui::SigilorClass)
{
    InitIcons();
    m_pUi->setupUi(this);
    // A starting size, which PlaceOnScreen later shrinks to fit the screen.
    resize(600, 400);
    setCutActionsShown(false);
    setEditingEnabled(false);

    m_pCanvas = new paintAreas;
    m_pScrollArea = new QScrollArea;
    m_pScrollArea->setBackgroundRole(QPalette::Dark);
    // The canvas widget keeps at least 450 x 300, even for a smaller picture.
    m_pCanvas->setMinimumSize(450, 300);
    m_pScrollArea->setWidget(m_pCanvas);
    setCentralWidget(m_pScrollArea);

    connectActions();
}

Sigilor::~Sigilor() = default;

void Sigilor::PlaceOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // The frame the window manager adds is not known before showing: keep
    // a margin for it.
    const QSize margin(16, 48);
    // Example: with a 1366 x 728 free area and a 600 x 400 window, the bound of 1350 x 680 keeps
    // 600 x 400, so x is 383 and y is (728 - 400 - 48) / 2 = 140. The minimum size is applied
    // last, so it wins over the screen size.
    resize(size().boundedTo(room.size() - margin).expandedTo(minimumSize()));
    // std::max keeps a window larger than the free area from starting above it or to its left.
    move(room.x() + std::max(0, (room.width() - width()) / 2),
         room.y() + std::max(0, (room.height() - height() - margin.height()) / 2));
}

void Sigilor::connectActions()
{
    const Ui::SigilorClass& ui = *m_pUi;
    // Qt calls slots in the order they were connected, so slotsetspinbox reads the size only after
    // the action's own slot has changed it.
    connect(ui.action_open, &QAction::triggered, this, &Sigilor::slotOpenImage);
    connect(ui.action_open, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_saveas, &QAction::triggered, this, &Sigilor::slotSaveImageAs);
    connect(ui.action_big, &QAction::triggered, this, &Sigilor::slotTurnBig);
    connect(ui.action_big, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_small, &QAction::triggered, this, &Sigilor::slotTurnSmall);
    connect(ui.action_small, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_left, &QAction::triggered, this, &Sigilor::slotTurnLeft);
    connect(ui.action_left, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_right, &QAction::triggered, this, &Sigilor::slotTurnRight);
    connect(ui.action_right, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_leftright, &QAction::triggered, this, &Sigilor::slotLeftRight);
    connect(ui.action_leftright, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.action_updown, &QAction::triggered, this, &Sigilor::slotUpDown);
    connect(ui.action_updown, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    // Starting a cut does not refresh the size boxes; only action_cuted does, once the cut is
    // applied.
    connect(ui.action_cut, &QAction::triggered, this, &Sigilor::slotCutImage);
    connect(ui.action_cancel, &QAction::triggered, this, &Sigilor::slotCancelCut);
    connect(ui.action_cuted, &QAction::triggered, this, &Sigilor::slotFinishCut);
    connect(ui.action_cuted, &QAction::triggered, this, &Sigilor::slotsetspinbox);
    connect(ui.pushButton, &QPushButton::clicked, this, &Sigilor::slotButtonClicked);
    connect(ui.horizontalSlider, &QSlider::valueChanged, this, &Sigilor::slotSliderChange);
}

void Sigilor::setEditingEnabled(bool enabled)
{
    const Ui::SigilorClass& ui = *m_pUi;
    // action_open is not in this list: it stays usable without a picture and is disabled only
    // during a cut.
    for (QAction* action : {ui.action_cut, ui.action_big, ui.action_small, ui.action_leftright,
                            ui.action_updown, ui.action_saveas, ui.action_left, ui.action_right})
        action->setEnabled(enabled);
    ui.horizontalSlider->setEnabled(enabled);
    ui.pushButton->setEnabled(enabled);
}

void Sigilor::setCutActionsShown(bool shown)
{
    m_pUi->action_cuted->setVisible(shown);
    m_pUi->action_cancel->setVisible(shown);
}

void Sigilor::slotOpenImage()
{
    // A cancelled dialog gives an empty path, which is still stored before the early return.
    m_strImagePath = FileDialogs::Instance().GetOpenFileName(
        this, QStringLiteral("打开印章图片"), QString(),
        QStringLiteral("印章图片文件(*.png *.jpg *.bmp *.gif)"));
    if (m_strImagePath.isEmpty())
        return;
    // A file that cannot be read leaves the canvas as it was.
    m_pCanvas->openImage(m_strImagePath);
    // The widget takes the picture's size so the scroll bars match the picture.
    m_pCanvas->resize(m_pCanvas->imageSize());
    // Editing is enabled after any chosen file, whether or not it could be read.
    setEditingEnabled(true);
}

void Sigilor::slotSaveImageAs()
{
    // A stamp that shows nothing would be placed on faxes as nothing.
    if (!StampColouring::HasVisiblePixel(m_pCanvas->workingImage()) &&
        MessageSink::Instance().Question(this, QStringLiteral("保存印章图片"),
                                         EmptyStampQuestion()) != QMessageBox::Yes)
        return;
    const QString path = FileDialogs::Instance().GetSaveFileName(
        this, QStringLiteral("保存印章图片"), QString(), QStringLiteral("PNG(*.png)"),
        QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // The stamp exists only in this window until it is written: a failed
    // save must not look like a saved one.
    if (!m_pCanvas->saveImage(path))
        MessageSink::Instance().Warning(
            this, QStringLiteral("提示"),
            QStringLiteral("图片保存失败：%1").arg(QDir::toNativeSeparators(path)));
}

QString Sigilor::EmptyStampQuestion()
{
    return QStringLiteral("印章上没有任何可见的部分，保存后是一张全透明的图片。\n仍要保存吗？");
}

void Sigilor::slotButtonClicked()
{
    // The sizes are read from the boxes' text; text that is not a whole number gives 0 from toInt.
    m_pCanvas->resizeImage(m_pUi->widthSpinBox->text().toInt(),
                           m_pUi->heightSpinBox->text().toInt());
}

void Sigilor::slotTurnBig()
{
    // Each zoom resizes the widget to the new picture size, as slotOpenImage does.
    m_pCanvas->zoomIn();
    m_pCanvas->resize(m_pCanvas->imageSize());
}

void Sigilor::slotTurnSmall()
{
    m_pCanvas->zoomOut();
    m_pCanvas->resize(m_pCanvas->imageSize());
}

void Sigilor::slotTurnLeft()
{
    m_pCanvas->turnLeft();
}

void Sigilor::slotTurnRight()
{
    m_pCanvas->turnRight();
}

void Sigilor::slotSliderChange()
{
    m_pCanvas->setTransparency(m_pUi->horizontalSlider->value());
}

void Sigilor::slotsetspinbox()
{
    // Sizes beyond the spin boxes' range show as the nearest bound.
    const QSize size = m_pCanvas->imageSize();
    m_pUi->widthSpinBox->setValue(size.width());
    m_pUi->heightSpinBox->setValue(size.height());
}

void Sigilor::slotCutImage()
{
    // The other controls are disabled before the canvas enters cut mode, so no other action can
    // change the picture during a cut.
    setCutActionsShown(true);
    setEditingEnabled(false);
    m_pUi->action_open->setEnabled(false);
    m_pCanvas->beginCut();
}

void Sigilor::endCut()
{
    // Restores editing and open and hides the two cut actions, for both ways out of a cut.
    setEditingEnabled(true);
    m_pUi->action_open->setEnabled(true);
    setCutActionsShown(false);
}

void Sigilor::slotCancelCut()
{
    // The controls are restored first, then the canvas drops the cut.
    endCut();
    m_pCanvas->cancelCut();
}

void Sigilor::slotFinishCut()
{
    endCut();
    m_pCanvas->finishCut();
}

void Sigilor::slotUpDown()
{
    m_pCanvas->mirrorUpDown();
}

void Sigilor::slotLeftRight()
{
    m_pCanvas->mirrorLeftRight();
}
