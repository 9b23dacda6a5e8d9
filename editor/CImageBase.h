#pragma once

#include "CDrawObject.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>
#include <vector>

// One page of the opened file: its bitmap in the file's own depth (a fax page
// stays one-bit), its resolution and the objects placed on it. A page larger
// than one read whole is held scaled down (in grey), and knows the size it
// is stored at: it is shown at its size on paper all the same, and its
// objects are burnt into its stored rows when it is saved.
class CImageBase
{
public:
    // A page of the file at the resolution it states (0: none stated),
    // stored at storedSize (the bitmap's own when empty) and bilevel or not.
    CImageBase(const QImage& bitmap, int xDpi, int yDpi, const QPoint& screenDpi,
               const QSize& storedSize = QSize(), bool storedBilevel = false);
    virtual ~CImageBase() = default;

    // A page of the file that does not decode (page number 1-based): shown
    // as a grey sheet of model's size on paper saying so, never saved.
    static std::unique_ptr<CImageBase> Unreadable(int pageNumber, const CImageBase& model,
                                                  const QPoint& screenDpi);
    bool IsUnreadable() const { return m_bUnreadable; }
    // Whether the bitmap holds the page scaled down, and the page's size as
    // stored (turned with the page).
    bool IsHeldScaled() const { return m_storedSize != m_bitmap.size(); }
    QSize GetStoredSize() const { return m_storedSize; }
    bool IsStoredBilevel() const { return m_bStoredBilevel; }
    // Quarter turns clockwise since the page was read, 0 to 3.
    int GetQuarterTurns() const { return m_nTurns; }
    // A band of the page's stored rows (Format_Mono, rows from top) with
    // the objects burnt in as Flatten burns them, drawn at the stored size.
    QImage BurnInBand(const QImage& band, int top) const;

    // Selects the topmost object under the point (view pixels from the page's
    // corner) and deselects every other; its rectangle goes to `hit`.
    bool SelectAt(const ZoomPair& zoom, const QPoint& point, QRect* hit);
    void DeselectAll();
    void MoveSelected(int dx, int dy);
    // Deletes the first selected object in list order.
    bool DeleteSelected();
    void RemoveAllObjects();
    void AddObject(std::unique_ptr<CDrawObject> object);

    int ObjectCount() const { return int(m_objects.size()); }
    CDrawObject* ObjectAt(int index) const;

    // Turns the page a quarter clockwise (negative: anticlockwise) as many
    // times; its objects go with their places, upright, and its resolution
    // turns with it. A one-bit page stays one-bit.
    void Rotate(int quarterTurns);

    // The page with its objects in page pixels, in the screen's colours.
    QImage Compose() const;
    // Burns the objects into the page bitmap in the page's own depth and
    // removes them; stamps on a one-bit page become black and white.
    void Flatten();

    const QImage& GetBitmap() const { return m_bitmap; }
    QRect GetPageRect() const { return m_bitmap.rect(); }
    int GetXDpi() const { return m_xDpi; }
    int GetYDpi() const { return m_yDpi; }
    const ZoomPair& GetDisplayScale() const { return m_scale; }

    // A page whose file states no resolution is taken at this many dots per
    // inch on the missing axis (the other axis's value when that one is
    // stated); a bilevel page of the fax width is taken as a fax page instead.
    static constexpr int kFallbackDpi = 96;

private:
    // A one-bit page with objects drawn on it, each pixel the nearer of
    // black and white, a coloured one black.
    static QImage ToOneBit(const QImage& composed);
    // How far apart a pixel's strongest and weakest colour are when it counts
    // as coloured ink: the lightest stamp Sigilo makes (a quarter opaque red
    // over white) is well above it, grey anti-aliasing and paper are 0.
    static constexpr int kInkColourfulness = 40;

    std::vector<std::unique_ptr<CDrawObject>> m_objects;
    QImage m_bitmap;
    int m_xDpi = 0;
    int m_yDpi = 0;
    ZoomPair m_scale;
    bool m_bUnreadable = false;
    QSize m_storedSize;
    bool m_bStoredBilevel = false;
    int m_nTurns = 0;
};
