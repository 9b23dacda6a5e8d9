#pragma once

#include "CImageBase.h"
#include "PageZoom.h"
#include "Resource.h"
#include "stuSTAMP.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <memory>
#include <vector>

class CTrueColorToolBar;

// The one view of the image editor: the pages of the opened file, one shown at
// a time in its true proportions, stamps placed on them, and saving with the
// stamps burnt in. It also keeps the enable flags of the toolbar commands.
class CPictavoView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CPictavoView(QWidget* parent = nullptr);
    ~CPictavoView() override;

    // Arguments after the program name: the image file, then "0" (editable)
    // or "1" (view only).
    void SetCommandLine(const QStringList& args) { m_args = args; }
    // The document file the initial update opens, in place of argument 1;
    // the mode argument stays.
    void SetDocumentFile(const QString& path);
    // The toolbar whose stamp drop-down lists the stored stamps.
    void SetToolBar(CTrueColorToolBar* toolBar) { m_pToolBar = toolBar; }
    // Tests fix the screen resolution; (0, 0) takes the screen's.
    void SetScreenDpiOverride(const QPoint& dpi) { m_screenDpiOverride = dpi; }

    // Runs a command; false when the view has no handler for it.
    bool OnCommand(int id);
    // The enabled state of an item asking from the given position (toolbar
    // buttons by their index, menu items by their index in their menu,
    // keyboard accelerators with 0).
    bool OnUpdateToolButton(int position) const;

    void OnInitialUpdate();
    // Shows the document file (SetDocumentFile) in place of what is shown;
    // false, with the view empty and told so, when it is no image.
    bool OpenDocumentFile();
    void OnOpenImage();
    void OnCloseImage();
    void OnSaveImage();
    void OnSaveImageAs();
    void OnPrevPage();
    void OnNextPage();
    void OnStampButton();
    void OnStampSelect(int id);
    void OnStampManage();
    void OnStampManageButton();
    void OnDeleteObject();

    bool OpenImageFile(const QString& path);
    bool SaveImageFile(const QString& path);
    void LoadStampList();
    void EnableToolButton(int commandId, bool enable);

    CImageBase* PageAt(int index) const;
    static CDrawObject* PageObjectAt(const CImageBase* page, int index);
    int GetPageCount() const { return int(m_pages.size()); }
    // A page of the file did not decode: the file is not saved over.
    bool HasUnreadablePage() const;
    // Why a page held scaled down (larger than a page read whole) cannot be
    // written back at its own size, and so the file is not saved: it is not
    // bilevel, it was turned, or the file changed since it was opened.
    // Empty when every page can be saved.
    QString HeldScaledSaveProblem() const;
    // Whether a page shows what its file does not hold yet: a stamp placed
    // or a turn since it was read or saved.
    bool HasUnsavedEdits() const;
    // The message for a file that does not open, with the reason when its
    // pages told one.
    QString WrongFileText() const;
    int GetCurrentPage() const { return m_nCurPage; }
    // "3/10" for the page shown; empty with none.
    QString PageText() const;
    // Goes to the page a typed text names ("7", "7/10"); false when it names
    // none (the page stays).
    bool GoToTypedPage(const QString& text);
    // The zoom of a zoom box entry (PageZoom::Choices), the entry in force
    // (-1 for a percentage not among them) and the percentage shown.
    void ChooseZoom(int index);
    int ZoomChoice() const;
    int ZoomPercent() const;
    // Turns the page shown a quarter clockwise (-1: anticlockwise).
    void RotatePage(int quarterTurns);
    // Why a tool the toolbar greys is not available ("" when all are).
    QString UnavailableNote() const;
    bool IsEditable() const { return m_bEditable; }
    bool IsStampArmed() const { return m_bStampArmed; }
    const QString& GetOpenedPath() const { return m_strPath; }
    const ZoomPair& GetZoom() const { return m_zoom; }
    QPoint GetCenterOffset() const { return m_centerOffset; }
    const QImage& GetRenderBitmap() const { return m_render; }
    const std::vector<stuSTAMP>& GetStampList() const { return m_stamps; }
    QPoint GetScreenDpi() const;

signals:
    // An enable flag changed; the frame refreshes its buttons and menus.
    void sig_commandStateChanged();
    // The file shown changed (empty: none): the window's title follows.
    void sig_documentChanged(const QString& path);
    // The page, zoom or turn shown changed: the page field and zoom box follow.
    void sig_pageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnLButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void OnRButtonDown(const QPoint& point);
    void OnMButtonDown();
    void LayoutPage();
    void RenderPage();
    void PaintSurround(QPainter& painter, const QRect& pageOnScreen);
    void FlattenPage(int index);
    void PlaceStamp(const QString& path, const QPoint& point);
    void RemoveAllPages();
    void ArmStamp(int index);
    void GoToPage(int index);
    bool HitTest(const QPoint& point, QRect* hit);
    QPoint DeviceToLogical(const QPoint& point) const;
    QPoint LogicalToDevice(const QPoint& point) const;
    QRect ObjectRectOnScreen(const QRect& pageRect) const;
    QSize ScaledPageSize() const;
    // The page at its paper size on screen, and the room it has.
    QSizeF PaperOnScreen() const;
    QSize Room() const;
    void SetOpenedPath(const QString& path);
    // Tells the user why the pages shown cannot be saved (a page that did
    // not decode, a page held scaled that cannot be written back); false,
    // telling nothing, when they can.
    bool ExplainUnsavable();
    // Notes the opened file's size and time of writing as they are now.
    void NoteOpenedFile();
    CImageBase* CurrentPage() const { return PageAt(m_nCurPage); }
    void EnableAfterStartOpen();
    void EnableAfterUserOpen();
    void DisableFileCommands();

    std::vector<std::unique_ptr<CImageBase>> m_pages;
    int m_nCurPage = -1;
    int m_nImageType = 0;
    ZoomPair m_zoom;
    // Pages start at their paper size.
    PageZoom m_pageZoom = PageZoom(PageZoom::Mode::Percent, 100);
    bool m_bEditable = true;
    bool m_bStampArmed = false;
    QPoint m_centerOffset;
    QString m_strPath;
    // The opened file as it was read (or last saved): a page held scaled is
    // written back from it, only while it is unchanged.
    qint64 m_nOpenedSize = -1;
    QDateTime m_openedWritten;
    QString m_strOpenProblem; // why the last file that did not open failed; empty when unknown
    QString m_strStampPath;
    QPoint m_dragStart;
    QPoint m_dragLast;
    QRect m_dragRect;
    bool m_bDragging = false;
    QImage m_render;
    bool m_enable[kToolbarButtonCount] = {};
    std::vector<stuSTAMP> m_stamps;

    QStringList m_args;
    CTrueColorToolBar* m_pToolBar = nullptr;
    QPoint m_screenDpiOverride;
};
