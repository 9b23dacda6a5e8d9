/*
 * Keeps the crop rectangle as four corners whose x and y values stay paired, tests the pointer
 * against eight small handles and the inside, and turns press, drag and release into changes of
 * those corners. A press records what it took. A handle's Region value becomes m_nDragMode. A
 * press inside saves the start corners and the press point for a move. Drag sends a move to
 * MoveWith and a handle to DragHandle. Release clears all three pieces of drag state, so the next
 * press starts afresh.
 */
#include "CCropRect.h"

namespace
{
// Both bounds are excluded: StrictlyBetween(21, 18, 22) is true but StrictlyBetween(18, 18, 22) is
// false.
bool StrictlyBetween(int value, int low, int high)
{
    return low < value && value < high;
}

// Corners come first, then edge middles. RegionAt takes the first hit in this order and HandleAt
// the last, so where handles overlap on a small rectangle the two pick different ones.
const CCropRect::Region kHandles[] = {
    CCropRect::Region::TopLeft,     CCropRect::Region::TopRight,     CCropRect::Region::BottomLeft,
    CCropRect::Region::BottomRight, CCropRect::Region::TopMiddle,    CCropRect::Region::LeftMiddle,
    CCropRect::Region::RightMiddle, CCropRect::Region::BottomMiddle,
};
} // namespace

// Starts at (20, 20)-(100, 100) until PlaceIn or SetCorners moves it.
CCropRect::CCropRect() : m_ptStartTopLeft(20, 20), m_ptStartBottomRight(100, 100)
{
    SetCorners(QPoint(20, 20), QPoint(100, 100));
}

void CCropRect::PlaceIn(const QSize& image)
{
    // Integer division: a 401 x 301 picture gives (100, 75) and (300, 225), since 401 / 4 * 3 is
    // 100 * 3.
    const int w = image.width();
    const int h = image.height();
    SetCorners(QPoint(w / 4, h / 4), QPoint(w / 4 * 3, h / 4 * 3));
}

void CCropRect::SetCorners(const QPoint& topLeft, const QPoint& bottomRight)
{
    m_ptTopLeft = topLeft;
    m_ptBottomRight = bottomRight;
    // The other two corners are derived from the opposite pair: top-right takes the right x and
    // the top y.
    m_ptTopRight = QPoint(bottomRight.x(), topLeft.y());
    m_ptBottomLeft = QPoint(topLeft.x(), bottomRight.y());
}

bool CCropRect::Contains(Region region, const QPoint& pos) const
{
    const int x = pos.x();
    const int y = pos.y();
    const QPoint& tl = m_ptTopLeft;
    const QPoint& tr = m_ptTopRight;
    const QPoint& bl = m_ptBottomLeft;
    const QPoint& br = m_ptBottomRight;
    // The midpoints of the top edge (midX) and the left edge (midY). leftX equals the left x while
    // the corners stay aligned.
    const int midX = (tl.x() + tr.x()) / 2;
    const int leftX = (tl.x() + bl.x()) / 2;
    const int midY = (tl.y() + bl.y()) / 2;
    switch (region)
    {
    case Region::TopLeft:
        // Corner hit boxes lean outward from the corner: with the top-left corner at (20, 20), x
        // and y must each lie from 18 to 21.
        return StrictlyBetween(x, tl.x() - 3, tl.x() + 2) &&
               StrictlyBetween(y, tl.y() - 3, tl.y() + 2);
    case Region::TopRight:
        return StrictlyBetween(x, tr.x() - 1, tr.x() + 4) &&
               StrictlyBetween(y, tr.y() - 3, tr.y() + 2);
    case Region::BottomLeft:
        return StrictlyBetween(x, bl.x() - 3, bl.x() + 2) &&
               StrictlyBetween(y, bl.y() - 1, bl.y() + 4);
    case Region::BottomRight:
        return StrictlyBetween(x, br.x() - 1, br.x() + 4) &&
               StrictlyBetween(y, br.y() - 1, br.y() + 4);
    case Region::TopMiddle:
        return StrictlyBetween(x, midX - 2, midX + 3) && StrictlyBetween(y, tl.y() - 2, tl.y() + 3);
    case Region::LeftMiddle:
        return StrictlyBetween(x, leftX - 2, leftX + 3) && StrictlyBetween(y, midY - 2, midY + 3);
    case Region::RightMiddle:
        return StrictlyBetween(x, tr.x() - 2, tr.x() + 1) && StrictlyBetween(y, midY - 2, midY + 3);
    case Region::BottomMiddle:
        return StrictlyBetween(x, midX - 2, midX + 1) && StrictlyBetween(y, bl.y() - 2, bl.y() + 3);
    case Region::Inside:
        // The inside excludes the border line itself, so a press exactly on an edge does not start
        // a move.
        return StrictlyBetween(x, tl.x(), br.x()) && StrictlyBetween(y, tl.y(), br.y());
    case Region::None:
        break;
    }
    return false;
}

CCropRect::Region CCropRect::RegionAt(const QPoint& pos) const
{
    for (Region handle : kHandles)
    {
        if (Contains(handle, pos))
            return handle;
    }
    return Contains(Region::Inside, pos) ? Region::Inside : Region::None;
}

CCropRect::Region CCropRect::HandleAt(const QPoint& pos) const
{
    Region taken = Region::None;
    for (Region handle : kHandles)
    {
        // There is no early return: a later handle that also contains the point replaces an
        // earlier one.
        if (Contains(handle, pos))
            taken = handle;
    }
    return taken;
}

Qt::CursorShape CCropRect::CursorFor(Region region)
{
    switch (region)
    {
    case Region::TopLeft:
    case Region::BottomRight:
        return Qt::SizeFDiagCursor;
    case Region::TopRight:
    case Region::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Region::TopMiddle:
    case Region::BottomMiddle:
        return Qt::SizeVerCursor;
    case Region::LeftMiddle:
    case Region::RightMiddle:
        return Qt::SizeHorCursor;
    case Region::Inside:
        return Qt::SizeAllCursor;
    case Region::None:
        break;
    }
    return Qt::ArrowCursor;
}

CCropRect::Region CCropRect::Press(const QPoint& pos)
{
    const Region handle = HandleAt(pos);
    if (handle != Region::None)
    {
        // The Region value doubles as the drag mode, 1 to 8 for handles; DragHandle casts it back.
        m_nDragMode = int(handle);
        m_bDragging = true;
        return handle;
    }
    // A handle mode still set from an unreleased press stops a move from starting.
    if (m_nDragMode != 0 || !Contains(Region::Inside, pos))
        return Region::None;
    // The move is worked out from these saved corners and the press point rather than step by
    // step, so the rectangle follows the pointer without drift.
    m_ptStartTopLeft = m_ptTopLeft;
    m_ptStartBottomRight = m_ptBottomRight;
    m_ptPress = pos;
    m_bMoving = true;
    m_bDragging = true;
    return Region::Inside;
}

bool CCropRect::Drag(const QPoint& pos, const QSize& image)
{
    if (!m_bDragging)
        return false;
    if (m_bMoving)
        return MoveWith(pos, image);
    // Handle drags are ignored unless the pointer is strictly inside the picture, so a handle
    // never lands on x 0 or on the full width.
    if (!StrictlyBetween(pos.x(), 0, image.width()) || !StrictlyBetween(pos.y(), 0, image.height()))
        return false;
    return DragHandle(pos);
}

bool CCropRect::DragHandle(const QPoint& p)
{
    // Each handle moves only while the rectangle stays the right way round.
    switch (Region(m_nDragMode))
    {
    case Region::TopLeft:
        // Strict comparisons keep at least one pixel between opposite edges: with the right edge
        // at x 100, a top-left drag to x 100 is refused.
        if (!(p.x() < m_ptTopRight.x() && p.y() < m_ptBottomRight.y()))
            return false;
        m_ptTopLeft = p;
        m_ptTopRight.setY(p.y());
        m_ptBottomLeft.setX(p.x());
        return true;
    case Region::TopRight:
        if (!(m_ptTopLeft.x() < p.x() && p.y() < m_ptBottomRight.y()))
            return false;
        m_ptTopRight = p;
        m_ptTopLeft.setY(p.y());
        m_ptBottomRight.setX(p.x());
        return true;
    case Region::BottomLeft:
        if (!(p.x() < m_ptTopRight.x() && m_ptTopLeft.y() < p.y()))
            return false;
        m_ptBottomLeft = p;
        m_ptTopLeft.setX(p.x());
        m_ptBottomRight.setY(p.y());
        return true;
    case Region::BottomRight:
        if (!(m_ptBottomLeft.x() < p.x() && m_ptTopRight.y() < p.y()))
            return false;
        m_ptBottomRight = p;
        m_ptBottomLeft.setY(p.y());
        m_ptTopRight.setX(p.x());
        return true;
    // An edge middle changes one coordinate of both corners on its side and leaves the other axis
    // alone.
    case Region::TopMiddle:
        if (!(p.y() < m_ptBottomRight.y()))
            return false;
        m_ptTopLeft.setY(p.y());
        m_ptTopRight.setY(p.y());
        return true;
    case Region::LeftMiddle:
        if (!(p.x() < m_ptBottomRight.x()))
            return false;
        m_ptTopLeft.setX(p.x());
        m_ptBottomLeft.setX(p.x());
        return true;
    case Region::RightMiddle:
        if (!(m_ptBottomLeft.x() < p.x()))
            return false;
        m_ptBottomRight.setX(p.x());
        m_ptTopRight.setX(p.x());
        return true;
    case Region::BottomMiddle:
        if (!(m_ptTopRight.y() < p.y()))
            return false;
        m_ptBottomLeft.setY(p.y());
        m_ptBottomRight.setY(p.y());
        return true;
    // Mode 0, left after a move hits an edge, falls here, so Drag returns false until Release.
    case Region::Inside:
    case Region::None:
        break;
    }
    return false;
}

bool CCropRect::MoveWith(const QPoint& pos, const QSize& image)
{
    // The edges are tested where the last move left them: a rectangle pushed
    // past an edge is put back against it and the move ends there, so the
    // user has to take it again to go on.
    const QPoint size = m_ptStartBottomRight - m_ptStartTopLeft;
    // Example: started at (20, 20)-(100, 100), the size is (80, 80); a left edge at -5 is set back
    // to 0 and the right edge to 80.
    if (m_ptTopLeft.x() < 0)
    {
        SetLeftRight(0, size.x());
        m_bMoving = false;
    }
    else if (m_ptTopRight.x() > image.width())
    {
        // Only one edge is corrected per call, in the order left, right, top, bottom.
        SetLeftRight(image.width() - size.x(), image.width());
        m_bMoving = false;
    }
    else if (m_ptTopLeft.y() < 0)
    {
        SetTopBottom(0, size.y());
        m_bMoving = false;
    }
    else if (m_ptBottomLeft.y() > image.height())
    {
        SetTopBottom(image.height() - size.y(), image.height());
        m_bMoving = false;
    }
    else
    {
        // A press at (50, 50) with the pointer at (60, 45) gives an offset of (10, -5), so (20,
        // 20)-(100, 100) becomes (30, 15)-(110, 95).
        const QPoint offset = pos - m_ptPress;
        SetCorners(m_ptStartTopLeft + offset, m_ptStartBottomRight + offset);
    }
    // Reports a change on every call while moving, including a clamp.
    return true;
}

void CCropRect::SetLeftRight(int left, int right)
{
    // Changes only the x of all four corners and keeps their y; SetTopBottom does the reverse.
    m_ptTopLeft.setX(left);
    m_ptBottomLeft.setX(left);
    m_ptTopRight.setX(right);
    m_ptBottomRight.setX(right);
}

void CCropRect::SetTopBottom(int top, int bottom)
{
    m_ptTopLeft.setY(top);
    m_ptTopRight.setY(top);
    m_ptBottomLeft.setY(bottom);
    m_ptBottomRight.setY(bottom);
}

void CCropRect::Release()
{
    // Clearing the drag mode here is what lets the next press inside start a move.
    m_bDragging = false;
    m_bMoving = false;
    m_nDragMode = 0;
}

QVector<QRect> CCropRect::HandleRects() const
{
    const int left = m_ptTopLeft.x();
    const int right = m_ptTopRight.x();
    const int top = m_ptTopLeft.y();
    const int bottom = m_ptBottomLeft.y();
    const int midX = (left + right) / 2;
    const int midY = (top + bottom) / 2;
    const QSize handle(5, 5);
    // Same order as kHandles. A corner box extends outward from its corner: for a top-left corner
    // at x 20 it spans x 17 to 21. Edge-middle boxes are centred, from mid - 2 to mid + 2.
    return {
        QRect(QPoint(m_ptTopLeft.x() - 3, m_ptTopLeft.y() - 3), handle),
        QRect(QPoint(m_ptTopRight.x() - 1, m_ptTopRight.y() - 3), handle),
        QRect(QPoint(m_ptBottomLeft.x() - 3, m_ptBottomLeft.y() - 1), handle),
        QRect(QPoint(m_ptBottomRight.x() - 1, m_ptBottomRight.y() - 1), handle),
        QRect(QPoint(midX - 2, top - 2), handle),
        QRect(QPoint(left - 2, midY - 2), handle),
        QRect(QPoint(right - 2, midY - 2), handle),
        QRect(QPoint(midX - 2, bottom - 2), handle),
    };
}
