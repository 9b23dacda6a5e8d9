#include "CImageBase.h"

#include "CxImageLite.h"

#include <QPainter>

namespace
{
int EffectiveDpi(int stated, int other)
{
    if (stated > 0)
        return stated;
    return other > 0 ? other : CImageBase::kFallbackDpi;
}
} // namespace

CImageBase::CImageBase(const QImage& bitmap, int xDpi, int yDpi, const QPoint& screenDpi)
    : m_bitmap(bitmap), m_xDpi(EffectiveDpi(xDpi, yDpi)), m_yDpi(EffectiveDpi(yDpi, xDpi))
{
    m_scale.x = double(screenDpi.x()) / m_xDpi;
    m_scale.y = double(screenDpi.y()) / m_yDpi;
}

bool CImageBase::SelectAt(const ZoomPair& zoom, const QPoint& point, QRect* hit)
{
    const QPoint pagePoint(int(point.x() / zoom.x), int(point.y() / zoom.y));
    bool found = false;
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
    if (index < 0 || index >= ObjectCount())
        return nullptr;
    return m_objects[size_t(index)].get();
}

QImage CImageBase::Compose() const
{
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
    switch (m_bitmap.format())
    {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // Like any drawing on a two-colour bitmap: each pixel takes the nearer
        // of black and white, so a red stamp prints black.
        m_bitmap = CxImageLite::ToFaxBits(
            composed.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither));
        break;
    case QImage::Format_Grayscale8:
        m_bitmap = composed.convertToFormat(QImage::Format_Grayscale8);
        break;
    default:
        m_bitmap = composed;
        break;
    }
    RemoveAllObjects();
}
