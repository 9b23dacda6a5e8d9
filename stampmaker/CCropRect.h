#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <Qt>

// The crop rectangle of the stamp canvas, in image pixels: its four corners,
// what part of it lies under the pointer, and how a press and a drag with the
// left button change it. Handles and edges can shrink the rectangle but never
// turn it inside out; the whole rectangle can be moved, and a move stops at an
// edge of the picture.
class CCropRect
{
public:
    // What lies under the pointer. The handle values are the drag modes.
    enum class Region
    {
        None = 0,
        TopLeft = 1,
        TopRight = 2,
        BottomLeft = 3,
        BottomRight = 4,
        TopMiddle = 5,
        LeftMiddle = 6,
        RightMiddle = 7,
        BottomMiddle = 8,
        Inside = 9,
    };

    CCropRect();

    // Puts the rectangle over the middle half of a picture of that size.
    void PlaceIn(const QSize& image);
    void SetCorners(const QPoint& topLeft, const QPoint& bottomRight);

    // The first region under the pointer, the inside counted last: what the
    // cursor shows while the pointer moves.
    Region RegionAt(const QPoint& pos) const;
    // The last handle under the pointer: where handles overlap, a press takes
    // the one listed later.
    Region HandleAt(const QPoint& pos) const;
    static Qt::CursorShape CursorFor(Region region);

    // A press of the left button: takes a handle, else the inside of the
    // rectangle. Returns what it took (None when nothing).
    Region Press(const QPoint& pos);
    // A pointer move with the button held; returns whether the corners changed.
    bool Drag(const QPoint& pos, const QSize& image);
    void Release();

    QPoint TopLeft() const { return m_ptTopLeft; }
    QPoint TopRight() const { return m_ptTopRight; }
    QPoint BottomLeft() const { return m_ptBottomLeft; }
    QPoint BottomRight() const { return m_ptBottomRight; }
    // From the top-left to the bottom-right corner, both included.
    QRect Area() const { return QRect(m_ptTopLeft, m_ptBottomRight); }
    // The eight 5 x 5 handles as they are drawn.
    QVector<QRect> HandleRects() const;

    int DragMode() const { return m_nDragMode; }
    bool IsDragging() const { return m_bDragging; }
    bool IsMoving() const { return m_bMoving; }

private:
    bool Contains(Region region, const QPoint& pos) const;
    bool DragHandle(const QPoint& pos);
    bool MoveWith(const QPoint& pos, const QSize& image);
    void SetLeftRight(int left, int right);
    void SetTopBottom(int top, int bottom);

    QPoint m_ptStartTopLeft;
    QPoint m_ptStartBottomRight;
    QPoint m_ptPress;
    QPoint m_ptTopLeft;
    QPoint m_ptTopRight;
    QPoint m_ptBottomLeft;
    QPoint m_ptBottomRight;
    int m_nDragMode = 0;
    bool m_bDragging = false;
    bool m_bMoving = false;
};
