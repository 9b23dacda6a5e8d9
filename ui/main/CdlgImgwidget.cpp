#include "CdlgImgwidget.h"

#include "FaxImageFile.h"
#include "FaxPageBounds.h"
#include "FaxPageScaler.h"
#include "PageZoom.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLeastScale = 0.05;
constexpr double kMostScale = 8.0;

int ShownLength(int pixels, int screenDpi, int pageDpi)
{
    const int length = int(float(pixels) * float(screenDpi) / float(pageDpi));
    return length > 0 ? length : 1;
}
} // namespace

CdlgImgwidget::CdlgImgwidget(QWidget* parent) : QWidget(parent) {}

CdlgImgwidget::~CdlgImgwidget() = default;

QPoint CdlgImgwidget::ScreenDpi() const
{
    if (m_screenDpi.x() > 0 && m_screenDpi.y() > 0)
        return m_screenDpi;
    return QPoint(logicalDpiX(), logicalDpiY());
}

bool CdlgImgwidget::LoadPage(FaxImageFile& file, int page, int angle)
{
    m_bLoaded = false;
    m_nAngle = angle;
    const FaxPageInfo info = file.PageInfo(page);
    const QSize pixels(info.width, info.height);
    const QPoint pageDpi =
        FaxImageFile::ShownResolution(pixels, info.bilevel, info.xDpi, info.yDpi, kFallbackDpi);
    const QPoint screenDpi = ScreenDpi();
    const QSize paper(ShownLength(pixels.width(), screenDpi.x(), pageDpi.x()),
                      ShownLength(pixels.height(), screenDpi.y(), pageDpi.y()));
    const QSize display = ZoomedSize(paper);
    // A page its directory shows unreadable (larger than any page read here,
    // data beyond the file) is refused before its picture is made.
    if (page < 0 || page >= file.PageCount() || !file.PageHeaderProblemText(page).isEmpty() ||
        !ScalePage(file, page, display))
    {
        update();
        return false;
    }
    m_pixelSize = pixels;
    m_paperSize = paper;
    m_displaySize = display;
    m_nCurPage = page;
    m_nPageCount = file.PageCount();
    m_bLoaded = true;
    update();
    return true;
}

bool CdlgImgwidget::ScalePage(FaxImageFile& file, int page, const QSize& display)
{
    const FaxPageInfo info = file.PageInfo(page);
    const QSize pixels(info.width, info.height);
    // A fax page is averaged into the picture row by row as it is decoded,
    // never held whole.
    if (info.bilevel && FaxPageScaler::AveragesBits(pixels, display))
    {
        FaxPageScaler scaler(pixels, display, &m_picture);
        return file.ReadPageRows(page, scaler);
    }
    if (FaxPageBounds::Holds(pixels.width(), pixels.height(), info.bilevel))
    {
        const FaxImagePage read = file.ReadPage(page);
        return read.IsValid() && FaxPageScaler::Scale(read.image, display, &m_picture);
    }
    // A page larger than one read whole (a scan at 600 dpi) is scaled down
    // strip by strip as it is decoded, as the converter reads it.
    const FaxImagePage read = file.ReadPageScaled(page, display.boundedTo(pixels));
    return read.IsValid() && FaxPageScaler::Scale(read.image, display, &m_picture);
}

QSize CdlgImgwidget::ShowImage(const QString& path)
{
    auto file = std::make_unique<FaxImageFile>();
    const QDateTime written = QFileInfo(path).lastModified();
    const bool opened = file->Open(path);
    // A file whose pages lead back to earlier ones is damaged: it is not
    // shown in part, as no program here takes it in part; the view says why.
    const QString damage = opened ? file->ChainProblemText() : QString();
    if (!opened || !damage.isEmpty())
    {
        m_nAngle = 0;
        ClearImage(damage);
        return m_displaySize;
    }
    if (LoadPage(*file, 0))
    {
        m_strHint.clear();
        m_strPath = path;
        m_pFile = std::move(file);
        m_fileWritten = written;
        return m_displaySize;
    }
    // The view says why, as the editor and the converter say it.
    m_nAngle = 0;
    ClearImage(file->PageProblemText(0, true));
    return m_displaySize;
}

FaxImageFile* CdlgImgwidget::ShownFile()
{
    if (m_pFile == nullptr)
        return nullptr;
    // A fax downloaded or converted again replaces its file: its pages are
    // the new file's. A file that is gone keeps serving the pages it had.
    const QFileInfo info(m_strPath);
    if (info.exists() && info.lastModified() != m_fileWritten)
    {
        auto again = std::make_unique<FaxImageFile>();
        if (again->Open(m_strPath))
        {
            m_pFile = std::move(again);
            m_fileWritten = info.lastModified();
        }
    }
    return m_pFile.get();
}

bool CdlgImgwidget::NextPage()
{
    FaxImageFile* file = ShownFile();
    if (file == nullptr || m_nCurPage + 1 >= file->PageCount())
        return false;
    return LoadPage(*file, m_nCurPage + 1);
}

bool CdlgImgwidget::BackPage()
{
    FaxImageFile* file = ShownFile();
    if (file == nullptr || m_nCurPage <= 0)
        return false;
    return LoadPage(*file, m_nCurPage - 1);
}

bool CdlgImgwidget::GoToPage(int page)
{
    FaxImageFile* file = ShownFile();
    if (file == nullptr || page < 0 || page >= file->PageCount())
        return false;
    return page == m_nCurPage ? true : LoadPage(*file, page);
}

QSize CdlgImgwidget::ZoomedSize(const QSize& paper) const
{
    double scale = m_nPercent / 100.0;
    // The room is taken as the page is turned: a page on its side fits
    // with its height across.
    const QSize upright = m_nAngle == 90 || m_nAngle == 270 ? paper.transposed() : paper;
    if (m_zoom != Zoom::Percent && !m_room.isEmpty())
    {
        const double across = double(m_room.width()) / upright.width();
        const double down = double(m_room.height()) / upright.height();
        scale = m_zoom == Zoom::FitWidth ? across : std::min(across, down);
    }
    else if (m_zoom != Zoom::Percent)
        scale = 1.0;
    scale = PageZoom::WithinShownPixels(std::clamp(scale, kLeastScale, kMostScale), paper);
    return QSize(std::max(1, int(paper.width() * scale)), std::max(1, int(paper.height() * scale)));
}

QList<int> CdlgImgwidget::ZoomSteps()
{
    return PageZoom::Steps();
}

int CdlgImgwidget::ZoomPercent() const
{
    if (m_zoom == Zoom::Percent)
        return m_nPercent;
    if (m_paperSize.isEmpty())
        return 100;
    return int(std::lround(100.0 * m_displaySize.width() / m_paperSize.width()));
}

void CdlgImgwidget::SetZoom(Zoom zoom, int percent)
{
    const int wanted = std::clamp(percent, int(kLeastScale * 100), int(kMostScale * 100));
    if (zoom == m_zoom && (zoom != Zoom::Percent || wanted == m_nPercent))
        return;
    m_zoom = zoom;
    m_nPercent = wanted;
    Rezoom();
}

void CdlgImgwidget::ZoomIn()
{
    const int now = ZoomPercent();
    for (int step : ZoomSteps())
        if (step > now)
        {
            SetZoom(Zoom::Percent, step);
            return;
        }
}

void CdlgImgwidget::ZoomOut()
{
    const int now = ZoomPercent();
    const QList<int> steps = ZoomSteps();
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        if (*it < now)
        {
            SetZoom(Zoom::Percent, *it);
            return;
        }
}

void CdlgImgwidget::SetRoom(const QSize& room)
{
    if (room == m_room)
        return;
    m_room = room;
    if (m_zoom != Zoom::Percent)
        Rezoom();
}

void CdlgImgwidget::Rezoom()
{
    FaxImageFile* file = m_bLoaded ? ShownFile() : nullptr;
    if (file == nullptr || ZoomedSize(m_paperSize) == m_displaySize)
        return;
    LoadPage(*file, m_nCurPage, m_nAngle);
}

void CdlgImgwidget::ClearImage(const QString& hint)
{
    m_picture = QImage();
    m_bLoaded = false;
    m_strHint = hint;
    // The size of the page shown before goes with it: the hint is drawn in
    // the middle of the room the user sees, not of a page scrolled away.
    setMinimumSize(0, 0);
    if (QWidget* room = parentWidget())
        resize(room->size());
    update();
}

void CdlgImgwidget::Rotate(int delta)
{
    m_nAngle = (m_nAngle + delta) % 360;
    if (m_nAngle < 0)
        m_nAngle += 360;
    // A page on its side fits the room anew.
    if (m_zoom != Zoom::Percent)
        Rezoom();
    update();
}

QSize CdlgImgwidget::GetImageSize() const
{
    if (m_nAngle == 90 || m_nAngle == 270)
        return m_displaySize.transposed();
    return m_displaySize;
}

void CdlgImgwidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_bLoaded || m_picture.isNull())
    {
        if (!m_strHint.isEmpty())
        {
            painter.setPen(palette().color(QPalette::BrightText));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_strHint);
        }
        return;
    }
    const int w = m_displaySize.width();
    const int h = m_displaySize.height();
    painter.translate(width() / 2 - w / 2, height() / 2 - h / 2);
    if (m_nAngle != 0)
    {
        painter.translate(w / 2, h / 2);
        painter.rotate(m_nAngle);
        painter.translate(-w / 2, -h / 2);
    }
    painter.drawImage(0, 0, m_picture);
}
