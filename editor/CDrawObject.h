#pragma once

#include <QRect>

class QPainter;

// The view's display scale, screen pixels per page pixel on each axis.
struct ZoomPair
{
    double x = 1.0;
    double y = 1.0;
};

// Something placed on a page, kept in page pixels; later objects lie on top.
class CDrawObject
{
public:
    virtual ~CDrawObject() = default;
    virtual void DrawTo(QPainter& painter, const ZoomPair& zoom) const = 0;
    virtual void MoveBy(int dx, int dy);

    const QRect& GetRect() const { return m_rect; }
    bool IsSelected() const { return m_bSelected; }
    void SetSelected(bool selected) { m_bSelected = selected; }

protected:
    QRect m_rect;
    bool m_bSelected = false;
};
