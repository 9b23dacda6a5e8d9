/*
 * Shows a picture on a Qt widget and edits it, holding two images: a source as opened and a
 * working image that is drawn and saved, recoloured from the source by applyTransparency when a
 * picture is opened or the setting changes. Turns, mirrors, resizes and cuts change both images,
 * so a later recolouring keeps the same geometry. Zoom scales only the drawing and the saved file
 * until a resize or a cut rescales the images and sets it back to 1. A cut runs from beginCut
 * through the mouse handlers, which drive the crop rectangle, to finishCut or cancelCut.
 */
#include "paintAreas.h"

#include "PrivateFileMode.h"
#include "StampColouring.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

namespace
{
const double kZoomStep = 1.2;

QImage ScaledTo(const QImage& image, const QSize& size)
{
    if (image.isNull())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage Rotated(const QImage& image, int degrees)
{
    if (image.isNull())
        return image;
    return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
}
} // namespace

// The working image starts as a transparent 400 x 300 picture with no source, so applyTransparency
// does nothing until a picture is opened. Mouse tracking delivers moves with no button held, so
// the cursor can follow the crop handles while hovering.
paintAreas::paintAreas(QWidget* parent)
    : QWidget(parent), m_imgWorking(400, 300, QImage::Format_ARGB32_Premultiplied)
{
    m_imgWorking.fill(Qt::transparent);
    setMouseTracking(true);
}

bool paintAreas::openImage(const QString& path)
{
    QImage loaded;
    if (!loaded.load(path))
        return false;
    m_imgWorking = loaded;
    m_imgSource = loaded;
    // The slider's setting holds for every picture opened, as it shows.
    applyTransparency();
    // applyTransparency repaints only when it replaces the working image, so this repaint also
    // covers a colouring that came out null and left the picture as loaded.
    update();
    return true;
}

// Each side is truncated: at zoom 1.2 a picture 333 wide gives 399 (399.6 cut down).
QSize paintAreas::zoomedSize() const
{
    return QSize(int(m_imgWorking.width() * m_dZoom), int(m_imgWorking.height() * m_dZoom));
}

bool paintAreas::saveImage(const QString& path) const
{
    const QImage image = m_dZoom == 1.0 ? m_imgWorking : ScaledTo(m_imgWorking, zoomedSize());
    // The format is the lowercased suffix, so "Stamp.PNG" gives "png"; a suffix no image writer
    // handles makes write fail, and nothing is committed.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QSaveFile file(path);
    if (image.isNull() || !PrivateFileMode::Open(file))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image))
    {
        // cancelWriting makes the later commit refuse, so a failed write never replaces a file
        // already at the path.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QSize paintAreas::imageSize() const
{
    return QSize(qRound(m_imgWorking.width() * m_dZoom), qRound(m_imgWorking.height() * m_dZoom));
}

void paintAreas::zoomIn()
{
    m_dZoom *= kZoomStep;
    m_bKeepSize = false;
    update();
}

void paintAreas::zoomOut()
{
    m_dZoom /= kZoomStep;
    m_bKeepSize = false;
    update();
}

void paintAreas::turnLeft()
{
    m_imgWorking = Rotated(m_imgWorking, -90);
    m_imgSource = Rotated(m_imgSource, -90);
    update();
}

void paintAreas::turnRight()
{
    m_imgWorking = Rotated(m_imgWorking, 90);
    m_imgSource = Rotated(m_imgSource, 90);
    update();
}

void paintAreas::mirrorLeftRight()
{
    m_imgWorking = m_imgWorking.mirrored(true, false);
    m_imgSource = m_imgSource.mirrored(true, false);
    update();
}

void paintAreas::mirrorUpDown()
{
    m_imgWorking = m_imgWorking.mirrored(false, true);
    m_imgSource = m_imgSource.mirrored(false, true);
    update();
}

// Both images are stretched to exactly this size, whatever the aspect ratio, and zoom goes back to
// 1 so the new size is the size shown: 400 x 300 at zoom 1.44, resized to 200 x 100, shows 200 x
// 100.
void paintAreas::resizeImage(int width, int height)
{
    m_imgWorking = ScaledTo(m_imgWorking, QSize(width, height));
    m_imgSource = ScaledTo(m_imgSource, QSize(width, height));
    m_dZoom = 1.0;
    m_bKeepSize = false;
    update();
}

void paintAreas::setTransparency(int value)
{
    // Kept for the next picture opened when there is none yet.
    m_nTransparency = value;
    applyTransparency();
}

void paintAreas::applyTransparency()
{
    // Before a picture is opened there is nothing to colour from.
    if (m_imgSource.isNull())
        return;
    // At the value meaning the picture itself, the working image becomes a copy of the source; any
    // other value recolours it through StampColouring::Stamped.
    const QImage coloured = m_nTransparency == StampColouring::kPictureValue
                                ? m_imgSource.copy()
                                : StampColouring::Stamped(m_imgSource, m_nTransparency);
    // A null colouring keeps the current working image rather than blanking the canvas.
    if (coloured.isNull())
        return;
    m_imgWorking = coloured;
    update();
}

void paintAreas::beginCut()
{
    m_bCutMode = true;
    if (m_dZoom != 1.0)
    {
        // The rectangle is marked in the pixels the user sees.
        const QSize size = zoomedSize();
        m_imgWorking = ScaledTo(m_imgWorking, size);
        m_imgSource = ScaledTo(m_imgSource, size);
        m_dZoom = 1.0;
    }
    // The cut draws and crops from this buffer, and cancelCut restores the working image from it.
    m_imgCutBuffer = m_imgWorking;
    m_cropRect.PlaceIn(m_imgWorking.size());
    update();
}

void paintAreas::finishCut()
{
    // A rectangle left partly beyond the picture takes only what lies on it;
    // pixels from outside would come out black, and then red in the stamp.
    const QRect area = m_cropRect.Area().intersected(m_imgCutBuffer.rect());
    m_imgWorking = m_imgCutBuffer.copy(area);
    // The source is cut to the same area so that recolouring still lines up; it is null when no
    // picture was opened, and then it is left alone.
    if (!m_imgSource.isNull())
        m_imgSource = m_imgSource.copy(area);
    m_bCutMode = false;
    m_bKeepSize = true;
    update();
}

// The buffer holds the picture as beginCut rescaled it, the same size as the source, so both
// images still match and zoom stays at 1.
void paintAreas::cancelCut()
{
    m_imgWorking = m_imgCutBuffer;
    m_bCutMode = false;
    m_bKeepSize = true;
    update();
}

void paintAreas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bCutMode)
    {
        painter.drawImage(0, 0, m_imgCutBuffer);
        drawCropFrame(painter);
        return;
    }
    // After a cut, m_bKeepSize skips both the resize and the scaling; zoom is 1 then, since
    // beginCut reset it. A zoom of 0 also leaves the size and the painter as they are.
    if (m_dZoom != 0.0 && !m_bKeepSize)
    {
        if (m_dZoom == 1.0)
        {
            resize(m_imgWorking.size());
        }
        else
        {
            painter.scale(m_dZoom, m_dZoom);
            resize(zoomedSize());
        }
    }
    painter.drawImage(0, 0, m_imgWorking);
}

void paintAreas::drawCropFrame(QPainter& painter) const
{
    painter.setPen(QPen(Qt::blue, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    const QRect area = m_cropRect.Area();
    // A 1-pixel outline of width w covers w + 1 pixels: the frame runs through
    // both corners and every handle covers 5 x 5 pixels.
    painter.drawRect(area.x(), area.y(), area.width() - 1, area.height() - 1);
    for (const QRect& handle : m_cropRect.HandleRects())
        painter.drawRect(handle.x(), handle.y(), handle.width() - 1, handle.height() - 1);
}

// Only a left press in cut mode reaches the crop rectangle, and the cursor changes only when the
// press lands on one of its parts.
void paintAreas::mousePressEvent(QMouseEvent* event)
{
    if (m_bCutMode && event->button() == Qt::LeftButton)
    {
        const CCropRect::Region taken = m_cropRect.Press(event->pos());
        if (taken != CCropRect::Region::None)
            setCursor(CCropRect::CursorFor(taken));
    }
    update();
}

// With tracking on this runs on every move, button held or not; the buffer's size is passed to
// Drag together with the position.
void paintAreas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bCutMode)
    {
        setCursor(CCropRect::CursorFor(m_cropRect.RegionAt(event->pos())));
        m_cropRect.Drag(event->pos(), m_imgCutBuffer.size());
    }
    update();
}

void paintAreas::mouseReleaseEvent(QMouseEvent*)
{
    if (m_bCutMode)
    {
        m_cropRect.Release();
        setCursor(Qt::ArrowCursor);
    }
    update();
}

void paintAreas::mouseDoubleClickEvent(QMouseEvent*)
{
    // A double click is not a second press.
}
