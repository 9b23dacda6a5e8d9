#pragma once

#include <QList>
#include <QMainWindow>

class CPictavoDoc;
class CPictavoView;
class CRecentFileList;
class CTrueColorToolBar;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

// The main frame: menus, the toolbar with its stamp drop-down, the status bar
// and the one view. Commands go to the view first; what the view does not
// handle the frame does.
class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    CMainFrame(CPictavoDoc* doc, CPictavoView* view);

    // The recent-file list shown in the file menu (not owned); null shows
    // the greyed place of the list.
    void SetRecentFiles(CRecentFileList* recent);
    // Opens entry index (0-based) of the list as the document, as choosing
    // it in the menu does.
    void OnOpenRecentFile(int index);

    // Runs a command as a menu item, toolbar button or drop-down item would.
    void OnCommand(int id);
    // Runs a keyboard accelerator's command; accelerators ask for their
    // enabled state from position 0.
    void OnAccelerator(int id);
    // Whether an item of the command asking from the position is enabled now.
    bool IsCommandEnabled(int id, int position) const;
    void UpdateCommandUI();
    void UpdateTitle();

    CTrueColorToolBar* GetToolBar() const { return m_pToolBar; }
    CPictavoView* GetView() const { return m_pView; }
    // The menu item of a command (menus only, not the toolbar).
    QAction* MenuItem(int id) const;

private:
    struct CommandItem
    {
        QAction* action;
        int id;
        int position;
    };

    void CreateToolBar();
    void CreatePageBar();
    // The page field, zoom box and turn buttons as the view shows the page.
    void ShowPage();
    void CreateStatusBar();
    void CreateMenus();
    void CreateAccelerators();
    QAction* AddMenuItem(QMenu* menu, const QString& text, int id);
    void RebuildRecentMenu();
    bool IsRecentFileCommand(int id) const;
    bool IsHandled(int id) const;
    void OnNewDocument();
    void OnFilePrint();
    void OnAppAbout();

    CPictavoDoc* m_pDoc;
    CPictavoView* m_pView;
    CTrueColorToolBar* m_pToolBar = nullptr;
    QLineEdit* m_pPageField = nullptr;
    QComboBox* m_pZoomBox = nullptr;
    QList<QAction*> m_pageActions;
    QLabel* m_pToolNote = nullptr;
    QList<CommandItem> m_items;
    CRecentFileList* m_pRecent = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pRecentEnd = nullptr; // the separator after the list's entries
};
