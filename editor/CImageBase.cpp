/*
 * Holds one page bitmap with its shown resolution and screen scale, plus a stack of draw objects
 * kept in bitmap pixels. Hit testing, moving, deleting and rotating act on that stack. Flatten
 * burns the objects into the bitmap, while BurnInBand burns them into one band of rows at the
 * stored size. Both reduce a bilevel result through ToOneBit. Unreadable builds a grey placeholder
 * page with the same geometry as a model page.
 */
#include "CImageBase.h"

#include "CxImageLite.h"
#include "FaxImageFile.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <utility>

CImageBase::CImageBase(const QImage& bitmap, int xDpi, int yDpi, const QPoint& screenDpi,
                       const QSize& storedSize, bool storedBilevel)
    : m_bitmap(bitmap), m_storedSize(storedSize.isEmpty() ? bitmap.size() : storedSize),
      m_bStoredBilevel(storedSize.isEmpty() ? bitmap.depth() == 1 : storedBilevel)
{
    const QPoint shown =
        FaxImageFile::ShownResolution(m_storedSize, m_bStoredBilevel, xDpi, yDpi, kFallbackDpi);
    m_xDpi = shown.x();
    m_yDpi = shown.y();
    // For example, a 96 dpi screen and a 204 dpi page give about 0.47 screen pixels per page
    // pixel.
    m_scale.x = double(screenDpi.x()) / m_xDpi;
    m_scale.y = double(screenDpi.y()) / m_yDpi;
    // A pixel of a bitmap holding the page scaled down covers more screen.
    if (IsHeldScaled() && !bitmap.isNull())
    {
        // For example, a stored width of 1728 held in an 864-pixel bitmap doubles the x scale.
        m_scale.x *= double(m_storedSize.width()) / bitmap.width();
        m_scale.y *= double(m_storedSize.height()) / bitmap.height();
    }
}

std::unique_ptr<CImageBase> CImageBase::Unreadable(int pageNumber, const CImageBase& model,
                                                   const QPoint& screenDpi)
{
    // The placeholder takes the model's size and resolution, so the page layout does not change.
    const QSize size = model.GetPageRect().size();
    const int xDpi = model.GetXDpi();
    const int yDpi = model.GetYDpi();
    QImage sheet(size, QImage::Format_RGB32);
    sheet.fill(QColor(224, 224, 224));
    {
        QPainter painter(&sheet);
        // Drawn in page pixels, which need not be square: the text is
        // squeezed as the page will be stretched on screen.
        const double aspect = xDpi > 0 && yDpi > 0 ? double(yDpi) / xDpi : 1.0;
        // For example, a 204x98 page gives an aspect of about 0.48. The text box's height is
        // divided by it, so the text still spans the whole page.
        painter.scale(1.0, aspect);
        QFont font = painter.font();
        // A 1728-pixel-wide page gets 86-pixel text; the size is never below 12.
        font.setPixelSize(qMax(12, size.width() / 20));
        painter.setFont(font);
        painter.setPen(QColor(160, 0, 0));
        painter.drawText(QRectF(0, 0, size.width(), size.height() / aspect),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("第 %1 页无法读取").arg(pageNumber));
    }
    auto page = std::make_unique<CImageBase>(sheet, xDpi, yDpi, screenDpi, model.GetStoredSize(),
                                             model.IsStoredBilevel());
    page->m_bUnreadable = true;
    return page;
}

bool CImageBase::SelectAt(const ZoomPair& zoom, const QPoint& point, QRect* hit)
{
    // Screen point to page pixels: at zoom 2, (100, 50) becomes (50, 25).
    const QPoint pagePoint(int(point.x() / zoom.x), int(point.y() / zoom.y));
    bool found = false;
    // Walks from the top object down, so the last object added wins. Every object's selection is
    // reset, and at most one is selected.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
    {
        CDrawObject& object = **it;
        const bool isHit = !found && object.GetRect().contains(pagePoint);
        object.SetSelected(isHit);
        if (isHit)
        {
            found = true;
            if (hit)
                *hit = object.GetRect();
        }
    }
    return found;
}

void CImageBase::Rotate(int quarterTurns)
{
    // Normalises any count into 0 to 3: -1 becomes 3 and 5 becomes 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    for (int i = 0; i < turns; ++i)
    {
        // A centre (x, y) of a page h high lands at (h - y, x).
        const int height = m_bitmap.height();
        for (auto& object : m_objects)
        {
            const QPoint centre = object->GetRect().center();
            // Clockwise quarter turn of the centre: on a 392-row bitmap, (10, 20) moves to (371,
            // 10). Only the position changes; each object keeps its width and height.
            const QPoint turned(height - 1 - centre.y(), centre.x());
            object->MoveBy(turned.x() - centre.x(), turned.y() - centre.y());
        }
        const QImage::Format format = m_bitmap.format();
        const QVector<QRgb> colours = m_bitmap.colorTable();
        m_bitmap = m_bitmap.transformed(QTransform().rotate(90));
        // The rotation can return another format, so the bitmap is converted back with its old
        // colour table and a bilevel page stays bilevel.
        if (m_bitmap.format() != format)
            m_bitmap = m_bitmap.convertToFormat(format, colours);
        // The axes exchange places, so the resolutions and scales swap too.
        std::swap(m_xDpi, m_yDpi);
        std::swap(m_scale.x, m_scale.y);
        m_storedSize.transpose();
        m_nTurns = (m_nTurns + 1) % 4;
    }
}

void CImageBase::DeselectAll()
{
    for (auto& object : m_objects)
        object->SetSelected(false);
}

void CImageBase::MoveSelected(int dx, int dy)
{
    for (auto& object : m_objects)
        if (object->IsSelected())
            object->MoveBy(dx, dy);
}

bool CImageBase::DeleteSelected()
{
    // Removes only the first selected object in stacking order. It returns at once, because erase
    // invalidates the iterator.
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
    {
        if ((*it)->IsSelected())
        {
            m_objects.erase(it);
            return true;
        }
    }
    return false;
}

void CImageBase::RemoveAllObjects()
{
    m_objects.clear();
}

void CImageBase::AddObject(std::unique_ptr<CDrawObject> object)
{
    m_objects.push_back(std::move(object));
}

CDrawObject* CImageBase::ObjectAt(int index) const
{
    // Any index out of range gives nullptr.
    if (index < 0 || index >= ObjectCount())
        return nullptr;
    return m_objects[size_t(index)].get();
}

QImage CImageBase::Compose() const
{
    // Converted to RGB32 so that coloured objects can be painted onto it.
    QImage work = m_bitmap.convertToFormat(QImage::Format_RGB32);
    if (m_objects.empty())
        return work;
    QPainter painter(&work);
    for (const auto& object : m_objects)
        object->DrawTo(painter, m_scale);
    return work;
}

void CImageBase::Flatten()
{
    if (m_objects.empty())
        return;
    const QImage composed = Compose();
    // The composed page goes back to the bitmap's own depth.
    switch (m_bitmap.format())
    {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        m_bitmap = ToOneBit(composed);
        break;
    case QImage::Format_Grayscale8:
        m_bitmap = composed.convertToFormat(QImage::Format_Grayscale8);
        break;
    default:
        m_bitmap = composed;
        break;
    }
    // The objects are now pixels of the bitmap, and removing them keeps them from being drawn
    // twice.
    RemoveAllObjects();
}

QImage CImageBase::ToOneBit(const QImage& composed)
{
    // Each pixel takes the nearer of black and white, so a red stamp prints
    // black; and coloured ink prints black however light it is, so a stamp
    // made translucent (pink over white) does not vanish from the fax page.
    const QImage rgb = composed.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y)
    {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
        {
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            // Colourfulness is the spread between channels. Pure red (255, 0, 0) has a grey of 87,
            // below 128, so it goes black.
            const int colour = std::max({r, g, b}) - std::min({r, g, b});
            out[x] = qGray(in[x]) < 128 || colour >= kInkColourfulness ? 0 : 255;
        }
    }
    // The grey image holds only 0 and 255, so the threshold conversion to mono loses nothing.
    return CxImageLite::ToFaxBits(
        grey.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither));
}

QImage CImageBase::BurnInBand(const QImage& band, int top) const
{
    // The band's rows in the bitmap's pixels, where the objects are kept.
    const double xScale = double(m_storedSize.width()) / qMax(1, m_bitmap.width());
    const double yScale = double(m_storedSize.height()) / qMax(1, m_bitmap.height());
    const QRectF held(0, top / yScale, m_bitmap.width(), band.height() / yScale);
    const bool touched = std::any_of(m_objects.begin(), m_objects.end(),
                                     [&](const std::unique_ptr<CDrawObject>& object)
                                     { return held.intersects(QRectF(object->GetRect())); });
    // A band that no object overlaps is returned unchanged, in its own format.
    if (!touched)
        return band;
    QImage work = band.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&work);
        // Applied in this order, a bitmap point (x, y) lands at (x·xScale, y·yScale − top), so
        // band row 0 is stored row top.
        painter.translate(0, -top);
        painter.scale(xScale, yScale);
        for (const auto& object : m_objects)
            object->DrawTo(painter, m_scale);
    }
    // A touched band always comes back as one bit per pixel, whatever its input format.
    return ToOneBit(work);
}
