/*
 * Holds the opened file's pages, shows the current one in a scroll area and carries out the view's
 * share of the commands. Opening decodes every frame into a page and then lays out and composes
 * the first. Page changes, zoom and turns rerun LayoutPage (zoom, scroll ranges, centring) and
 * RenderPage (compose and scale into m_render, then sig_pageShown); clicks and stamps rerun
 * RenderPage, and paintEvent only draws m_render. Toolbar enable flags are kept in m_enable by
 * button position, each change emitting sig_commandStateChanged for the frame. Saving burns stamps
 * into the pages and writes them all, refusing a file with unreadable pages or with scaled pages
 * that cannot be written back.
 */
#include "CPictavoView.h"

#include "CDrawStamp.h"
#include "CStampListFile.h"
#include "CStampManage.h"
#include "CStampPassword.h"
#include "CTrueColorToolBar.h"
#include "CxImageLite.h"
#include "EditorPrompts.h"
#include "EditorResources.h"
#include "FileCopy.h"
#include "FileDialogs.h"
#include "GbkCodec.h"
#include "MessageSink.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <malloc.h>

namespace
{
const QString kCaption = QStringLiteral("提示");
const QColor kSurround(128, 128, 128);
// Scroll step of the bar arrows, in viewport pixels.
constexpr int kLineStep = 20;

// Pages are decoded and composed in large passing buffers; hand the freed
// memory back to the system instead of keeping it for the process.
void GiveMemoryBack()
{
    // glibc call; 0 keeps no spare padding at the top of the heap.
    malloc_trim(0);
}

// reasons: why each page does not decode, as FaxImageFile names it.
QString UnreadablePagesText(const QStringList& reasons)
{
    // The reasons are joined one per line ahead of the fixed explanation.
    return QStringLiteral("%1。\n这些页无法读取,显示为灰色的空页。\n"
                          "保存会丢掉这些页,所以此文件不能保存。")
        .arg(reasons.join(QStringLiteral(";\n")));
}

const QString kWrongFileCaption = QStringLiteral("格式错误");
const QString kWrongFileText = QStringLiteral("您选择的不是正确的图像文件.");

int ToolbarPosition(int commandId)
{
    // -1 for a command that has no toolbar button, which EnableToolButton then ignores.
    const int* end = kToolbarCommands + kToolbarButtonCount;
    const int* found = std::find(kToolbarCommands, end, commandId);
    return found == end ? -1 : int(found - kToolbarCommands);
}

} // namespace

CPictavoView::CPictavoView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("CPictavoView"));
    setFrameShape(QFrame::NoFrame);
    // paintEvent covers every pixel (the page plus the grey surround), so Qt need not clear the
    // viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is all the drag needs.
    viewport()->setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

CPictavoView::~CPictavoView() = default;

QPoint CPictavoView::GetScreenDpi() const
{
    // An override is used only when both axes are positive; otherwise both values come from the
    // screen.
    if (m_screenDpiOverride.x() > 0 && m_screenDpiOverride.y() > 0)
        return m_screenDpiOverride;
    return QPoint(logicalDpiX(), logicalDpiY());
}

bool CPictavoView::OnCommand(int id)
{
    // Returns whether the view took the command; false lets the frame run it. An id in the stamp
    // range arms the stamp at index id minus ID_STAMP_FIRST.
    if (id >= ID_STAMP_FIRST && id <= ID_STAMP_LAST_HANDLED)
    {
        OnStampSelect(id);
        return true;
    }
    switch (id)
    {
    case ID_FILE_OPEN:
        OnOpenImage();
        return true;
    case ID_FILE_CLOSE:
        OnCloseImage();
        return true;
    case ID_FILE_SAVE:
        OnSaveImage();
        return true;
    case ID_FILE_SAVE_AS:
        OnSaveImageAs();
        return true;
    case ID_PAGE_PREV:
        OnPrevPage();
        return true;
    case ID_PAGE_NEXT:
        OnNextPage();
        return true;
    case ID_STAMP:
        OnStampButton();
        return true;
    case ID_STAMP_MANAGE:
        OnStampManage();
        return true;
    case ID_TOOL_LINE:
        OnStampManageButton();
        return true;
    case ID_OBJECT_DELETE:
        OnDeleteObject();
        return true;
    case ID_TOOL_REDO:
        MessageSink::Instance().Information(this, QString(), QString());
        return true;
    // These tool ids are taken and do nothing, so the frame does nothing for them either.
    case ID_TOOL_32774:
    case ID_TOOL_POINTER:
    case ID_TOOL_HAND:
    case ID_TOOL_PEN:
    case ID_TOOL_TEXT:
    case ID_TOOL_32784:
    case ID_TOOL_32787:
    case ID_TOOL_UNDO:
    case ID_TOOL_32790:
    case ID_TOOL_32791:
        return true;
    default:
        return false;
    }
}

bool CPictavoView::OnUpdateToolButton(int position) const
{
    // position is the button's index in kToolbarCommands; any position outside it reads as
    // disabled.
    return position >= 0 && position < kToolbarButtonCount && m_enable[position];
}

void CPictavoView::EnableToolButton(int commandId, bool enable)
{
    const int position = ToolbarPosition(commandId);
    // A signal goes out only on a real change, so repeated calls cause no frame refresh.
    if (position < 0 || m_enable[position] == enable)
        return;
    m_enable[position] = enable;
    emit sig_commandStateChanged();
}

void CPictavoView::SetDocumentFile(const QString& path)
{
    // The document path lives in m_args[0], where OpenDocumentFile reads it; an empty list grows
    // to hold it, and the editable argument after it is left as it is.
    if (m_args.isEmpty())
        m_args.append(path);
    else
        m_args[0] = path;
}

void CPictavoView::OnInitialUpdate()
{
    EnableToolButton(ID_FILE_OPEN, true);
    EnableToolButton(ID_STAMP, true);
    EnableToolButton(ID_TOOL_POINTER, true);
    // Argument "0" makes the view editable and "1" view-only; any other value keeps the current
    // setting.
    if (m_args.size() >= 2)
    {
        if (m_args[1] == QLatin1String("0"))
            m_bEditable = true;
        else if (m_args[1] == QLatin1String("1"))
            m_bEditable = false;
    }
    if (!m_args.isEmpty())
        OpenDocumentFile();
    // The stamp list is read after the file is opened, and again on each initial update, which
    // refills the drop-down.
    LoadStampList();
}

bool CPictavoView::OpenDocumentFile()
{
    // Pages go first, so a failed open leaves none from before; on failure the path is cleared,
    // the file buttons grey and the reason is shown.
    RemoveAllPages();
    if (OpenImageFile(m_args.value(0)))
    {
        EnableAfterStartOpen();
        return true;
    }
    DisableFileCommands();
    SetOpenedPath(QString());
    viewport()->update();
    MessageSink::Instance().Information(this, kWrongFileCaption, WrongFileText());
    return false;
}

void CPictavoView::EnableAfterStartOpen()
{
    // The stamp button follows editability; save is only turned on here and only for an editable
    // file, and next only when there is more than one page.
    if (m_bEditable)
        EnableToolButton(ID_FILE_SAVE, true);
    EnableToolButton(ID_STAMP, m_bEditable);
    EnableToolButton(ID_FILE_CLOSE, true);
    EnableToolButton(ID_TOOL_POINTER, true);
    EnableToolButton(ID_FILE_SAVE_AS, true);
    if (GetPageCount() > 1)
        EnableToolButton(ID_PAGE_NEXT, true);
}

void CPictavoView::EnableAfterUserOpen()
{
    // Unlike the start-up path, save is enabled whatever the editability, and previous is reset to
    // off.
    for (int id : {ID_FILE_CLOSE, ID_TOOL_POINTER, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        EnableToolButton(id, true);
    EnableToolButton(ID_PAGE_PREV, false);
    EnableToolButton(ID_PAGE_NEXT, GetPageCount() > 1);
}

void CPictavoView::DisableFileCommands()
{
    for (int id : {ID_FILE_CLOSE, ID_TOOL_POINTER, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_PAGE_NEXT,
                   ID_PAGE_PREV})
        EnableToolButton(id, false);
}

bool CPictavoView::OpenImageFile(const QString& path)
{
    // Cleared so that an old reason never shows after a later failure.
    m_strOpenProblem.clear();
    const QPoint screenDpi = GetScreenDpi();
    int frameCount = 0, type = 0;
    const QVector<CxImageLite> frames = CxImageLite::LoadFrames(path, &frameCount, &type);
    // The first frame that decodes. When none does, the file counts as no image, and the first
    // frame's error, if there is a frame, is kept for WrongFileText.
    const auto readable = std::find_if(frames.begin(), frames.end(),
                                       [](const CxImageLite& frame) { return frame.IsValid(); });
    if (readable == frames.end())
    {
        m_strOpenProblem = frames.isEmpty() ? QString() : frames.first().GetLastError();
        viewport()->update();
        return false;
    }
    m_nImageType = type;
    SetOpenedPath(path);
    NoteOpenedFile();
    // A page that does not decode keeps its place, the size of the first
    // page that does: the page count stays the file's.
    const CImageBase model(readable->GetImage(), readable->GetXDPI(), readable->GetYDPI(),
                           screenDpi, readable->GetStoredSize(), readable->IsStoredBilevel());
    QStringList unreadable;
    for (int i = 0; i < frames.size(); ++i)
    {
        const CxImageLite& frame = frames[i];
        if (frame.IsValid())
        {
            m_pages.push_back(std::make_unique<CImageBase>(
                frame.GetImage(), frame.GetXDPI(), frame.GetYDPI(), screenDpi,
                frame.GetStoredSize(), frame.IsStoredBilevel()));
            continue;
        }
        // i + 1 because Unreadable takes 1-based page numbers.
        m_pages.push_back(CImageBase::Unreadable(i + 1, model, screenDpi));
        unreadable << frame.GetLastError();
    }
    // Always starts on the first page, even when that page is a grey unreadable sheet.
    m_nCurPage = 0;
    LayoutPage();
    RenderPage();
    GiveMemoryBack();
    // Shown after the first page is drawn.
    if (!unreadable.isEmpty())
        MessageSink::Instance().Information(this, kCaption, UnreadablePagesText(unreadable));
    return true;
}

void CPictavoView::NoteOpenedFile()
{
    // The file's size and modification time at open; HeldScaledSaveProblem compares them to tell
    // whether the file has changed since, because scaled pages are rewritten from it.
    const QFileInfo file(m_strPath);
    m_nOpenedSize = file.size();
    m_openedWritten = file.lastModified();
}

bool CPictavoView::HasUnreadablePage() const
{
    return std::any_of(m_pages.begin(), m_pages.end(),
                       [](const std::unique_ptr<CImageBase>& page)
                       { return page->IsUnreadable(); });
}

void CPictavoView::RemoveAllPages()
{
    // A stamp is disarmed and a drag ended too, since both refer to the pages removed; m_nCurPage
    // -1 means no page.
    m_pages.clear();
    m_nCurPage = -1;
    m_bStampArmed = false;
    m_bDragging = false;
    m_render = QImage();
}

CImageBase* CPictavoView::PageAt(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[size_t(index)].get();
}

CDrawObject* CPictavoView::PageObjectAt(const CImageBase* page, int index)
{
    return page ? page->ObjectAt(index) : nullptr;
}

QSize CPictavoView::ScaledPageSize() const
{
    const CImageBase* page = CurrentPage();
    if (!page)
        return QSize();
    // Page pixels times the combined zoom, truncated: 1728 pixels wide at an x zoom of 0.5 gives
    // 864.
    return QSize(int(page->GetPageRect().width() * m_zoom.x),
                 int(page->GetPageRect().height() * m_zoom.y));
}

void CPictavoView::LayoutPage()
{
    const CImageBase* page = CurrentPage();
    if (!page)
    {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    // PageZoom derives a scale from the paper size on screen and the room; it multiplies the
    // page's display scale, which maps page pixels to screen pixels at 100%.
    const double scale = m_pageZoom.Scale(PaperOnScreen(), Room());
    m_zoom = page->GetDisplayScale();
    m_zoom.x *= scale;
    m_zoom.y *= scale;
    const QSize scaled = ScaledPageSize();
    const QSize client = viewport()->size();
    // The scroll range is only the overhang; a page smaller than the viewport gets range 0 and is
    // centred instead.
    horizontalScrollBar()->setRange(0, qMax(0, scaled.width() - client.width()));
    verticalScrollBar()->setRange(0, qMax(0, scaled.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    // Integer division as the page is centred: an odd remainder goes right.
    m_centerOffset = QPoint(qMax(0, (client.width() - scaled.width()) / 2),
                            qMax(0, (client.height() - scaled.height()) / 2));
}

QSizeF CPictavoView::PaperOnScreen() const
{
    const CImageBase* page = CurrentPage();
    if (!page)
        return QSizeF();
    // The page's size on screen at 100%, before the chosen zoom; PageZoom fits and reports
    // percentages from it.
    return QSizeF(page->GetPageRect().width() * page->GetDisplayScale().x,
                  page->GetPageRect().height() * page->GetDisplayScale().y);
}

// The viewport less a vertical scroll bar: a page fitted to the width is
// mostly taller than the room, and fitting never brings a horizontal bar.
QSize CPictavoView::Room() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize client = viewport()->size();
    // A vertical bar already shown has already narrowed the viewport, so nothing more is taken;
    // otherwise its width is reserved. Neither side goes below 1 pixel.
    return QSize(qMax(1, client.width() - (verticalScrollBar()->isVisible() ? 0 : bar)),
                 qMax(1, client.height()));
}

void CPictavoView::SetOpenedPath(const QString& path)
{
    m_strPath = path;
    // Every path change is announced, so the frame retitles the window.
    emit sig_documentChanged(path);
}

QString CPictavoView::PageText() const
{
    if (!CurrentPage())
        return QString();
    // Page index 2 of 5 shows as "3/5".
    return QStringLiteral("%1/%2").arg(m_nCurPage + 1).arg(GetPageCount());
}

bool CPictavoView::GoToTypedPage(const QString& text)
{
    const int page = PageZoom::TypedPage(text, GetPageCount());
    if (page < 0)
    {
        emit sig_pageShown(); // the field shows the page again
        return false;
    }
    GoToPage(page);
    return true;
}

void CPictavoView::ChooseZoom(int index)
{
    // Nothing to redo when the choice changes nothing.
    if (!m_pageZoom.Choose(index))
        return;
    LayoutPage();
    RenderPage();
}

int CPictavoView::ZoomChoice() const
{
    return m_pageZoom.ChoiceIndex(PaperOnScreen(), Room());
}

int CPictavoView::ZoomPercent() const
{
    return m_pageZoom.PercentShown(PaperOnScreen(), Room());
}

void CPictavoView::RotatePage(int quarterTurns)
{
    CImageBase* page = CurrentPage();
    if (!page)
        return;
    // Rotate turns the objects with the page; the layout reruns because width and height may swap.
    page->Rotate(quarterTurns);
    LayoutPage();
    RenderPage();
}

QString CPictavoView::UnavailableNote() const
{
    // View-only is tested first, so a view-only file without stamps shows only that note; with no
    // page there is no note.
    if (CurrentPage() && !m_bEditable)
        return QStringLiteral("收到的传真只能查看, 不能盖章");
    if (CurrentPage() && m_stamps.empty())
        return QStringLiteral("没有印章: 请先在印章/签名管理中添加");
    return QString();
}

void CPictavoView::RenderPage()
{
    const CImageBase* page = CurrentPage();
    if (page)
    {
        const QSize scaled = ScaledPageSize();
        // A size that truncates to zero leaves no render, and paintEvent then shows grey only.
        if (scaled.width() > 0 && scaled.height() > 0)
            m_render =
                page->Compose().scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else
            m_render = QImage();
        GiveMemoryBack();
    }
    viewport()->update();
    // Emitted even without a page, so the page bar greys.
    emit sig_pageShown();
}

void CPictavoView::PaintSurround(QPainter& painter, const QRect& pageOnScreen)
{
    // The viewport minus the page rectangle, filled piece by piece, so the page's own pixels are
    // not painted twice.
    QRegion surround(viewport()->rect());
    surround -= pageOnScreen;
    for (const QRect& part : surround)
        painter.fillRect(part, kSurround);
}

void CPictavoView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!CurrentPage() || m_render.isNull())
    {
        painter.fillRect(viewport()->rect(), kSurround);
        return;
    }
    // m_centerOffset is in content coordinates and is shifted by the scroll position; when the
    // page is wider than the viewport the offset is 0 and scrolling moves the image.
    const QRect pageOnScreen(LogicalToDevice(m_centerOffset), m_render.size());
    painter.drawImage(pageOnScreen.topLeft(), m_render);
    PaintSurround(painter, pageOnScreen);
    if (m_bDragging)
    {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        // The -1 adjustment keeps the dashed frame inside the rectangle's pixels.
        painter.drawRect(m_dragRect.adjusted(0, 0, -1, -1));
    }
}

void CPictavoView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    LayoutPage();
    // A fitting zoom changes with the room.
    if (m_pageZoom.GetMode() != PageZoom::Mode::Percent)
        RenderPage();
    viewport()->update();
}

void CPictavoView::scrollContentsBy(int, int)
{
    // Nothing is scrolled by pixels: paintEvent reads the scroll values itself, so a repaint is
    // all that is needed.
    viewport()->update();
}

QPoint CPictavoView::DeviceToLogical(const QPoint& point) const
{
    // Viewport pixels to content pixels by adding the scroll position; LogicalToDevice subtracts
    // it again.
    return point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPoint CPictavoView::LogicalToDevice(const QPoint& point) const
{
    return point - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect CPictavoView::ObjectRectOnScreen(const QRect& pageRect) const
{
    // Page pixels to viewport pixels: zoom and truncate, add the centring, subtract the scroll.
    // Page x 200 at zoom 0.5 with offset 40 and scroll 0 gives 140.
    const QPoint topLeft(int(pageRect.left() * m_zoom.x), int(pageRect.top() * m_zoom.y));
    const QSize size(int(pageRect.width() * m_zoom.x), int(pageRect.height() * m_zoom.y));
    return QRect(LogicalToDevice(topLeft + m_centerOffset), size);
}

void CPictavoView::mousePressEvent(QMouseEvent* event)
{
    switch (event->button())
    {
    case Qt::LeftButton:
        OnLButtonDown(event->pos());
        break;
    case Qt::RightButton:
        OnRButtonDown(event->pos());
        break;
    case Qt::MiddleButton:
        OnMButtonDown();
        break;
    default:
        break;
    }
}

void CPictavoView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->pos());
}

void CPictavoView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->pos());
}

bool CPictavoView::HitTest(const QPoint& point, QRect* hit)
{
    CImageBase* page = CurrentPage();
    if (!page)
        return false;
    // The point becomes view pixels from the page's corner (scroll added, centring removed);
    // SelectAt selects the object under it and deselects the others.
    return page->SelectAt(m_zoom, DeviceToLogical(point) - m_centerOffset, hit);
}

void CPictavoView::OnLButtonDown(const QPoint& point)
{
    // An armed stamp takes the click and is disarmed, even when placing it fails.
    if (m_bStampArmed)
    {
        PlaceStamp(m_strStampPath, point);
        m_bStampArmed = false;
        return;
    }
    if (!CurrentPage())
        return;
    QRect hit;
    // A hit starts a drag with the object's rectangle on screen; a miss leaves everything
    // deselected, and the render after it shows the new selection.
    if (HitTest(point, &hit))
    {
        m_dragRect = ObjectRectOnScreen(hit);
        m_dragStart = m_dragLast = point;
        m_bDragging = true;
    }
    RenderPage();
}

void CPictavoView::OnMouseMove(const QPoint& point)
{
    if (!m_bDragging)
        return;
    // Only the dashed rectangle moves while dragging; the object itself moves once, on release.
    m_dragRect.translate(point - m_dragLast);
    m_dragLast = point;
    viewport()->update();
}

void CPictavoView::OnLButtonUp(const QPoint& point)
{
    if (!m_bDragging)
        return;
    // The drag's distance in content pixels, the centring offsets cancelling. It is divided by the
    // zoom into page pixels and truncated: 45 view pixels at zoom 0.5 move the object 90 page
    // pixels.
    const QPoint moved =
        (DeviceToLogical(point) - m_centerOffset) - (DeviceToLogical(m_dragStart) - m_centerOffset);
    if (CImageBase* page = CurrentPage())
        page->MoveSelected(int(moved.x() / m_zoom.x), int(moved.y() / m_zoom.y));
    m_dragStart = m_dragLast = QPoint();
    m_dragRect = QRect();
    m_bDragging = false;
    RenderPage();
}

void CPictavoView::OnRButtonDown(const QPoint& point)
{
    // A right click over an object selects it before the menu shows; a miss shows no menu.
    if (!CurrentPage() || !HitTest(point, nullptr))
        return;
    RenderPage();
    QMenu menu(this);
    EditorResources::LoadPopupMenu(EditorResources::IDR_OBJECT_MENU, &menu);
    if (QAction* chosen =
            EditorPrompts::Instance().TrackPopup(&menu, viewport()->mapToGlobal(point)))
        OnCommand(chosen->data().toInt());
}

void CPictavoView::OnMButtonDown()
{
    if (GetPageCount() <= 1)
        return;
    // Cycles through the pages, wrapping from the last to the first.
    GoToPage((m_nCurPage + 1) % GetPageCount());
}

void CPictavoView::GoToPage(int index)
{
    m_nCurPage = index;
    // Both buttons follow the index: index 0 of 3 turns previous off and next on.
    EnableToolButton(ID_PAGE_PREV, index > 0);
    EnableToolButton(ID_PAGE_NEXT, index < GetPageCount() - 1);
    LayoutPage();
    RenderPage();
}

void CPictavoView::OnNextPage()
{
    // Does nothing on the last page or with no page.
    if (m_nCurPage < 0 || m_nCurPage >= GetPageCount() - 1)
        return;
    EnableToolButton(ID_PAGE_PREV, true);
    if (m_nCurPage + 1 == GetPageCount() - 1)
        EnableToolButton(ID_PAGE_NEXT, false);
    GoToPage(m_nCurPage + 1);
}

void CPictavoView::OnPrevPage()
{
    if (m_nCurPage <= 0)
        return;
    EnableToolButton(ID_PAGE_NEXT, true);
    if (m_nCurPage - 1 == 0)
        EnableToolButton(ID_PAGE_PREV, false);
    GoToPage(m_nCurPage - 1);
}

void CPictavoView::OnStampButton()
{
    // The button arms the first stamp in the list; with no stamps it does nothing.
    if (!m_stamps.empty())
        ArmStamp(0);
}

void CPictavoView::OnStampSelect(int id)
{
    ArmStamp(id - ID_STAMP_FIRST);
}

void CPictavoView::ArmStamp(int index)
{
    if (index < 0 || index >= int(m_stamps.size()))
        return;
    const stuSTAMP& stamp = m_stamps[size_t(index)];
    // A stamp with a password asks for it first; a cancel or a mismatch leaves nothing armed. The
    // typed text goes through GbkCodec before matching, as the stamp list's strings are read
    // through it.
    if (!stamp.pass.empty())
    {
        QString typed;
        if (!EditorPrompts::Instance().StampPassword(this, &typed))
            return;
        if (!CStampPassword::Matches(stamp.pass, GbkCodec::FromUnicode(typed)))
        {
            MessageSink::Instance().Information(this, kCaption, QStringLiteral("密码不正确!"));
            return;
        }
    }
    m_strStampPath = GbkCodec::PathFromGbk(stamp.path);
    m_bStampArmed = true;
}

void CPictavoView::PlaceStamp(const QString& path, const QPoint& point)
{
    CImageBase* page = CurrentPage();
    if (path.isEmpty() || !page)
        return;
    const QPoint logical = DeviceToLogical(point);
    // The click in page pixels: scroll added, centring removed, divided by the zoom. Click x 140,
    // scroll 0, offset 40 and zoom 0.5 give 200.
    const QPoint onPage(int((logical.x() - m_centerOffset.x()) / m_zoom.x),
                        int((logical.y() - m_centerOffset.y()) / m_zoom.y));
    // The stamp has its size on paper whatever the zoom.
    auto stamp = std::make_unique<CDrawStamp>();
    // A stamp whose image does not load is dropped, and nothing is rendered.
    if (!stamp->LoadStampImage(path, page->GetDisplayScale()))
        return;
    stamp->MoveBy(onPage.x(), onPage.y());
    page->AddObject(std::move(stamp));
    RenderPage();
}

void CPictavoView::OnDeleteObject()
{
    if (CImageBase* page = CurrentPage())
        page->DeleteSelected();
    RenderPage();
}

void CPictavoView::FlattenPage(int index)
{
    // An index outside the pages does nothing.
    if (CImageBase* page = PageAt(index))
        page->Flatten();
}

QString CPictavoView::HeldScaledSaveProblem() const
{
    // The first scaled page that cannot be written back gives the reason; an empty result lets the
    // save go on. A page fails when it is not bilevel, when it is turned, or when the file is gone
    // or its size or time differs from the open.
    for (int i = 0; i < GetPageCount(); ++i)
    {
        const CImageBase* page = PageAt(i);
        if (!page->IsHeldScaled())
            continue;
        // The stored size turns with the page, so an odd number of quarter turns swaps it back to
        // the size in the file.
        const QSize stored = page->GetQuarterTurns() % 2 == 0 ? page->GetStoredSize()
                                                              : page->GetStoredSize().transposed();
        const QString scaled = QStringLiteral("第 %1 页有 %2 x %3 点,大于能整页读入的页面,"
                                              "显示的是缩小的图像;")
                                   .arg(i + 1)
                                   .arg(stored.width())
                                   .arg(stored.height());
        if (!page->IsStoredBilevel())
            return scaled + QStringLiteral("它不是黑白页,无法按原来的分辨率存回文件,"
                                           "所以文件没有保存。");
        if (page->GetQuarterTurns() != 0)
            return scaled + QStringLiteral("它被旋转过,无法按原来的分辨率存回文件,"
                                           "所以文件没有保存。");
        const QFileInfo now(m_strPath);
        if (!now.exists() || now.size() != m_nOpenedSize || now.lastModified() != m_openedWritten)
            return scaled + QStringLiteral("它要从原文件按原来的分辨率重写,而原文件在打开之后"
                                           "被改动过,所以文件没有保存。请重新打开文件。");
    }
    return QString();
}

bool CPictavoView::SaveImageFile(const QString& path)
{
    // A page that did not decode has nothing of the file's to write back, and
    // a page held scaled down is written back at its own size or not at all.
    if (m_pages.empty() || HasUnreadablePage() || !HeldScaledSaveProblem().isEmpty())
        return false;
    QVector<CxImageLite> images;
    for (int i = 0; i < GetPageCount(); ++i)
    {
        CImageBase* page = PageAt(i);
        // Selection frames are a view aid and must not reach the file.
        page->DeselectAll();
        // Full-size pages are flattened now; scaled pages keep their objects, which BurnInBand
        // burns into each band of stored rows as the writer reads it.
        if (!page->IsHeldScaled())
            FlattenPage(i);
        CxImageLite image(page->GetBitmap(), m_nImageType);
        if (page->IsHeldScaled())
        {
            // Rewritten from the file at its own size, its objects burnt in
            // band by band.
            image.SetStoredPage(page->GetStoredSize(), page->IsStoredBilevel());
            // The callback holds the page pointer, valid while the pages stay; it is used by the
            // writes just below.
            image.SetStoredSource({m_strPath, i, [page](const QImage& band, int top) {
                                       return page->BurnInBand(band, top);
                                   }});
        }
        // The TIFF writer takes the option as the compression: CCITT Group 3.
        image.SetCodecOption(3);
        image.SetXDPI(page->GetXDpi());
        image.SetYDPI(page->GetYDpi());
        images.append(image);
    }
    // A single page is saved alone; more than one go into one multi-page file.
    const bool saved = images.size() == 1
                           ? images[0].Save(path, m_nImageType)
                           : CxImageLite::EncodeMultiPage(path, images, m_nImageType);
    if (saved)
    {
        // The stamps are in the file now; the pictures held show them burnt
        // in, and the file they are read again from is the one written.
        for (int i = 0; i < GetPageCount(); ++i)
            FlattenPage(i);
        // A save over the opened file notes its new size and time, so the next save's change check
        // passes.
        if (QFileInfo(path) == QFileInfo(m_strPath))
            NoteOpenedFile();
    }
    else
        MessageSink::Instance().Information(this, QString(), QStringLiteral("保存图片失败"));
    // Rendered whether or not the save worked, since deselecting and flattening changed the pages.
    RenderPage();
    return saved;
}

bool CPictavoView::ExplainUnsavable()
{
    // True when a message was shown and saving has to stop; unreadable pages are checked first.
    if (HasUnreadablePage())
    {
        MessageSink::Instance().Information(
            this, kCaption, QStringLiteral("此文件有无法读取的页,保存会丢掉这些页,文件没有保存。"));
        return true;
    }
    const QString scaledProblem = HeldScaledSaveProblem();
    if (scaledProblem.isEmpty())
        return false;
    MessageSink::Instance().Information(this, kCaption, scaledProblem);
    return true;
}

bool CPictavoView::HasUnsavedEdits() const
{
    // Objects or turns on any page count as edits.
    return std::any_of(m_pages.begin(), m_pages.end(),
                       [](const std::unique_ptr<CImageBase>& page)
                       { return page->ObjectCount() > 0 || page->GetQuarterTurns() != 0; });
}

void CPictavoView::OnSaveImage()
{
    // Nothing happens while no file is open.
    if (m_strPath.isEmpty())
        return;
    if (ExplainUnsavable())
        return;
    if (!SaveImageFile(m_strPath))
        MessageSink::Instance().Information(this, kCaption, QStringLiteral("保存文件失败"));
}

void CPictavoView::OnSaveImageAs()
{
    if (!CurrentPage())
        return;
    QString name = FileDialogs::Instance().GetSaveFileName(
        this, QString(), QString(), QStringLiteral("图像文件(*.tif);;所有文件(*.*)"));
    if (name.isEmpty())
        return;
    // Only TIFF is written: any other suffix gets .tif added, so out.png becomes out.png.tif.
    if (QFileInfo(name).suffix().toUpper() != QLatin1String("TIF"))
        name += QStringLiteral(".tif");
    // The file already open is saved in place.
    if (QFileInfo(name).absoluteFilePath() == QFileInfo(m_strPath).absoluteFilePath())
    {
        OnSaveImage();
        return;
    }
    // The new file holds what is shown. Unedited, that is the file on disk,
    // copied as it is (a page of any kind); edited, the pages are written as
    // 保存 writes them, or not at all, and the user is told why.
    if (!HasUnsavedEdits())
    {
        if (FileCopy::Replace(m_strPath, name) != FileCopy::Result::Ok)
        {
            MessageSink::Instance().Information(this, kCaption, QStringLiteral("保存文件失败"));
            return;
        }
    }
    else if (ExplainUnsavable())
        return;
    else if (!SaveImageFile(name))
    {
        MessageSink::Instance().Information(this, kCaption, QStringLiteral("保存文件失败"));
        return;
    }
    // The file written is the one edited from now on: pages held scaled are
    // written back from it, where their stamps are burnt in now.
    SetOpenedPath(name);
    NoteOpenedFile();
}

void CPictavoView::OnOpenImage()
{
    const QString path = FileDialogs::Instance().GetOpenFileName(
        this, QString(), QString(),
        QStringLiteral("图像文件(*.tif *.fig *.jpg *.jpe *.jpeg *.bmp);;所有文件(*.*)"));
    if (path.isEmpty())
        return;
    // Pages go before opening, so a wrong file leaves the view empty.
    RemoveAllPages();
    if (OpenImageFile(path))
    {
        EnableAfterUserOpen();
        return;
    }
    DisableFileCommands();
    SetOpenedPath(QString());
    MessageSink::Instance().Information(this, kWrongFileCaption, WrongFileText());
}

QString CPictavoView::WrongFileText() const
{
    // A TIFF whose pages all fail says why, as the converter does.
    return m_strOpenProblem.isEmpty()
               ? kWrongFileText
               : kWrongFileText + QLatin1Char('\n') + m_strOpenProblem + QStringLiteral("。");
}

void CPictavoView::OnCloseImage()
{
    RemoveAllPages();
    // The path is kept: a save after the close still fails where it did.
    emit sig_documentChanged(QString());
    emit sig_pageShown();
    DisableFileCommands();
    // With no page LayoutPage sets both scroll ranges to 0.
    LayoutPage();
    viewport()->update();
}

void CPictavoView::LoadStampList()
{
    // Without a toolbar only the list is read.
    m_stamps = CStampListFile::Read(CStampListFile::FilePath());
    if (!m_pToolBar)
        return;
    m_pToolBar->ClearDropItems();
    // One drop-down item per stamp, id ID_STAMP_FIRST plus its index, which OnStampSelect turns
    // back into the index.
    for (size_t i = 0; i < m_stamps.size(); ++i)
        m_pToolBar->AppendDropItem(ID_STAMP, ID_STAMP_FIRST + int(i),
                                   GbkCodec::ToUnicode(m_stamps[i].name));
}

void CPictavoView::OnStampManage()
{
    CStampManage manager(this);
    manager.exec();
    // The list is read again, so the drop-down shows stamps added or removed in the dialog.
    LoadStampList();
}

void CPictavoView::OnStampManageButton()
{
    CStampManage manager(this);
    manager.exec();
}
