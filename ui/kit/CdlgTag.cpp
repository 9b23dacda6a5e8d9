/*
 * Shows short tip plates next to a widget, one at a time through the file's global pointer.
 * CreateTagWindow deletes the previous tip first, and the destructor clears the pointer when it
 * belongs to the tip being deleted. Showing starts a close timer and a brief shake; when the timer
 * fires, the tip fades in steps and hides. It also hides when the user turns to another window
 * and, for Stay::UntilActed, on any click or key in its owner window. The owner is watched by an
 * event filter, and so is the application while the tip shows.
 */
#include "CdlgTag.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace
{
CdlgTag* g_pCurrentTag = nullptr;

const QColor kPlateColour(QStringLiteral("#FA7A20"));
const QColor kTextColour(QStringLiteral("#fffef9"));
} // namespace

CdlgTag** CreateTagWindow(QWidget* parent)
{
    DeleteTagWindow();
    g_pCurrentTag = new CdlgTag(parent);
    // Returns the global's address, so holders see it become null once the tip is deleted.
    return &g_pCurrentTag;
}

void DeleteTagWindow()
{
    // The destructor clears the pointer.
    delete g_pCurrentTag;
}

CdlgTag* CurrentTagWindow()
{
    return g_pCurrentTag;
}

void CdlgTag::ShowInfoTag(QWidget* anchor, const QString& text, int mode, Stay stay)
{
    if (anchor == nullptr)
        return;
    // The anchor's rectangle in global coordinates, used for a top-level tip.
    QRect rect = anchor->geometry();
    rect.moveTopLeft(anchor->mapToGlobal(QPoint(0, 0)));
    CdlgTag* tag = nullptr;
    // Mode 1 makes the tip a child of the anchor, so the anchor's local rect is used and the tip
    // is centred inside it. Any other mode makes a top-level tip placed in global coordinates.
    if (mode == 1)
    {
        tag = *CreateTagWindow(anchor);
        rect = anchor->rect();
    }
    else
        tag = *CreateTagWindow(nullptr);
    tag->SetHideOnDeactivate(true);
    tag->SetOwner(anchor->window(), stay);
    tag->SetBackground(QStringLiteral(":/other/Resources/infoTag.png"), false);
    tag->SetText(text);
    // MoveTo comes after SetText because it centres by the size the text gave the tip.
    tag->MoveTo(rect, mode);
    tag->show();
}

CdlgTag::CdlgTag(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(parent != nullptr ? Qt::FramelessWindowHint
                                     : Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowOpacity(1.0);
    connect(&m_shakeTimer, &QTimer::timeout, this, &CdlgTag::ControlTimer);
    // Connected once: a restarted close timer must not fade twice as fast.
    connect(&m_closeTimer, &QTimer::timeout, this, &CdlgTag::slot_close);
}

CdlgTag::~CdlgTag()
{
    m_shakeTimer.stop();
    m_closeTimer.stop();
    if (g_pCurrentTag == this)
        g_pCurrentTag = nullptr;
}

QFont CdlgTag::TextFont()
{
    QFont font(QStringLiteral("宋体"), 10, QFont::Normal);
    return font;
}

void CdlgTag::SetBackground(const QString& path, bool fitToPicture)
{
    // The old picture is dropped first, so a path that fails to load leaves no background and
    // keeps the previous fit mode.
    m_background = QPixmap();
    QPixmap picture;
    if (!QFile::exists(path) || !picture.load(path))
        return;
    m_background = picture;
    m_bFitToPicture = fitToPicture;
    if (m_bFitToPicture)
        resize(m_background.size());
    else
        FitToText();
}

void CdlgTag::SetText(const QString& text)
{
    m_strText = text;
    FitToText();
    update();
}

void CdlgTag::FitToText()
{
    // A tip fitted to its picture keeps the picture's size; empty text leaves the size as it is.
    if (m_bFitToPicture || m_strText.isEmpty())
        return;
    const QFontMetrics metrics(TextFont());
    // Measured centred in a 4000 by 400 box; text measuring 100x14 gives a tip of 100+2*kMarginX
    // by 14+2*kMarginY.
    const QSize text =
        metrics.boundingRect(QRect(0, 0, 4000, 400), Qt::AlignCenter, m_strText).size();
    resize(text + QSize(2 * kMarginX, 2 * kMarginY));
}

void CdlgTag::MoveTo(const QRect& rect, int mode)
{
    // Centres horizontally on rect. Mode 0 sits just above it and mode 1 is centred inside it;
    // other modes keep the position but still record it as the shake anchor.
    const int x = rect.x() + (rect.width() - width()) / 2;
    if (mode == 0)
        move(x, rect.y() - height());
    else if (mode == 1)
        move(x, rect.y() + (rect.height() - height()) / 2);
    m_anchor = pos();
}

void CdlgTag::StartCloseTimer(int ms)
{
    m_closeTimer.start(ms);
}

void CdlgTag::SetOwner(QWidget* window, Stay stay)
{
    if (m_pOwner)
        m_pOwner->removeEventFilter(this);
    m_pOwner = window;
    m_bUntilActed = stay == Stay::UntilActed;
    // UntilActed tips stay longer before the fade starts.
    m_nShowMs = m_bUntilActed ? kLongShowMs : kShowMs;
    // A tip of its own window hears of its owner's activation only here.
    if (m_pOwner)
        m_pOwner->installEventFilter(this);
}

void CdlgTag::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StartCloseTimer(m_nShowMs);
    // Clicks and keys reach the owner's widgets, each its own: the
    // application's filter sees them all while the tip shows.
    if (m_bUntilActed)
        qApp->installEventFilter(this);
    m_anchor = pos();
    // ControlTimer moves on the first tick and stops the timer on the next, so the tip hops
    // between the anchor and kShakeHeight above it.
    m_shakeTimer.start(kShakeMs);
}

void CdlgTag::ControlTimer()
{
    if (m_nShakeTicks > 0)
        m_shakeTimer.stop();
    move(m_bShakeUp ? m_anchor - QPoint(0, kShakeHeight) : m_anchor);
    ++m_nShakeTicks;
    m_bShakeUp = !m_bShakeUp;
}

void CdlgTag::slot_close()
{
    // Each step lowers opacity by 0.1 and rearms the timer at kFadeStepMs, until the opacity drops
    // below zero and the tip hides.
    m_closeTimer.stop();
    m_dOpacity -= 0.1;
    if (m_dOpacity < 0)
    {
        hide();
        return;
    }
    m_closeTimer.start(kFadeStepMs);
    setWindowOpacity(m_dOpacity);
}

void CdlgTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(TextFont());
    painter.setPen(kTextColour);
    // The plate colour fills the tip only when it is sized to its text; the picture is drawn over
    // the plate, then the text on top.
    if (!m_bFitToPicture && !m_strText.isEmpty())
        painter.fillRect(rect(), kPlateColour);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    if (!m_strText.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter, m_strText);
}

void CdlgTag::hideEvent(QHideEvent* event)
{
    // Removing the application filter on hide ends the UntilActed watch; removing a filter that
    // was never installed has no effect.
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// The active window is neither the tip nor the window it speaks for: the
// user went elsewhere. Its own window becoming active again (after a file
// dialog or a box) keeps it.
bool CdlgTag::OwnerLeft() const
{
    const QWidget* active = QApplication::activeWindow();
    // With a null owner, any window other than the tip counts as leaving.
    return active != this && (m_pOwner.isNull() || active != m_pOwner.data());
}

bool CdlgTag::IsActInOwner(QObject* watched, QEvent* event) const
{
    // Only mouse presses and key presses count as acting; moves and releases do not.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && m_pOwner && widget->window() == m_pOwner.data();
}

bool CdlgTag::event(QEvent* event)
{
    // Handles activation changes on the tip itself: it hides when the active window is neither the
    // tip nor its owner.
    if (m_bHideOnDeactivate && event->type() == QEvent::ActivationChange && OwnerLeft())
        hide();
    return QDialog::event(event);
}

bool CdlgTag::eventFilter(QObject* watched, QEvent* event)
{
    // Two cases hide the tip: the owner lost activation to another window, or, in UntilActed mode,
    // a press or key reached a widget in the owner window.
    if (isVisible() && ((watched == m_pOwner.data() && m_bHideOnDeactivate &&
                         event->type() == QEvent::ActivationChange && OwnerLeft()) ||
                        (m_bUntilActed && IsActInOwner(watched, event))))
        hide();
    return QDialog::eventFilter(watched, event);
}

void CdlgTag::mousePressEvent(QMouseEvent* event)
{
    // A right click hides the tip at once, without the fade.
    if (event->button() == Qt::RightButton)
    {
        hide();
        return;
    }
    if (event->button() == Qt::LeftButton)
    {
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void CdlgTag::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_dragOffset.isNull())
        event->accept();
}

void CdlgTag::mouseReleaseEvent(QMouseEvent*)
{
    m_dragOffset = QPoint();
}
