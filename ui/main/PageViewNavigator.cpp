#include "PageViewNavigator.h"

#include "CdlgImgwidget.h"
#include "PageZoom.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

namespace
{
// What a line edit keeps beside its text: its inner margins (2 each side)
// and the cursor.
constexpr int kPageFieldPadding = 6;
// The zoom box: two fitting entries, then the view's percentages.
constexpr int kFitWidthChoice = 0;
constexpr int kWholePageChoice = 1;
constexpr int kFirstPercentChoice = 2;
} // namespace

PageViewNavigator::PageViewNavigator(CdlgImgwidget* view, QScrollArea* area, QLineEdit* pageField,
                                     QComboBox* zoomBox, QObject* parent)
    : QObject(parent), m_pView(view), m_pArea(area), m_pViewport(area->viewport()),
      m_pPageField(pageField), m_pZoomBox(zoomBox)
{
    m_pZoomBox->addItems(ZoomChoices());
    m_pZoomBox->setCurrentIndex(kFitWidthChoice);
    connect(m_pZoomBox, QOverload<int>::of(&QComboBox::activated), this,
            &PageViewNavigator::ChooseZoom);
    connect(m_pPageField, &QLineEdit::returnPressed, this, &PageViewNavigator::GoToTypedPage);
    m_pArea->setFocusPolicy(Qt::StrongFocus);
    m_pArea->installEventFilter(this);
    m_pArea->viewport()->installEventFilter(this);
    FitRoom();
}

QStringList PageViewNavigator::ZoomChoices()
{
    return PageZoom::Choices();
}

void PageViewNavigator::ShowPageText()
{
    const int count = m_pView->GetPageCount();
    // Sized for the widest text this fax gives ("100/100"), in the font in
    // use, with the field's frame and inner margins.
    QStyleOptionFrame frame;
    frame.initFrom(m_pPageField);
    frame.lineWidth =
        m_pPageField->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_pPageField);
    const QString widest = QStringLiteral("%1/%1").arg(count);
    const QSize room(m_pPageField->fontMetrics().horizontalAdvance(widest) + kPageFieldPadding,
                     m_pPageField->sizeHint().height());
    m_pPageField->setFixedWidth(
        m_pPageField->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &frame, room, m_pPageField)
            .width());
    m_pPageField->setText(QStringLiteral("%1/%2").arg(m_pView->GetCurPage() + 1).arg(count));
    m_pArea->widget()->setMinimumSize(m_pView->GetImageSize());
    ShowZoom();
}

bool PageViewNavigator::TurnPage(int page)
{
    if (!m_pView->IsLoaded() || !m_pView->GoToPage(page))
        return false;
    ShowPageText();
    return true;
}

void PageViewNavigator::FirstPage()
{
    TurnPage(0);
}

void PageViewNavigator::LastPage()
{
    TurnPage(m_pView->GetPageCount() - 1);
}

void PageViewNavigator::NextPage()
{
    TurnPage(m_pView->GetCurPage() + 1);
}

void PageViewNavigator::BackPage()
{
    TurnPage(m_pView->GetCurPage() - 1);
}

// "57", or "57/100" as the field showed it with the first number changed;
// a number beyond the fax goes to its last page.
void PageViewNavigator::GoToTypedPage()
{
    const int typed = PageZoom::TypedPage(m_pPageField->text(), m_pView->GetPageCount());
    if (typed >= 0)
        TurnPage(typed);
    ShowPageText(); // a typed text that is no page gives way to the page shown
}

void PageViewNavigator::ZoomIn()
{
    m_pView->ZoomIn();
    ShowPageText();
}

void PageViewNavigator::ZoomOut()
{
    m_pView->ZoomOut();
    ShowPageText();
}

void PageViewNavigator::ChooseZoom(int index)
{
    if (index == kFitWidthChoice)
        m_pView->SetZoom(CdlgImgwidget::Zoom::FitWidth);
    else if (index == kWholePageChoice)
        m_pView->SetZoom(CdlgImgwidget::Zoom::WholePage);
    else if (index >= kFirstPercentChoice)
        m_pView->SetZoom(CdlgImgwidget::Zoom::Percent,
                         CdlgImgwidget::ZoomSteps().value(index - kFirstPercentChoice, 100));
    ShowPageText();
}

// The zoom box names the fitting zoom in force, or the percentage shown.
void PageViewNavigator::ShowZoom()
{
    const CdlgImgwidget::Zoom zoom = m_pView->GetZoom();
    if (zoom == CdlgImgwidget::Zoom::FitWidth)
        m_pZoomBox->setCurrentIndex(kFitWidthChoice);
    else if (zoom == CdlgImgwidget::Zoom::WholePage)
        m_pZoomBox->setCurrentIndex(kWholePageChoice);
    else
        m_pZoomBox->setCurrentIndex(
            m_pZoomBox->findText(QStringLiteral("%1%").arg(m_pView->ZoomPercent())));
}

// The room a page has: the scroll area inside its frame, less a vertical
// scroll bar (a page fitted to the width is mostly taller than the room),
// so that fitting to the width never brings a horizontal one.
void PageViewNavigator::FitRoom()
{
    const int frame = m_pArea->frameWidth();
    const int bar = m_pArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pArea);
    const QSize room(m_pArea->width() - 2 * frame - bar, m_pArea->height() - 2 * frame);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    m_pView->SetRoom(room);
    if (m_pView->IsLoaded())
        ShowPageText();
}

bool PageViewNavigator::OnWheel(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier)
    {
        delta > 0 ? ZoomIn() : ZoomOut();
        return true;
    }
    QScrollBar* bar = m_pArea->verticalScrollBar();
    // At the end of a page the wheel carries on to the next one, at its
    // top; at the start, back to the previous one, at its bottom.
    const bool atBottom = bar->value() >= bar->maximum();
    const bool atTop = bar->value() <= bar->minimum();
    if (delta < 0 && atBottom && TurnPage(m_pView->GetCurPage() + 1))
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bar->setValue(bar->minimum());
        return true;
    }
    if (delta > 0 && atTop && TurnPage(m_pView->GetCurPage() - 1))
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bar->setValue(bar->maximum());
        return true;
    }
    return false;
}

bool PageViewNavigator::OnKey(int key)
{
    switch (key)
    {
    case Qt::Key_Home:
        FirstPage();
        return true;
    case Qt::Key_End:
        LastPage();
        return true;
    case Qt::Key_PageUp:
        BackPage();
        return true;
    case Qt::Key_PageDown:
        NextPage();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomIn();
        return true;
    case Qt::Key_Minus:
        ZoomOut();
        return true;
    default:
        return false;
    }
}

bool PageViewNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pArea && event->type() == QEvent::Resize)
        FitRoom();
    else if (watched == m_pArea && event->type() == QEvent::KeyPress)
        return OnKey(static_cast<QKeyEvent*>(event)->key()) || QObject::eventFilter(watched, event);
    else if (watched == m_pViewport && event->type() == QEvent::Wheel)
        return OnWheel(static_cast<QWheelEvent*>(event)) || QObject::eventFilter(watched, event);
    return QObject::eventFilter(watched, event);
}
