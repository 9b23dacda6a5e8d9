/*
 * Builds stamp pictures and stamp lists for the editor's tests, and counts ink pixels in an area
 * of a page using TiffFixture's idea of ink.
 */
#include "EditorFixture.h"

#include "CStampListFile.h"
#include "TiffFixture.h"

#include <QPainter>

QImage EditorFixture::StampPicture(int width, int height, const QColor& colour, int margin)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(margin, margin, width - 2 * margin, height - 2 * margin), colour);
    return picture;
}

bool EditorFixture::WriteStamp(const QString& path, const QImage& picture)
{
    return picture.save(path, "png");
}

bool EditorFixture::WriteStampList(const std::vector<stuSTAMP>& stamps)
{
    return CStampListFile::Write(CStampListFile::FilePath(), stamps);
}

int EditorFixture::InkCount(const QImage& page, const QRect& area)
{
    int count = 0;
    // Clipping keeps every pixel read inside the page; an area wholly off the page gives an empty
    // rectangle, so the loops never run and the count is 0.
    const QRect inside = area.intersected(page.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += TiffFixture::IsInk(page, x, y) ? 1 : 0;
    return count;
}
