/*
 * Builds the cover controls and keeps a preview image in step with them. The choice combo's first
 * item carries empty data, meaning no cover, and each template item carries its name, which
 * CoverName returns. Note edits and SetFaxDetails restart a single-shot timer, so the preview is
 * drawn once changes pause. A new choice, SetCover and Lock redraw at once.
 */
#include "CoverPanel.h"

#include "CoverSheet.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// Pause after the last change before the preview is drawn; each change restarts it.
constexpr int kRedrawPauseMs = 200;
constexpr int kPreviewHeight = 232;
} // namespace

CoverPanel::CoverPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoverPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* choiceRow = new QHBoxLayout();
    choiceRow->addWidget(new QLabel(QStringLiteral("封面:"), this));
    combo_Cover = new QComboBox(this);
    combo_Cover->setObjectName(QStringLiteral("combo_Cover"));
    // Index 0 is the no-cover entry; SetCover and Lock rely on it being first.
    combo_Cover->addItem(QStringLiteral("无"), QString());
    for (const CoverSheet::Choice& choice : CoverSheet::Templates())
        combo_Cover->addItem(choice.title, choice.name);
    choiceRow->addWidget(combo_Cover, 1);
    column->addLayout(choiceRow);
    lbl_Warning = new QLabel(this);
    lbl_Warning->setObjectName(QStringLiteral("lbl_CoverWarning"));
    lbl_Warning->setWordWrap(true);
    lbl_Warning->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbl_Warning->hide();
    column->addWidget(lbl_Warning);
    edt_CoverNote = new QPlainTextEdit(this);
    edt_CoverNote->setObjectName(QStringLiteral("edt_CoverNote"));
    edt_CoverNote->setPlaceholderText(QStringLiteral("封面备注"));
    edt_CoverNote->setFixedHeight(60);
    column->addWidget(edt_CoverNote);
    lbl_Preview = new QLabel(this);
    lbl_Preview->setObjectName(QStringLiteral("lbl_CoverPreview"));
    lbl_Preview->setAlignment(Qt::AlignCenter);
    lbl_Preview->setFixedHeight(kPreviewHeight);
    lbl_Preview->setFrameShape(QFrame::StyledPanel);
    column->addWidget(lbl_Preview);
    column->addStretch(1);

    m_pRedraw = new QTimer(this);
    m_pRedraw->setSingleShot(true);
    m_pRedraw->setInterval(kRedrawPauseMs);
    connect(m_pRedraw, &QTimer::timeout, this, &CoverPanel::Redraw);
    connect(combo_Cover, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CoverPanel::RedrawNow);
    connect(edt_CoverNote, &QPlainTextEdit::textChanged, this, &CoverPanel::ScheduleRedraw);
    // Draws once now, so the preview shows the no-cover text before any change.
    Redraw();
}

QString CoverPanel::CoverName() const
{
    return combo_Cover->currentData().toString();
}

QString CoverPanel::Note() const
{
    // Without a cover the note is dropped, even when text is left in the box.
    return CoverName().isEmpty() ? QString() : edt_CoverNote->toPlainText();
}

void CoverPanel::SetCover(const QString& name, const QString& note)
{
    // findData gives -1 for a name that no item carries, which falls back to index 0.
    const int index = name.isEmpty() ? 0 : combo_Cover->findData(name);
    combo_Cover->setCurrentIndex(index < 0 ? 0 : index);
    edt_CoverNote->setPlainText(note);
    // setPlainText starts the timer through textChanged; RedrawNow stops it and draws at once,
    // which also covers an index that did not change.
    RedrawNow();
}

void CoverPanel::Lock(const QString& reason)
{
    // The index is set to none before disabling, so a locked panel reports no cover and no note.
    combo_Cover->setCurrentIndex(0);
    combo_Cover->setEnabled(false);
    combo_Cover->setToolTip(reason);
    RedrawNow();
}

void CoverPanel::SetFaxDetails(const QString& recipient, const QString& subject, int pages,
                               qint64 when)
{
    // Equal details return early, so repeated calls from the window do not keep restarting the
    // timer and postponing the redraw.
    if (recipient == m_strRecipient && subject == m_strSubject && pages == m_nPages &&
        when == m_nWhen)
        return;
    m_strRecipient = recipient;
    m_strSubject = subject;
    m_nPages = pages;
    m_nWhen = when;
    ScheduleRedraw();
}

QString CoverPanel::Warning() const
{
    return lbl_Warning->isVisible() ? lbl_Warning->text() : QString();
}

void CoverPanel::ScheduleRedraw()
{
    // start() on a running single-shot timer restarts it, so only the last change in a burst leads
    // to a draw.
    m_pRedraw->start();
}

void CoverPanel::RedrawNow()
{
    m_pRedraw->stop();
    Redraw();
}

void CoverPanel::Redraw()
{
    const QString name = CoverName();
    edt_CoverNote->setEnabled(!name.isEmpty());
    if (name.isEmpty())
    {
        lbl_Warning->hide();
        m_preview = QImage();
        lbl_Preview->setPixmap(QPixmap());
        lbl_Preview->setText(QStringLiteral("不加封面"));
        return;
    }
    QString warning;
    // TemplateNamed fills warning with what is wrong with the template; an empty warning hides the
    // label.
    const CoverTemplate cover = CoverSheet::TemplateNamed(name, &warning);
    lbl_Warning->setText(warning);
    lbl_Warning->setVisible(!warning.isEmpty());
    CoverSheet::Content content;
    content.to = m_strRecipient;
    content.subject = m_strSubject;
    content.note = edt_CoverNote->toPlainText();
    content.pages = m_nPages;
    // 0 means send at once, so the page shows the time at which it is drawn.
    content.when = m_nWhen != 0 ? m_nWhen : QDateTime::currentSecsSinceEpoch();
    // Grey first, so the reduced page keeps thin strokes visible.
    const QImage page =
        cover.Render(CoverSheet::Fields(content)).convertToFormat(QImage::Format_Grayscale8);
    // The fax dots are not square: the reduced page takes A4's proportions.
    const int height = kPreviewHeight - 4;
    // Example: height 228 gives width 228*210/297 = 161 after integer division. The page is
    // squeezed to those proportions whatever its own aspect.
    m_preview = page.scaled(QSize(height * 210 / 297, height), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    lbl_Preview->setPixmap(QPixmap::fromImage(m_preview));
}
