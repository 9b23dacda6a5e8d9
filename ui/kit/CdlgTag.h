#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

// The small frameless tip that tells the user short things next to a widget:
// a line of text on an orange plate that jumps up once when shown and fades
// out after three seconds (one that must be read, until the user acts or
// five seconds pass). It hides when the user leaves its window for
// another, not when its window becomes active again (after a file dialog). There is one tip at a
// time for the whole client (CreateTagWindow, DeleteTagWindow); windows show one through
// CdlgTag::ShowInfoTag.
//
// The tip takes its size from its text as soon as the text is set, so it is
// placed by its real size.
class CdlgTag : public QDialog
{
    Q_OBJECT

public:
    // How long a tip stays: briefly, or until the user clicks or types in
    // its window (at most kLongShowMs), for one the user must read.
    enum class Stay
    {
        Briefly,
        UntilActed,
    };

    // With a parent the tip is a child drawn inside it; without one it is a
    // top-level tool window.
    explicit CdlgTag(QWidget* parent = nullptr);
    ~CdlgTag() override;

    // Keeps the picture when it loads. Fitting to the picture gives the tip
    // the picture's size; otherwise the tip is an orange plate sized to its
    // text with the picture drawn over its top-left corner.
    void SetBackground(const QString& path, bool fitToPicture);
    void SetText(const QString& text);
    const QString& Text() const { return m_strText; }
    // Mode 0: centred above rect; mode 1: centred inside it; other modes
    // leave the tip where it is. The position becomes the resting position.
    void MoveTo(const QRect& rect, int mode);
    void SetHideOnDeactivate(bool hide) { m_bHideOnDeactivate = hide; }
    void StartCloseTimer(int ms);
    // The window the tip speaks for: leaving it hides the tip, and with
    // Stay::UntilActed so does a click or a key in it.
    void SetOwner(QWidget* window, Stay stay);

    // The client's tip over or inside anchor (mode as MoveTo's: 1 inside it,
    // as its child; 0 above it, as a window of its own), on the tip picture;
    // it hides when its window is left. Nothing without an anchor.
    static void ShowInfoTag(QWidget* anchor, const QString& text, int mode,
                            Stay stay = Stay::Briefly);

    // The font the text is drawn in, and the margins around it on the plate.
    static QFont TextFont();
    static constexpr int kMarginX = 10;
    static constexpr int kMarginY = 6;
    static constexpr int kShowMs = 3000;
    static constexpr int kLongShowMs = 5000;
    static constexpr int kFadeStepMs = 100;
    static constexpr int kShakeMs = 250;
    static constexpr int kShakeHeight = 3;

public slots:
    void ControlTimer();
    void slot_close();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FitToText();
    bool OwnerLeft() const;
    bool IsActInOwner(QObject* watched, QEvent* event) const;

    QPoint m_dragOffset;
    QPixmap m_background;
    QString m_strText;
    bool m_bHideOnDeactivate = false;
    bool m_bFitToPicture = false;
    QPointer<QWidget> m_pOwner;
    bool m_bUntilActed = false;
    int m_nShowMs = kShowMs;
    QTimer m_shakeTimer;
    QTimer m_closeTimer;
    QPoint m_anchor;
    bool m_bShakeUp = true;
    int m_nShakeTicks = 0;
    double m_dOpacity = 1.0;
};

// Deletes the current tip, if any, and makes a new one with that parent (or
// none). The result is the address of the one pointer to the current tip.
CdlgTag** CreateTagWindow(QWidget* parent);
// Deletes the current tip, if any.
void DeleteTagWindow();
// The current tip, or null; it is null once the tip is gone, whoever
// deleted it.
CdlgTag* CurrentTagWindow();
