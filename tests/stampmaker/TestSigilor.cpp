/*
 * Checks the Sigilor main window end to end: which actions and dock controls are usable in each
 * state, how zoom shows in the spin boxes, and how the transparency slider colours and restores
 * the picture. It also checks how saving names and writes stamp files and how it reports failures.
 * Tests prime ScriptedFileDialogs with AnswerNext before triggering an action and read back its
 * Captions and Filters. MessageBoxRecorder gives the message texts and titles and takes the answer
 * to the next question. init builds a fresh folder, dialog script and shown window for each test;
 * cleanup deletes the window and the script.
 */
#include "MessageBoxRecorder.h"
#include "ScriptedFileDialogs.h"
#include "Sigilor.h"
#include "StampColouring.h"
#include "paintAreas.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Every action Usable checks; action_state is among them, but no row in states_data expects it
// usable.
const QStringList kActions = {
    "action_open",      "action_exit",   "action_state",  "action_big", "action_small",
    "action_leftright", "action_updown", "action_saveas", "action_cut", "action_cancel",
    "action_cuted",     "action_left",   "action_right",
};
// Dock controls found by object name; they count as usable when merely enabled.
const QStringList kWidgets = {"horizontalSlider", "pushButton", "widthSpinBox", "heightSpinBox"};

// A picture with a dark square on white: the square becomes the stamp.
QImage SquareOnWhite(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The square runs from a quarter to three quarters of each side, end excluded: for 40 x 20
    // that is x 10 to 29 and y 5 to 14, so (20,10) is ink and (0,0) is paper.
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            image.setPixel(x, y, qRgb(20, 20, 20));
    return image;
}
} // namespace

class TestSigilor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placedWholeOnTheScreen();
    void states_data();
    void states();
    void cancelledOpenChangesNothing();
    void zoomShowsInSpinBoxesAndOkResizes_data();
    void zoomShowsInSpinBoxesAndOkResizes();
    void openingKeepsTheZoom();
    void unreadablePictureStillEnablesEditing();
    void sliderColoursAndRestores();
    void sliderHoldsForThePictureOpenedNext_data();
    void sliderHoldsForThePictureOpenedNext();
    void saveWritesATransparentStamp_data();
    void saveWritesATransparentStamp();
    void emptyStampAsksBeforeSaving_data();
    void emptyStampAsksBeforeSaving();
    void cancelledSaveWritesNothing();
    void failedSaveIsReported();

private:
    QAction* Action(const QString& name) const;
    template <class T> T* Widget(const QString& name) const
    {
        // Searches the whole window tree by object name and type.
        return m_pWindow->findChild<T*>(name);
    }
    // Takes the first paintAreas found in the window; no name is needed.
    paintAreas* Canvas() const { return m_pWindow->findChild<paintAreas*>(); }
    QStringList Usable() const;
    QStringList Shown() const;
    void Open(const QString& path);
    QString Picture(int width, int height);

    // A fresh folder for every test, so nothing one test writes shows in another.
    std::unique_ptr<QTemporaryDir> m_pDir;
    ScriptedFileDialogs* m_pDialogs = nullptr;
    Sigilor* m_pWindow = nullptr;
};

void TestSigilor::init()
{
    // A new folder for each test; replacing the pointer destroys the previous QTemporaryDir, which
    // removes its folder.
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_pDialogs = new ScriptedFileDialogs;
    m_pWindow = new Sigilor;
    m_pWindow->show();
}

void TestSigilor::cleanup()
{
    delete m_pWindow;
    delete m_pDialogs;
}

QAction* TestSigilor::Action(const QString& name) const
{
    return m_pWindow->findChild<QAction*>(name);
}

// What the user can reach: an enabled, shown action in a menu or tool bar,
// or an enabled dock control.
QStringList TestSigilor::Usable() const
{
    QStringList usable;
    for (const QString& name : kActions)
    {
        const QAction* action = Action(name);
        // An action in no menu or tool bar has no associated widgets, so it does not count even
        // when enabled and visible.
        if (action->isEnabled() && action->isVisible() && !action->associatedWidgets().isEmpty())
            usable << name;
    }
    for (const QString& name : kWidgets)
    {
        if (Widget<QWidget>(name)->isEnabled())
            usable << name;
    }
    return usable;
}

QStringList TestSigilor::Shown() const
{
    QStringList shown;
    // The two cut-mode actions, whose visibility is compared separately from usability.
    for (const QString& name : QStringList{"action_cancel", "action_cuted"})
    {
        if (Action(name)->isVisible())
            shown << name;
    }
    return shown;
}

QString TestSigilor::Picture(int width, int height)
{
    const QString path =
        m_pDir->filePath(QStringLiteral("picture-%1x%2.png").arg(width).arg(height));
    if (!SquareOnWhite(width, height).save(path))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void TestSigilor::Open(const QString& path)
{
    m_pDialogs->AnswerNext(path);
    Action(QStringLiteral("action_open"))->trigger();
}

void TestSigilor::states_data()
{
    // The spin boxes count as usable in every state, even before a picture is open.
    const QStringList spins = {"widthSpinBox", "heightSpinBox"};
    // While editing, every control except the two cut-mode actions and action_state is usable.
    const QStringList editing =
        QStringList{"action_open",      "action_exit",   "action_big",       "action_small",
                    "action_leftright", "action_updown", "action_saveas",    "action_cut",
                    "action_left",      "action_right",  "horizontalSlider", "pushButton"} +
        spins;
    const QStringList cutActions = {"action_cancel", "action_cuted"};
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << QStringList() << QStringList{"action_open", "action_exit"} + spins
                           << QStringList();
    QTest::newRow("editing") << QStringList{"open"} << editing << QStringList();
    // In cut mode only exit, the two cut actions and the spin boxes stay usable; open and the
    // editing actions do not.
    QTest::newRow("cutting") << QStringList{"open", "action_cut"}
                             << QStringList{"action_exit", "action_cancel", "action_cuted"} + spins
                             << cutActions;
    QTest::newRow("cut cancelled")
        << QStringList{"open", "action_cut", "action_cancel"} << editing << QStringList();
    QTest::newRow("cut finished") << QStringList{"open", "action_cut", "action_cuted"} << editing
                                  << QStringList();
}

void TestSigilor::states()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, usable);
    QFETCH(QStringList, shown);
    for (const QString& step : steps)
    {
        // The word open opens a fresh 400 x 300 picture; any other step names an action to
        // trigger.
        if (step == QLatin1String("open"))
            Open(Picture(400, 300));
        else
            Action(step)->trigger();
    }
    QStringList actual = Usable();
    // Both lists are sorted, since Usable gives names in kActions order.
    actual.sort();
    usable.sort();
    QCOMPARE(actual, usable);
    QCOMPARE(Shown(), shown);
    // Only the cutting row ends with action_cut, so only it expects the canvas still in cut mode.
    QCOMPARE(Canvas()->isCutting(), steps.endsWith(QStringLiteral("action_cut")));
}

void TestSigilor::cancelledOpenChangesNothing()
{
    // No answer is queued, so the test treats this open as a cancelled dialog.
    Action(QStringLiteral("action_open"))->trigger();
    QCOMPARE(m_pDialogs->Captions(), QStringList{"打开印章图片"});
    QCOMPARE(m_pDialogs->Filters(), QStringList{"印章图片文件(*.png *.jpg *.bmp *.gif)"});
    // Still only the empty-state controls.
    QCOMPARE(Usable(),
             (QStringList{"action_open", "action_exit", "widthSpinBox", "heightSpinBox"}));

    Open(Picture(400, 300));
    Action(QStringLiteral("action_big"))->trigger();
    const QStringList editing = Usable();
    const QImage picture = Canvas()->workingImage();
    // A second open with nothing queued must leave the zoomed picture, its 480 x 360 size and the
    // usable controls alone.
    Action(QStringLiteral("action_open"))->trigger();
    QCOMPARE(Usable(), editing);
    QCOMPARE(Canvas()->workingImage(), picture);
    QCOMPARE(Canvas()->imageSize(), QSize(480, 360));
}

void TestSigilor::zoomShowsInSpinBoxesAndOkResizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QSize>("spins");
    // The spin boxes show the zoomed size: 400 * 1.2 = 480 and 300 * 1.2 = 360.
    QTest::newRow("400x300 zoomed in") << QSize(400, 300) << "action_big" << QSize(480, 360);
    QTest::newRow("400x300 zoomed out") << QSize(400, 300) << "action_small" << QSize(333, 250);
    // 900 * 1.2 = 1080 exceeds the spin box maximum and shows as 1000; 700 * 1.2 = 840 fits.
    QTest::newRow("900x700 zoomed in: width held at 1000")
        << QSize(900, 700) << "action_big" << QSize(1000, 840);
    // 12 / 1.2 = 10 and 9 / 1.2 = 7.5, which the minimum of 10 lifts to 10.
    QTest::newRow("12x9 zoomed out: held at 10") << QSize(12, 9) << "action_small" << QSize(10, 10);
    QTest::newRow("400x300 turned") << QSize(400, 300) << "action_left" << QSize(300, 400);
}

void TestSigilor::zoomShowsInSpinBoxesAndOkResizes()
{
    QFETCH(QSize, picture);
    QFETCH(QString, action);
    QFETCH(QSize, spins);
    Open(Picture(picture.width(), picture.height()));
    // Right after opening, the width box shows the picture width clamped to the range 10 to 1000.
    QCOMPARE(Widget<QSpinBox>("widthSpinBox")->value(), qBound(10, picture.width(), 1000));
    Action(action)->trigger();
    QCOMPARE(Widget<QSpinBox>("widthSpinBox")->value(), spins.width());
    QCOMPARE(Widget<QSpinBox>("heightSpinBox")->value(), spins.height());

    // Clicking OK resizes the pixels to the spin box values and resets the zoom to 1, so a clamped
    // 1000 x 840 is what the picture becomes.
    QTest::mouseClick(Widget<QPushButton>("pushButton"), Qt::LeftButton);
    QCOMPARE(Canvas()->workingImage().size(), spins);
    QCOMPARE(Canvas()->zoomFactor(), 1.0);
    QCOMPARE(Canvas()->imageSize(), spins);
}

void TestSigilor::openingKeepsTheZoom()
{
    Open(Picture(400, 300));
    Action(QStringLiteral("action_big"))->trigger();
    // The zoom of 1.2 carries over to the next picture: 100 x 50 shows as 120 x 60.
    Open(Picture(100, 50));
    QCOMPARE(Canvas()->imageSize(), QSize(120, 60));
    QCOMPARE(Widget<QSpinBox>("widthSpinBox")->value(), 120);
    QCOMPARE(Widget<QSpinBox>("heightSpinBox")->value(), 60);
}

void TestSigilor::unreadablePictureStillEnablesEditing()
{
    const QString path = m_pDir->filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();
    // The file ends in .jpg but holds text; the canvas keeps its empty 400 x 300 image, yet saving
    // still becomes enabled.
    Open(path);
    QVERIFY(Action(QStringLiteral("action_saveas"))->isEnabled());
    QCOMPARE(Canvas()->workingImage().size(), QSize(400, 300));
    // The slider works on the empty canvas without harm.
    Widget<QSlider>("horizontalSlider")->setValue(200);
    QCOMPARE(Canvas()->workingImage().size(), QSize(400, 300));
}

void TestSigilor::sliderColoursAndRestores()
{
    Open(Picture(40, 20));
    const QImage original = Canvas()->workingImage();
    QSlider* slider = Widget<QSlider>("horizontalSlider");
    // The slider sets how transparent the stamp is, never its colour nor
    // what it covers.
    for (int value : {254, 150, 2})
    {
        // (0,0) is white paper and (20,10) lies in the dark square.
        slider->setValue(value);
        // pixel() gives a premultiplied image's values as stored.
        const QImage stamp = Canvas()->workingImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(stamp.pixel(0, 0), qRgba(0, 0, 0, 0));
        QCOMPARE(stamp.pixel(20, 10), qRgba(255, 0, 0, StampColouring::Opacity(value)));
    }
    // Value 1 brings back the opened picture unchanged.
    slider->setValue(1);
    QCOMPARE(Canvas()->workingImage(), original);
}

void TestSigilor::sliderHoldsForThePictureOpenedNext_data()
{
    QTest::addColumn<bool>("pictureFirst");
    QTest::addColumn<int>("value");
    QTest::newRow("set on a picture, most transparent") << true << 255;
    QTest::newRow("set on a picture, half") << true << 128;
    QTest::newRow("set before any picture") << false << 200;
    QTest::newRow("set back to the picture as it is") << true << 1;
}

// What the slider shows is what the picture opened next looks like and is
// saved as: the setting is applied to it, never left only on the slider.
void TestSigilor::sliderHoldsForThePictureOpenedNext()
{
    QFETCH(bool, pictureFirst);
    QFETCH(int, value);
    QSlider* slider = Widget<QSlider>("horizontalSlider");
    if (pictureFirst)
    {
        Open(Picture(40, 20));
        // 255 - value / 2 differs from value in every row that opens a picture first: 255 gives
        // 128, 128 gives 191 and 1 gives 255.
        slider->setValue(255 - value / 2); // another setting first
    }
    // In the row where pictureFirst is false, the slider is set with no picture open.
    slider->setValue(value);
    Open(Picture(60, 30));
    // Opening a picture must not reset the slider.
    QCOMPARE(slider->value(), value);

    MessageBoxRecorder messages;
    m_pDialogs->AnswerNext(m_pDir->filePath(QStringLiteral("next.png")));
    Action(QStringLiteral("action_saveas"))->trigger();
    // No message box appears: the stamp shows ink, so saving asks nothing and succeeds.
    QVERIFY(messages.Texts().isEmpty());
    const QImage stamp =
        QImage(m_pDir->filePath(QStringLiteral("next.png"))).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(stamp.size(), QSize(60, 30));
    // At the picture value the saved stamp is the picture itself, so its corner stays opaque
    // white.
    if (value == StampColouring::kPictureValue)
    {
        QCOMPARE(stamp.pixel(0, 0), qRgb(255, 255, 255));
        return;
    }
    // Otherwise the paper is transparent and the square at (30,15) is stamp red.
    QCOMPARE(stamp.pixel(0, 0), qRgba(0, 0, 0, 0));
    QCOMPARE(stamp.pixel(30, 15), qRgba(255, 0, 0, StampColouring::Opacity(value)));
}

void TestSigilor::saveWritesATransparentStamp_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<QSize>("size");
    // A name without a usable suffix gets .png appended; the written column is the file expected
    // on disk.
    QTest::newRow("name without suffix gets .png") << "stamp"
                                                   << "stamp.png" << 0 << QSize(40, 20);
    QTest::newRow("name with .png") << "stamp.png"
                                    << "stamp.png" << 0 << QSize(40, 20);
    // An existing suffix is kept as typed, in whatever case.
    QTest::newRow("upper-case suffix kept") << "stamp.PNG"
                                            << "stamp.PNG" << 0 << QSize(40, 20);
    // A trailing dot counts as no suffix, and the dot is not doubled.
    QTest::newRow("trailing dot") << "stamp."
                                  << "stamp.png" << 0 << QSize(40, 20);
    // The dot in v1.2 belongs to the folder, so the file name still has no suffix; the folder is
    // created before saving.
    QTest::newRow("dot in the folder only") << "v1.2/stamp"
                                            << "v1.2/stamp.png" << 0 << QSize(40, 20);
    // One zoom-in saves at 48 x 24, the shown size.
    QTest::newRow("zoomed in: written at the shown size") << "big"
                                                          << "big.png" << 1 << QSize(48, 24);
}

void TestSigilor::saveWritesATransparentStamp()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(int, zoomIns);
    QFETCH(QSize, size);
    // Made in every row so that the v1.2 row can write into it.
    QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("v1.2")));
    Open(Picture(40, 20));
    for (int i = 0; i < zoomIns; ++i)
        Action(QStringLiteral("action_big"))->trigger();
    Widget<QSlider>("horizontalSlider")->setValue(200);

    MessageBoxRecorder messages;
    m_pDialogs->AnswerNext(m_pDir->filePath(answer));
    Action(QStringLiteral("action_saveas"))->trigger();
    // The save dialog's caption and filter are the last ones recorded, after those of the open
    // dialog.
    QCOMPARE(m_pDialogs->Captions().last(), QStringLiteral("保存印章图片"));
    QCOMPARE(m_pDialogs->Filters().last(), QStringLiteral("PNG(*.png)"));
    QVERIFY(messages.Texts().isEmpty());

    QImageReader reader(m_pDir->filePath(written));
    // The file must be a PNG, whatever suffix the name was given.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage stamp = reader.read();
    QCOMPARE(stamp.size(), size);
    QVERIFY(stamp.hasAlphaChannel());
    QCOMPARE(stamp.pixel(0, 0), qRgba(0, 0, 0, 0));
    // The centre is inside the dark square at either size: (20,10) in 40 x 20 or (24,12) in 48 x
    // 24.
    QCOMPARE(stamp.pixel(size.width() / 2, size.height() / 2),
             qRgba(255, 0, 0, StampColouring::Opacity(200)));
}

// A stamp with nothing visible on it (a picture of blank paper) is saved
// only when the user says so.
void TestSigilor::emptyStampAsksBeforeSaving_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("no: nothing written") << int(QMessageBox::No) << false;
    QTest::newRow("yes: written") << int(QMessageBox::Yes) << true;
}

void TestSigilor::emptyStampAsksBeforeSaving()
{
    QFETCH(int, answer);
    QFETCH(bool, written);
    QImage blank(40, 20, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString picture = m_pDir->filePath(QStringLiteral("blank.png"));
    QVERIFY(blank.save(picture));
    Open(picture);
    // A white picture has no ink at any setting, so the coloured stamp has no visible pixel.
    Widget<QSlider>("horizontalSlider")->setValue(100);
    QVERIFY(!StampColouring::HasVisiblePixel(Canvas()->workingImage()));

    MessageBoxRecorder messages;
    messages.SetNextAnswer(QMessageBox::StandardButton(answer));
    // Asked first: a "no" opens no file dialog.
    const QString path = m_pDir->filePath(QStringLiteral("empty.png"));
    const int dialogs = m_pDialogs->Captions().size();
    // A file name is queued only for yes; after no, the save dialog must not open at all.
    if (written)
        m_pDialogs->AnswerNext(path);
    Action(QStringLiteral("action_saveas"))->trigger();
    // Exactly one message, the question the window publishes for this case.
    QCOMPARE(messages.Texts(), QStringList{Sigilor::EmptyStampQuestion()});
    // The save dialog opened only after a yes, which adds one caption.
    QCOMPARE(m_pDialogs->Captions().size(), dialogs + (written ? 1 : 0));
    QCOMPARE(QFileInfo::exists(path), written);

    // A stamp that shows is saved without a question.
    messages.Clear();
    // Then a picture with ink, on the same window, saves without a question.
    Open(Picture(40, 20));
    Widget<QSlider>("horizontalSlider")->setValue(120);
    m_pDialogs->AnswerNext(m_pDir->filePath(QStringLiteral("shown.png")));
    Action(QStringLiteral("action_saveas"))->trigger();
    QVERIFY(messages.Texts().isEmpty());
    QVERIFY(QFileInfo::exists(m_pDir->filePath(QStringLiteral("shown.png"))));
}

void TestSigilor::cancelledSaveWritesNothing()
{
    Open(Picture(40, 20));
    // No answer is queued, so the dialog counts as cancelled and the folder must hold only the
    // source picture.
    Action(QStringLiteral("action_saveas"))->trigger();
    QCOMPARE(QDir(m_pDir->path()).entryList(QDir::Files), QStringList{"picture-40x20.png"});
}

void TestSigilor::failedSaveIsReported()
{
    Open(Picture(40, 20));
    MessageBoxRecorder messages;
    const QString path = m_pDir->filePath(QStringLiteral("missing-folder/stamp.png"));
    m_pDialogs->AnswerNext(path);
    Action(QStringLiteral("action_saveas"))->trigger();
    // One message box reports the failure under the expected title, and its text names the path.
    QCOMPARE(messages.Titles(), QStringList{"提示"});
    QCOMPARE(messages.Texts().size(), 1);
    QVERIFY(messages.Texts().first().contains(path));
}

// The window stands in the screen's free area, whole.
void TestSigilor::placedWholeOnTheScreen()
{
    // A window of its own, apart from the fixture's.
    Sigilor window;
    // Moved partly off the screen's top-left, so PlaceOnScreen has to bring it back.
    window.move(-300, -200);
    window.PlaceOnScreen();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's geometry must fit in the available area; the failure message prints where the
    // window ended up.
    QVERIFY2(room.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(window.x())
                                                              .arg(window.y())
                                                              .arg(window.width())
                                                              .arg(window.height())));
}

QTEST_MAIN(TestSigilor)
#include "TestSigilor.moc"
