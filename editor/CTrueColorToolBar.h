#pragma once

#include <QList>
#include <QString>
#include <QToolBar>
#include <functional>

class QAction;
class QMenu;

struct stDropDownInfo
{
    int uButtonID;
    int uMenuID;
    QWidget* pParent;
};

struct stDroDownAddItem
{
    int uButtonID;
    int uItemID;
    QString strText;
};

// The main toolbar: 24 x 24 true-colour button images cut from bitmap strips,
// and buttons with a drop-down arrow whose menu is a menu resource followed by
// items appended at run time (the stored stamps).
class CTrueColorToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CTrueColorToolBar(QWidget* parent = nullptr);

    // Creates one button per command id, in order.
    void LoadToolBar(const int* commands, int count);
    bool LoadImageLists(int buttonWidth, int normalBitmap, int hotBitmap, int disabledBitmap);
    void AttachDropMenu(QWidget* owner, int buttonId, int menuId);
    void AppendDropItem(int buttonId, int itemId, const QString& text);
    void ClearDropItems();
    // Hides a button for good: it loses its command id, so it is never run.
    void HideButton(int commandId);

    // The button at a position of the toolbar, hidden ones included.
    QAction* ButtonAt(int position) const;
    int ButtonCount() const { return m_buttons.size(); }
    int CommandAt(int position) const;
    // The drop-down menu of a button as it shows now; null without one.
    QMenu* OnDropDown(int buttonId);
    // Who decides whether a command of the drop-down menu is enabled.
    void SetCommandEnabledTest(std::function<bool(int)> test) { m_isEnabled = std::move(test); }

signals:
    void sig_command(int id);

private:
    bool MakeImageList(int which, int bitmapId, int buttonWidth);

    QList<QAction*> m_buttons;
    QList<int> m_commands;
    bool m_bDropDown = false;
    QList<stDropDownInfo> m_dropDowns;
    QList<stDroDownAddItem> m_dropItems;
    std::function<bool(int)> m_isEnabled;
};
