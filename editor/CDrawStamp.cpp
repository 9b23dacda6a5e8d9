/*
 * Loads a stamp picture, derives its page-pixel rectangle from the zoom, and draws it stretched
 * into that rectangle with a frame when selected.
 */
#include "CDrawStamp.h"

#include <QImageReader>
#include <QPainter>

bool CDrawStamp::LoadStampImage(const QString& path, const ZoomPair& zoom)
{
    if (path.isEmpty())
        return false;
    // Stamp pictures are stored without an extension: the reader goes by content.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    m_image = reader.read();
    if (m_image.isNull() || zoom.x <= 0 || zoom.y <= 0)
    {
        m_rect = QRect();
        return true;
    }
    // Dividing by the zoom gives page pixels. For example, a 200-pixel-wide picture at zoom 2 gets
    // a 100-pixel-wide rectangle, which shows as 200 screen pixels.
    m_rect = QRect(0, 0, int(m_image.width() / zoom.x), int(m_image.height() / zoom.y));
    return true;
}

void CDrawStamp::DrawTo(QPainter& painter, const ZoomPair&) const
{
    if (m_image.isNull() || m_rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // drawImage scales the picture to fill m_rect, so a moved stamp keeps its size.
    painter.drawImage(m_rect, m_image);
    if (m_bSelected)
    {
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_rect);
    }
    painter.restore();
}

void CDrawStamp::MoveBy(int dx, int dy)
{
    // Only the rectangle moves; the picture is untouched.
    m_rect.translate(dx, dy);
}
