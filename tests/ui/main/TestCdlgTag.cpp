// The tip pop-up: one at a time, sized to its text and placed by that size,
// a single jump, a fade that runs at its own pace, and no pointer left to a
// tip that is gone.

#include "CdlgTag.h"

#include <QFontMetrics>
#include <QPointer>
#include <QtTest>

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

QTEST_MAIN(TestCdlgTag)
#include "TestCdlgTag.moc"
