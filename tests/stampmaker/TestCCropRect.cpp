/*
 * Checks CCropRect as these tests drive it: its starting corners on pictures of several sizes,
 * which region a pointer position falls in and the cursor shown for it, which handle a press
 * takes, and how Drag resizes or moves the rectangle inside a picture. Most cases start from
 * PlaceIn on a 400 x 300 picture, which gives corners (100,75) and (300,225). Press must come
 * before Drag, and Release ends the drag. After each change, VerifyOneRectangle checks that the
 * four reported corners still form one rectangle.
 */
#include "CCropRect.h"

#include <QVector>
#include <QtTest>

using Region = CCropRect::Region;
// Needed so Region can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CCropRect::Region)

namespace
{
// The rectangle a cut on a 400 x 300 picture starts with.
CCropRect StartRect()
{
    // Gives corners (100,75) and (300,225), as the first placement row asserts.
    CCropRect rect;
    rect.PlaceIn(QSize(400, 300));
    return rect;
}

// A rectangle so small that its handles overlap.
CCropRect TinyRect()
{
    // The corners are only 4 pixels apart, so the handles' hit areas cover one another and most of
    // the inside.
    CCropRect rect;
    rect.SetCorners(QPoint(10, 10), QPoint(14, 14));
    return rect;
}

// A braced list cannot be streamed into a data row directly; turning it into QVector<QPoint>
// matches the path column's type.
QVector<QPoint> Path(std::initializer_list<QPoint> points)
{
    return QVector<QPoint>(points);
}

// A failing QCOMPARE returns only from this helper; the calling test still runs on, but it is
// already marked failed.
void VerifyOneRectangle(const CCropRect& rect)
{
    QCOMPARE(rect.TopRight(), QPoint(rect.BottomRight().x(), rect.TopLeft().y()));
    QCOMPARE(rect.BottomLeft(), QPoint(rect.TopLeft().x(), rect.BottomRight().y()));
}
} // namespace

class TestCCropRect : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void hover_data();
    void hover();
    void pressOnOverlappingHandles_data();
    void pressOnOverlappingHandles();
    void pressInsideOrOutside_data();
    void pressInsideOrOutside();
    void handleDrag_data();
    void handleDrag();
    void move_data();
    void move();
    void releaseEndsTheDrag();
    void dragWithoutPressChangesNothing();
    void handlesAsDrawn();
};

void TestCCropRect::placement_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    // The rows put the top-left at a quarter of each side, rounded down, and the bottom-right at
    // three times that, not at three quarters: a height of 250 gives 62 and 186, not 187.
    QTest::newRow("400x300") << QSize(400, 300) << QPoint(100, 75) << QPoint(300, 225);
    QTest::newRow("576x432 after two zoom-ins")
        << QSize(576, 432) << QPoint(144, 108) << QPoint(432, 324);
    QTest::newRow("333x250 after a zoom-out")
        << QSize(333, 250) << QPoint(83, 62) << QPoint(249, 186);
    QTest::newRow("width 10 gives 2 and 6") << QSize(10, 10) << QPoint(2, 2) << QPoint(6, 6);
    QTest::newRow("201x151, quarters cut") << QSize(201, 151) << QPoint(50, 37) << QPoint(150, 111);
    // 1 / 4 rounds to 0, so both corners sit on the single pixel and the rectangle has no size.
    QTest::newRow("one pixel") << QSize(1, 1) << QPoint(0, 0) << QPoint(0, 0);
}

void TestCCropRect::placement()
{
    QFETCH(QSize, image);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    CCropRect rect;
    rect.PlaceIn(image);
    QCOMPARE(rect.TopLeft(), topLeft);
    QCOMPARE(rect.BottomRight(), bottomRight);
    VerifyOneRectangle(rect);
}

void TestCCropRect::hover_data()
{
    // The start rectangle: corners (100,75) and (300,225); middles x 200, y 150.
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Region>("region");
    // Cursor shapes are kept as plain ints; hover() casts CursorFor's result to compare them.
    QTest::addColumn<int>("cursor");
    const int fdiag = Qt::SizeFDiagCursor;
    const int bdiag = Qt::SizeBDiagCursor;
    const int ver = Qt::SizeVerCursor;
    const int hor = Qt::SizeHorCursor;
    const int all = Qt::SizeAllCursor;
    const int arrow = Qt::ArrowCursor;
    QTest::newRow("top-left, outer bound") << QPoint(98, 73) << Region::TopLeft << fdiag;
    // (101,76) is also inside the rectangle, yet the handle is reported, so a handle wins over the
    // inside.
    QTest::newRow("top-left, inner bound wins over inside")
        << QPoint(101, 76) << Region::TopLeft << fdiag;
    // The top-left handle is hit from x 98, one column short of the square drawn from 97 in
    // handlesAsDrawn.
    QTest::newRow("left of top-left") << QPoint(97, 73) << Region::None << arrow;
    QTest::newRow("inside next to top-left") << QPoint(102, 76) << Region::Inside << all;
    // The right-hand corner handles reach outward from the corner, x 300 to 303, while the
    // left-hand ones start two columns outside it.
    QTest::newRow("top-right, outer bound") << QPoint(303, 76) << Region::TopRight << bdiag;
    QTest::newRow("top-right, on the corner") << QPoint(300, 73) << Region::TopRight << bdiag;
    QTest::newRow("left of top-right") << QPoint(299, 73) << Region::None << arrow;
    QTest::newRow("right of top-right") << QPoint(304, 76) << Region::None << arrow;
    QTest::newRow("bottom-left") << QPoint(98, 228) << Region::BottomLeft << bdiag;
    QTest::newRow("below bottom-left") << QPoint(98, 229) << Region::None << arrow;
    QTest::newRow("bottom-right, on the corner")
        << QPoint(300, 225) << Region::BottomRight << fdiag;
    QTest::newRow("bottom-right, outer bound") << QPoint(303, 228) << Region::BottomRight << fdiag;
    QTest::newRow("top middle") << QPoint(199, 74) << Region::TopMiddle << ver;
    QTest::newRow("top middle, inner bound") << QPoint(202, 77) << Region::TopMiddle << ver;
    // The top middle handle spans up to x 202, two columns right of the middle x 200, so 203 falls
    // inside.
    QTest::newRow("right of top middle") << QPoint(203, 77) << Region::Inside << all;
    QTest::newRow("above the top edge") << QPoint(198, 74) << Region::None << arrow;
    QTest::newRow("left middle") << QPoint(99, 149) << Region::LeftMiddle << hor;
    QTest::newRow("left middle on the edge") << QPoint(100, 150) << Region::LeftMiddle << hor;
    QTest::newRow("left middle, inner bound") << QPoint(102, 152) << Region::LeftMiddle << hor;
    QTest::newRow("left of left middle") << QPoint(98, 150) << Region::None << arrow;
    // The right middle handle is hit only at x 299 and 300; 298 is already the inside.
    QTest::newRow("right middle, narrow inner side")
        << QPoint(299, 149) << Region::RightMiddle << hor;
    QTest::newRow("right middle, outer bound") << QPoint(300, 152) << Region::RightMiddle << hor;
    QTest::newRow("right of right middle") << QPoint(301, 150) << Region::None << arrow;
    QTest::newRow("inside left of right middle") << QPoint(298, 150) << Region::Inside << all;
    QTest::newRow("bottom middle") << QPoint(199, 224) << Region::BottomMiddle << ver;
    QTest::newRow("bottom middle, outer bound") << QPoint(200, 227) << Region::BottomMiddle << ver;
    // The bottom middle handle does not reach column 201, and y 226 lies below the rectangle, so
    // nothing is hit.
    QTest::newRow("right of bottom middle, below") << QPoint(201, 226) << Region::None << arrow;
    QTest::newRow("right of bottom middle, inside") << QPoint(201, 224) << Region::Inside << all;
    QTest::newRow("centre") << QPoint(200, 150) << Region::Inside << all;
    QTest::newRow("inside, last pixel before the corner")
        << QPoint(299, 224) << Region::Inside << all;
    // A point on the right edge, away from any handle, counts neither as inside nor as a handle:
    // the inside ends at x 299.
    QTest::newRow("on the right edge") << QPoint(300, 200) << Region::None << arrow;
    QTest::newRow("far outside") << QPoint(50, 50) << Region::None << arrow;
}

void TestCCropRect::hover()
{
    QFETCH(QPoint, pos);
    QFETCH(Region, region);
    QFETCH(int, cursor);
    const CCropRect rect = StartRect();
    QCOMPARE(rect.RegionAt(pos), region);
    QCOMPARE(int(CCropRect::CursorFor(rect.RegionAt(pos))), cursor);
}

// Where handles overlap, a press can take a different handle than hover reports. In each row the
// pressed one is a middle handle that comes no earlier in handlesAsDrawn's order than the hovered
// one.
void TestCCropRect::pressOnOverlappingHandles_data()
{
    // Corners (10,10) and (14,14): every handle overlaps its neighbours.
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Region>("hovered");
    QTest::addColumn<Region>("pressed");
    QTest::newRow("top-left, top middle and left middle")
        << QPoint(11, 11) << Region::TopLeft << Region::LeftMiddle;
    QTest::newRow("top middle and left middle")
        << QPoint(12, 12) << Region::TopMiddle << Region::LeftMiddle;
    QTest::newRow("right middle alone, inside too")
        << QPoint(13, 13) << Region::RightMiddle << Region::RightMiddle;
    QTest::newRow("bottom-right and right middle")
        << QPoint(14, 14) << Region::BottomRight << Region::RightMiddle;
    QTest::newRow("left middle and bottom middle")
        << QPoint(12, 14) << Region::LeftMiddle << Region::BottomMiddle;
    QTest::newRow("bottom-left, left middle, bottom middle")
        << QPoint(11, 14) << Region::BottomLeft << Region::BottomMiddle;
}

void TestCCropRect::pressOnOverlappingHandles()
{
    QFETCH(QPoint, pos);
    QFETCH(Region, hovered);
    QFETCH(Region, pressed);
    CCropRect rect = TinyRect();
    QCOMPARE(rect.RegionAt(pos), hovered);
    QCOMPARE(rect.Press(pos), pressed);
    // DragMode reports the pressed region as an int. A handle resizes the rectangle, so the press
    // does not start a move.
    QCOMPARE(rect.DragMode(), int(pressed));
    QVERIFY(rect.IsDragging());
    QVERIFY(!rect.IsMoving());
}

void TestCCropRect::pressInsideOrOutside_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Region>("taken");
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<bool>("moving");
    QTest::newRow("inside moves the rectangle")
        << QPoint(200, 150) << Region::Inside << true << true;
    QTest::newRow("a handle resizes it") << QPoint(98, 73) << Region::TopLeft << true << false;
    QTest::newRow("outside takes nothing") << QPoint(50, 50) << Region::None << false << false;
    // The same position is None in hover_data, so press and hover agree here.
    QTest::newRow("the edge itself is not inside")
        << QPoint(300, 200) << Region::None << false << false;
}

void TestCCropRect::pressInsideOrOutside()
{
    QFETCH(QPoint, pos);
    QFETCH(Region, taken);
    QFETCH(bool, dragging);
    QFETCH(bool, moving);
    CCropRect rect = StartRect();
    QCOMPARE(rect.Press(pos), taken);
    QCOMPARE(rect.IsDragging(), dragging);
    QCOMPARE(rect.IsMoving(), moving);
}

// As the rows show, a handle drag is refused whole unless left stays below right and top below
// bottom. The point must also lie within the picture: x 0, x 400 and y 300 are refused, while 399
// and 299 are accepted. A refused drag keeps even the coordinate that would have been valid.
void TestCCropRect::handleDrag_data()
{
    // The start rectangle (100,75)-(300,225) on a 400 x 300 picture.
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    const QPoint tl(100, 75);
    const QPoint br(300, 225);
    const QPoint tlHandle(98, 73);
    QTest::newRow("top-left out") << tlHandle << QPoint(50, 40) << QPoint(50, 40) << br;
    QTest::newRow("top-left to one pixel before the far corner")
        << tlHandle << QPoint(299, 224) << QPoint(299, 224) << br;
    QTest::newRow("top-left beyond top-right changes nothing")
        << tlHandle << QPoint(320, 40) << tl << br;
    QTest::newRow("top-left onto the right edge changes nothing")
        << tlHandle << QPoint(300, 100) << tl << br;
    QTest::newRow("top-left onto the picture's left edge changes nothing")
        << tlHandle << QPoint(0, 40) << tl << br;
    QTest::newRow("top-left off the picture changes nothing")
        << tlHandle << QPoint(-5, 40) << tl << br;
    QTest::newRow("top-left onto the picture's bottom edge changes nothing")
        << tlHandle << QPoint(50, 300) << tl << br;
    QTest::newRow("top-right out")
        << QPoint(300, 73) << QPoint(350, 30) << QPoint(100, 30) << QPoint(350, 225);
    QTest::newRow("top-right onto the left edge changes nothing")
        << QPoint(300, 73) << QPoint(100, 30) << tl << br;
    QTest::newRow("bottom-left out")
        << QPoint(98, 228) << QPoint(20, 280) << QPoint(20, 75) << QPoint(300, 280);
    QTest::newRow("bottom-left onto the top edge changes nothing")
        << QPoint(98, 228) << QPoint(150, 75) << tl << br;
    QTest::newRow("bottom-right out")
        << QPoint(303, 228) << QPoint(390, 290) << tl << QPoint(390, 290);
    QTest::newRow("bottom-right onto the left edge changes nothing")
        << QPoint(303, 228) << QPoint(100, 290) << tl << br;
    // Only the y of (10,20) is used; the pointer's x is ignored for a top or bottom handle.
    QTest::newRow("top middle takes only y")
        << QPoint(200, 76) << QPoint(10, 20) << QPoint(100, 20) << br;
    QTest::newRow("top middle onto the bottom changes nothing")
        << QPoint(200, 76) << QPoint(200, 225) << tl << br;
    QTest::newRow("left middle takes only x")
        << QPoint(100, 150) << QPoint(5, 10) << QPoint(5, 75) << br;
    QTest::newRow("left middle onto the right changes nothing")
        << QPoint(100, 150) << QPoint(300, 150) << tl << br;
    // The last column, 399, is accepted; the picture's width itself is refused in the next row.
    QTest::newRow("right middle to the last column")
        << QPoint(300, 150) << QPoint(399, 150) << tl << QPoint(399, 225);
    QTest::newRow("right middle beyond the picture changes nothing")
        << QPoint(300, 150) << QPoint(400, 150) << tl << br;
    QTest::newRow("right middle onto the left changes nothing")
        << QPoint(300, 150) << QPoint(100, 150) << tl << br;
    QTest::newRow("bottom middle to the last row")
        << QPoint(200, 225) << QPoint(200, 299) << tl << QPoint(300, 299);
    QTest::newRow("bottom middle onto the top changes nothing")
        << QPoint(200, 225) << QPoint(200, 75) << tl << br;
}

void TestCCropRect::handleDrag()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, to);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    CCropRect rect = StartRect();
    // A row whose press took nothing, or took the inside, would make Drag do nothing or move the
    // rectangle, and the row would test no resize.
    QVERIFY(rect.Press(press) != Region::None);
    QVERIFY(!rect.IsMoving());
    rect.Drag(to, QSize(400, 300));
    QCOMPARE(rect.TopLeft(), topLeft);
    QCOMPARE(rect.BottomRight(), bottomRight);
    VerifyOneRectangle(rect);
}

// A move keeps the size 200 x 150 and shifts the rectangle by the pointer's offset from the press:
// (250,170) minus (200,150) is (50,20), giving (150,95) to (350,245). The rows show that a move
// may carry an edge beyond the picture once; the next Drag ignores the pointer, puts that edge
// back on the picture's border and ends the move.
void TestCCropRect::move_data()
{
    // The start rectangle (100,75)-(300,225), 200 x 150, on a 400 x 300
    // picture, taken at (200,150) and moved through the points of the path.
    QTest::addColumn<QVector<QPoint>>("path");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    QTest::addColumn<bool>("stillMoving");
    QTest::newRow("follows the pointer")
        << Path({QPoint(250, 170)}) << QPoint(150, 95) << QPoint(350, 245) << true;
    QTest::newRow("back where it started") << Path({QPoint(250, 170), QPoint(200, 150)})
                                           << QPoint(100, 75) << QPoint(300, 225) << true;
    QTest::newRow("past the left edge for one move")
        << Path({QPoint(50, 100)}) << QPoint(-50, 25) << QPoint(150, 175) << true;
    // (50,100) shifts the rectangle by (-150,-50) to a left edge of -50. (40,100) then puts left
    // on 0 and right on 200, keeps the y of the first move and ends moving, so (300,150) is
    // ignored.
    QTest::newRow("against the left edge snaps to 0 and stops")
        << Path({QPoint(50, 100), QPoint(40, 100), QPoint(300, 150)}) << QPoint(0, 25)
        << QPoint(200, 175) << false;
    QTest::newRow("against the right edge snaps to the width and stops")
        << Path({QPoint(310, 150), QPoint(311, 150), QPoint(250, 150)}) << QPoint(200, 75)
        << QPoint(400, 225) << false;
    // (300,150) puts the right edge exactly on 400, which is not beyond the picture, so (301,150)
    // still moves it, to 401.
    QTest::newRow("right edge on the width still follows")
        << Path({QPoint(300, 150), QPoint(301, 150)}) << QPoint(201, 75) << QPoint(401, 225)
        << true;
    QTest::newRow("against the top edge snaps to 0 and stops")
        << Path({QPoint(200, 50), QPoint(200, 60)}) << QPoint(100, 0) << QPoint(300, 150) << false;
    QTest::newRow("against the bottom edge snaps to the height and stops")
        << Path({QPoint(200, 250), QPoint(200, 240)}) << QPoint(100, 150) << QPoint(300, 300)
        << false;
    // (50,20) shifts the rectangle by (-150,-130) to (-50,-55)-(150,95). The next Drag puts only
    // the left edge back, to 0, ends the move and leaves the top at -55.
    QTest::newRow("out at the top-left corner: the left edge is put back first")
        << Path({QPoint(50, 20), QPoint(60, 30)}) << QPoint(0, -55) << QPoint(200, 95) << false;
}

void TestCCropRect::move()
{
    QFETCH(QVector<QPoint>, path);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    QFETCH(bool, stillMoving);
    CCropRect rect = StartRect();
    // A press at the centre takes the inside and starts a move; each path point is then one Drag
    // on the 400 x 300 picture.
    QCOMPARE(rect.Press(QPoint(200, 150)), Region::Inside);
    for (const QPoint& pos : path)
        rect.Drag(pos, QSize(400, 300));
    QCOMPARE(rect.TopLeft(), topLeft);
    QCOMPARE(rect.BottomRight(), bottomRight);
    // A false value here means an edge was put back, which ended the move.
    QCOMPARE(rect.IsMoving(), stillMoving);
    VerifyOneRectangle(rect);
}

void TestCCropRect::releaseEndsTheDrag()
{
    CCropRect rect = StartRect();
    rect.Press(QPoint(200, 150));
    rect.Drag(QPoint(250, 170), QSize(400, 300));
    rect.Release();
    QVERIFY(!rect.IsDragging());
    QVERIFY(!rect.IsMoving());
    QCOMPARE(rect.DragMode(), 0);
    // Once released, Drag returns false and ignores the point; the corner stays where the move
    // left it, at (150,95).
    QVERIFY(!rect.Drag(QPoint(300, 200), QSize(400, 300)));
    QCOMPARE(rect.TopLeft(), QPoint(150, 95));

    // A handle taken again after the release works as before.
    rect.Press(QPoint(150, 95));
    QCOMPARE(rect.DragMode(), int(Region::TopLeft));
    rect.Drag(QPoint(120, 80), QSize(400, 300));
    QCOMPARE(rect.TopLeft(), QPoint(120, 80));
}

void TestCCropRect::dragWithoutPressChangesNothing()
{
    CCropRect rect = StartRect();
    QVERIFY(!rect.Drag(QPoint(50, 40), QSize(400, 300)));
    QCOMPARE(rect.TopLeft(), QPoint(100, 75));
    QCOMPARE(rect.BottomRight(), QPoint(300, 225));
}

// The drawn squares are 5 x 5 and reach one pixel further up or left than the hover rows accept:
// top-left is drawn from (97,72), yet (97,73) is None in hover_data. They come in order: corners
// first, then the middles.
void TestCCropRect::handlesAsDrawn()
{
    const QSize size(5, 5);
    const QVector<QRect> expected = {
        QRect(QPoint(97, 72), size),   // top-left
        QRect(QPoint(299, 72), size),  // top-right
        QRect(QPoint(97, 224), size),  // bottom-left
        QRect(QPoint(299, 224), size), // bottom-right
        QRect(QPoint(198, 73), size),  // top middle
        QRect(QPoint(98, 148), size),  // left middle
        QRect(QPoint(298, 148), size), // right middle
        QRect(QPoint(198, 223), size), // bottom middle
    };
    QCOMPARE(StartRect().HandleRects(), expected);
}

QTEST_GUILESS_MAIN(TestCCropRect)
#include "TestCCropRect.moc"
