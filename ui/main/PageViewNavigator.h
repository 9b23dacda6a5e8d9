#pragma once

#include <QObject>

class CdlgImgwidget;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QWheelEvent;

// Moves through the pages of the fax shown in the main window's page pane
// and sizes them: first, last, next and previous page, a page number typed
// into the page field (Enter jumps), the keys Home, End, PgUp and PgDn, the
// mouse wheel carrying on to the next or previous page at the end of a
// page, and the zoom (fit width, the start, whole page, percentages; in and
// out with Ctrl+wheel, + and -). It keeps the page field and the zoom box
// up to date.
class PageViewNavigator : public QObject
{
    Q_OBJECT

public:
    PageViewNavigator(CdlgImgwidget* view, QScrollArea* area, QLineEdit* pageField,
                      QComboBox* zoomBox, QObject* parent = nullptr);

    // The zoom box's entries, in order.
    static QStringList ZoomChoices();

    // The page field ("3/100", wide enough for the fax's largest page
    // number) and the room the page needs in the scroll area.
    void ShowPageText();

public slots:
    void FirstPage();
    void LastPage();
    void NextPage();
    void BackPage();
    void GoToTypedPage();
    void ZoomIn();
    void ZoomOut();
    void ChooseZoom(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TurnPage(int page);
    bool OnWheel(QWheelEvent* event);
    bool OnKey(int key);
    void FitRoom();
    void ShowZoom();

    CdlgImgwidget* m_pView;
    QScrollArea* m_pArea;
    // Named once: while the area is being destroyed its viewport must not
    // be asked for, and events still reach the filter then.
    QObject* m_pViewport;
    QLineEdit* m_pPageField;
    QComboBox* m_pZoomBox;
};
