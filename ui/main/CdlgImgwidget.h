#pragma once

#include "FaxImageView.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class FaxImageFile;

// The fax page view of the main window: one page of a fax TIFF at the size
// it has on paper, measured in the screen's logical inches (each axis by its
// own resolution, so a 204 x 98 dpi page is not squashed), rotated by a
// multiple of 90 degrees about its centre and centred in the view.
//
// The file stays open while its pages are shown: turning a page decodes that
// page alone (a file written anew meanwhile is opened again). A fax page is
// scaled row by row as it is decoded, one bit a pixel, and only the shown
// picture is kept, at its display size, in grey. A page larger than a fax
// page (a scan at 600 dpi) is shown all the same, scaled down strip by strip
// as it is decoded, never held whole.
class CdlgImgwidget : public QWidget, public FaxImageView
{
    Q_OBJECT

public:
    explicit CdlgImgwidget(QWidget* parent = nullptr);
    ~CdlgImgwidget() override;

    // Shows page 0 of the file; the display size, or the previous one when
    // the file does not load (the view then shows nothing but, as its hint,
    // why the page cannot be shown).
    QSize ShowImage(const QString& path) override;
    // The following or preceding page of the file last shown; false at the
    // last or first page (nothing changes) or when the page does not load.
    bool NextPage();
    bool BackPage();
    // Page `page` (0-based) of the file last shown; false when there is no
    // such page (nothing changes) or it does not load.
    bool GoToPage(int page);

    // How a page is sized: to the width of the room (the start), whole in
    // the room, or at a percentage of its size on paper. Without a room
    // (SetRoom) the fitting ones show the page at its paper size.
    enum class Zoom
    {
        FitWidth,
        WholePage,
        Percent,
    };
    void SetZoom(Zoom zoom, int percent = 100);
    Zoom GetZoom() const { return m_zoom; }
    // The page shown as a percentage of its paper size.
    int ZoomPercent() const;
    // The usual percentages, which zooming in and out steps through.
    static QList<int> ZoomSteps();
    // The next larger or smaller of the usual percentages.
    void ZoomIn();
    void ZoomOut();
    // The room the page has in its scroll area, for the fitting zooms.
    void SetRoom(const QSize& room);
    // Shows no page; the hint, when given, stands in the middle of the view
    // to tell why ("双击下载并查看传真").
    void ClearImage(const QString& hint = QString()) override;
    const QString& Hint() const override { return m_strHint; }
    int GetPageCount() const { return m_nPageCount; }
    // 0-based.
    int GetCurPage() const { return m_nCurPage; }
    // Degrees, 0 to 359.
    void Rotate(int delta);
    int GetAngle() const { return m_nAngle; }
    // The display size as rotated: the least room the page needs.
    QSize GetImageSize() const;
    bool IsLoaded() const override { return m_bLoaded; }
    const QString& GetPath() const { return m_strPath; }
    const QImage& Picture() const { return m_picture; }

    // The resolution shown pages are measured in; the screen's by default.
    void SetScreenDpi(const QPoint& dpi) { m_screenDpi = dpi; }
    // A page that states no resolution, and is no fax page, is taken at this
    // many dots per inch, as the image editor takes it.
    static constexpr int kFallbackDpi = 96;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool LoadPage(FaxImageFile& file, int page, int angle = 0);
    // The page shown again at the zoom in force, at the angle it had.
    void Rezoom();
    QSize ZoomedSize(const QSize& paper) const;
    // The page decoded and scaled to display into the picture.
    bool ScalePage(FaxImageFile& file, int page, const QSize& display);
    // The file last shown, opened again when it was written anew since.
    FaxImageFile* ShownFile();
    QPoint ScreenDpi() const;

    bool m_bLoaded = false;
    // The page at its display size.
    QImage m_picture;
    QSize m_pixelSize;
    QSize m_displaySize;
    QSize m_paperSize; // the page at 100 %
    Zoom m_zoom = Zoom::FitWidth;
    int m_nPercent = 100;
    QSize m_room;
    int m_nCurPage = 0;
    int m_nPageCount = 0;
    QString m_strPath;
    int m_nAngle = 0;
    QPoint m_screenDpi;
    QString m_strHint;
    // The file last shown, kept open for its other pages, and when it was
    // last written.
    std::unique_ptr<FaxImageFile> m_pFile;
    QDateTime m_fileWritten;
};
