// The tip pop-up: one at a time, sized to its text and placed by that size,
// a single jump, a fade that runs at its own pace, and no pointer left to a
// tip that is gone.

#include "CdlgTag.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

namespace
{
// The window becomes the active one once the activations its showing asked
// for have been delivered.
void Activate(QWidget* window)
{
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
}
} // namespace

class TestCdlgTag : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { DeleteTagWindow(); }
    void oneTipAtATime();
    void tipGoesWithItsParent();
    void placement_data();
    void placement();
    void textIsLegibleOnThePlate();
    void jumpsOnce();
    void fadesOnceATick();
    void fadesOutAndHides();
    void windowActiveAgainKeepsTheTip_data();
    void windowActiveAgainKeepsTheTip();
    void tipToReadStaysUntilTheUserActs_data();
    void tipToReadStaysUntilTheUserActs();
};

void TestCdlgTag::oneTipAtATime()
{
    QPointer<CdlgTag> first = *CreateTagWindow(nullptr);
    first->SetText(QStringLiteral("第一"));
    first->show();
    CdlgTag** current = CreateTagWindow(nullptr);
    QVERIFY(first.isNull());
    QCOMPARE(CurrentTagWindow(), *current);
    QVERIFY((*current)->windowFlags() & Qt::Tool);
    DeleteTagWindow();
    QVERIFY(CurrentTagWindow() == nullptr);
    QVERIFY(*current == nullptr);
    DeleteTagWindow(); // nothing left: harmless
}

void TestCdlgTag::tipGoesWithItsParent()
{
    auto* dialog = new QWidget();
    dialog->resize(300, 200);
    CdlgTag* tag = *CreateTagWindow(dialog);
    QCOMPARE(tag->parentWidget(), dialog);
    QVERIFY(!(tag->windowFlags() & Qt::Tool));
    delete dialog;
    QVERIFY(CurrentTagWindow() == nullptr);
    QVERIFY(*CreateTagWindow(nullptr) != nullptr); // finds no tip to delete
}

void TestCdlgTag::placement_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("above");
    QTest::newRow("0: above the rectangle") << 0 << true;
    QTest::newRow("1: inside it") << 1 << false;
}

void TestCdlgTag::placement()
{
    QFETCH(int, mode);
    QFETCH(bool, above);
    CdlgTag* tag = *CreateTagWindow(nullptr);
    tag->SetBackground(QStringLiteral(":/other/Resources/infoTag.png"), false);
    const QString text = QStringLiteral("已提交，感谢您的支持。");
    tag->SetText(text);
    const QSize textSize = QFontMetrics(CdlgTag::TextFont()).boundingRect(text).size();
    // The text fits with its margins, and the plate is no larger than that.
    QVERIFY(tag->width() >= textSize.width() + 2 * CdlgTag::kMarginX);
    QVERIFY(tag->width() <= textSize.width() + 4 * CdlgTag::kMarginX);
    QVERIFY(tag->height() >= textSize.height() + 2 * CdlgTag::kMarginY);
    QVERIFY(tag->height() <= textSize.height() + 4 * CdlgTag::kMarginY);

    const QRect anchor(100, 300, 400, 40);
    tag->MoveTo(anchor, mode);
    QCOMPARE(tag->x(), anchor.x() + (anchor.width() - tag->width()) / 2);
    QCOMPARE(tag->y(), above ? anchor.y() - tag->height()
                             : anchor.y() + (anchor.height() - tag->height()) / 2);
    const QPoint placed = tag->pos();
    tag->MoveTo(anchor, 7); // other modes leave it
    QCOMPARE(tag->pos(), placed);
}

void TestCdlgTag::textIsLegibleOnThePlate()
{
    // The controller's picture goes over the plate: it must leave the plate
    // orange and the white text standing out on it.
    CdlgTag* tag = *CreateTagWindow(nullptr);
    tag->SetBackground(QStringLiteral(":/other/Resources/infoTag.png"), false);
    tag->SetText(QStringLiteral("图像已经存在"));
    const QImage shown = tag->grab().toImage();
    const QColor plate(QStringLiteral("#FA7A20"));
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), plate);
    int white = 0;
    for (int x = 0; x < shown.width(); ++x)
        white += shown.pixelColor(x, shown.height() / 2).lightness() > 230 ? 1 : 0;
    QVERIFY2(white >= 6, "no text on the plate");
    DeleteTagWindow();
}

void TestCdlgTag::jumpsOnce()
{
    CdlgTag* tag = *CreateTagWindow(nullptr);
    tag->SetText(QStringLiteral("开始下载"));
    tag->MoveTo(QRect(200, 200, 100, 30), 1);
    const QPoint rest = tag->pos();
    tag->show();
    QTRY_COMPARE(tag->pos(), rest - QPoint(0, CdlgTag::kShakeHeight));
    QTRY_COMPARE(tag->pos(), rest);
    QTest::qWait(3 * CdlgTag::kShakeMs);
    QCOMPARE(tag->pos(), rest);
}

void TestCdlgTag::fadesOnceATick()
{
    CdlgTag* tag = *CreateTagWindow(nullptr);
    tag->show();
    // Asked to start its close timer again, the tip still fades one step a tick.
    tag->StartCloseTimer(0);
    tag->StartCloseTimer(0);
    QTRY_VERIFY(tag->windowOpacity() < 1.0);
    QVERIFY(qAbs(tag->windowOpacity() - 0.9) < 0.01);
}

void TestCdlgTag::fadesOutAndHides()
{
    CdlgTag* tag = *CreateTagWindow(nullptr);
    tag->show();
    for (int tick = 0; tick < 10; ++tick)
        tag->slot_close();
    QVERIFY(tag->isVisible());
    tag->slot_close();
    QVERIFY(!tag->isVisible());
    QCOMPARE(CurrentTagWindow(), tag); // hidden, still the current tip
}

// The tip's window becoming active again (after a file dialog or a box)
// keeps the tip; leaving the window for another hides it.
void TestCdlgTag::windowActiveAgainKeepsTheTip_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("1: inside the window") << 1;
    QTest::newRow("0: a window of its own") << 0;
}

void TestCdlgTag::windowActiveAgainKeepsTheTip()
{
    QFETCH(int, mode);
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(50, 50, 200, 100);
    QWidget dialog; // the file dialog the user just closed, or another program
    window.show();
    dialog.show();
    Activate(&dialog);
    CdlgTag::ShowInfoTag(anchor, QStringLiteral("此传真超过了15页"), mode);
    QPointer<CdlgTag> tag = CurrentTagWindow();
    QVERIFY(tag && tag->isVisible());
    Activate(&window);
    QVERIFY(tag->isVisible());
    Activate(&dialog);
    QVERIFY(!tag->isVisible());
}

// A tip the user must read stays past the usual three seconds, until a
// click or a key in its window; what happens in other windows leaves it.
void TestCdlgTag::tipToReadStaysUntilTheUserActs_data()
{
    QTest::addColumn<bool>("key");
    QTest::newRow("a click") << false;
    QTest::newRow("a key") << true;
}

void TestCdlgTag::tipToReadStaysUntilTheUserActs()
{
    QFETCH(bool, key);
    QWidget window;
    window.resize(400, 300);
    auto* list = new QWidget(&window);
    list->setGeometry(50, 50, 200, 100);
    auto* field = new QLineEdit(&window);
    field->setGeometry(50, 200, 200, 30);
    QLineEdit elsewhere;
    window.show();
    elsewhere.show();
    Activate(&window);
    CdlgTag::ShowInfoTag(list, QStringLiteral("此传真超过了15页"), 1, CdlgTag::Stay::UntilActed);
    QPointer<CdlgTag> tag = CurrentTagWindow();
    QVERIFY(tag && tag->isVisible());
    // A brief tip has faded out by now (its ten fade steps after three
    // seconds); this one has not begun to.
    QTest::qWait(CdlgTag::kShowMs + 12 * CdlgTag::kFadeStepMs);
    QVERIFY(tag->isVisible());
    QTest::keyClick(&elsewhere, Qt::Key_A);
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    QVERIFY(tag->isVisible());
    if (key)
        QTest::keyClick(field, Qt::Key_A);
    else
        QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(!tag->isVisible());
}

QTEST_MAIN(TestCdlgTag)
#include "TestCdlgTag.moc"
