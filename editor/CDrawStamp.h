#pragma once

#include "CDrawObject.h"

#include <QImage>
#include <QString>

// A stamp picture placed on a page, drawn stretched into its rectangle.
class CDrawStamp : public CDrawObject
{
public:
    // Reads the picture (type from its content) and sizes the rectangle so that
    // at the current zoom the stamp covers as many screen pixels as the picture
    // has. A picture that cannot be read leaves an empty rectangle: such a
    // stamp draws nothing and is never hit. False only for an empty path.
    bool LoadStampImage(const QString& path, const ZoomPair& zoom);

    void DrawTo(QPainter& painter, const ZoomPair& zoom) const override;
    void MoveBy(int dx, int dy) override;

    const QImage& GetImage() const { return m_image; }

private:
    QImage m_image;
};
