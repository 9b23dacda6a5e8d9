/*
 * Turns an array of command ids into toolbar actions, then adds icons cut from bitmap strips, one
 * strip per icon state. m_buttons and m_commands run in parallel, position for position.
 * HideButton zeroes an entry instead of removing it, so positions never shift. A drop-down button
 * gets its empty menu once, in AttachDropMenu, and OnDropDown refills that menu each time it is
 * about to show. LoadToolBar must run before LoadImageLists and AttachDropMenu, since both look
 * buttons up by position.
 */
#include "CTrueColorToolBar.h"

#include "EditorResources.h"

#include <QAction>
#include <QBitmap>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

namespace
{
enum ImageList
{
    Normal,
    Hot,
    Disabled,
};
} // namespace

CTrueColorToolBar::CTrueColorToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("CTrueColorToolBar"));
    setIconSize(QSize(24, 24));
    setMovable(true);
}

void CTrueColorToolBar::LoadToolBar(const int* commands, int count)
{
    for (int i = 0; i < count; ++i)
    {
        QAction* action = addAction(QString());
        const int id = commands[i];
        action->setData(id);
        // The lambda captures the position, not the id, and reads the command when the button is
        // pressed. After HideButton it reads 0 and emits nothing.
        connect(action, &QAction::triggered, this,
                [this, i]
                {
                    if (m_commands[i] != 0)
                        emit sig_command(m_commands[i]);
                });
        m_buttons.append(action);
        m_commands.append(id);
    }
}

bool CTrueColorToolBar::LoadImageLists(int buttonWidth, int normalBitmap, int hotBitmap,
                                       int disabledBitmap)
{
    // Each MakeImageList call comes before "&& ok", so a failed strip never skips the next one.
    // The result is false if any requested strip failed.
    bool ok = MakeImageList(Normal, normalBitmap, buttonWidth);
    // A bitmap id of 0 means that icon state is not given, and the button keeps its other states.
    if (hotBitmap != 0)
        ok = MakeImageList(Hot, hotBitmap, buttonWidth) && ok;
    if (disabledBitmap != 0)
        ok = MakeImageList(Disabled, disabledBitmap, buttonWidth) && ok;
    return ok;
}

bool CTrueColorToolBar::MakeImageList(int which, int bitmapId, int buttonWidth)
{
    const QImage strip = EditorResources::LoadBitmap(bitmapId);
    if (strip.isNull() || buttonWidth <= 0)
        return false;
    // The first stored pixel of a bitmap is its bottom-left corner.
    const QColor transparent = strip.pixelColor(0, strip.height() - 1);
    // Example: a 240-pixel strip with buttonWidth 24 gives 10 images for the first 10 buttons. Any
    // buttons past those keep their current icon.
    const int count = strip.width() / buttonWidth;
    for (int i = 0; i < count && i < m_buttons.size(); ++i)
    {
        QPixmap image =
            QPixmap::fromImage(strip.copy(i * buttonWidth, 0, buttonWidth, strip.height()));
        image.setMask(image.createMaskFromColor(transparent, Qt::MaskInColor));
        // The pixmap is added to the existing icon, so each state joins the ones loaded before it.
        QIcon icon = m_buttons[i]->icon();
        switch (which)
        {
        case Normal:
            icon.addPixmap(image, QIcon::Normal);
            break;
        case Hot:
            icon.addPixmap(image, QIcon::Active);
            break;
        default:
            icon.addPixmap(image, QIcon::Disabled);
            break;
        }
        m_buttons[i]->setIcon(icon);
    }
    return true;
}

void CTrueColorToolBar::AttachDropMenu(QWidget* owner, int buttonId, int menuId)
{
    // This is set even when the button is not found. AppendDropItem ignores items until some menu
    // has been attached.
    m_bDropDown = true;
    m_dropDowns.append(stDropDownInfo{buttonId, menuId, owner});
    const int position = m_commands.indexOf(buttonId);
    if (position < 0)
        return;
    auto* button = qobject_cast<QToolButton*>(widgetForAction(m_buttons[position]));
    if (!button)
        return;
    // The menu is left empty here and is filled by OnDropDown each time it is about to show.
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, this, [this, buttonId] { OnDropDown(buttonId); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

void CTrueColorToolBar::AppendDropItem(int buttonId, int itemId, const QString& text)
{
    if (!m_bDropDown)
        return;
    m_dropItems.append(stDroDownAddItem{buttonId, itemId, text});
}

void CTrueColorToolBar::ClearDropItems()
{
    m_dropItems.clear();
}

void CTrueColorToolBar::HideButton(int commandId)
{
    const int position = m_commands.indexOf(commandId);
    if (position < 0)
        return;
    m_commands[position] = 0;
    m_buttons[position]->setData(0);
    m_buttons[position]->setVisible(false);
}

QAction* CTrueColorToolBar::ButtonAt(int position) const
{
    return position >= 0 && position < m_buttons.size() ? m_buttons[position] : nullptr;
}

int CTrueColorToolBar::CommandAt(int position) const
{
    return position >= 0 && position < m_commands.size() ? m_commands[position] : 0;
}

QMenu* CTrueColorToolBar::OnDropDown(int buttonId)
{
    auto info =
        std::find_if(m_dropDowns.begin(), m_dropDowns.end(),
                     [buttonId](const stDropDownInfo& d) { return d.uButtonID == buttonId; });
    const int position = m_commands.indexOf(buttonId);
    if (info == m_dropDowns.end() || position < 0)
        return nullptr;
    auto* button = qobject_cast<QToolButton*>(widgetForAction(m_buttons[position]));
    if (!button || !button->menu())
        return nullptr;
    QMenu* menu = button->menu();
    // clear deletes the actions the menu owns, including those from the last showing, so their
    // triggered connections do not pile up.
    menu->clear();
    EditorResources::LoadPopupMenu(info->uMenuID, menu);
    for (const stDroDownAddItem& item : m_dropItems)
        if (item.uButtonID == buttonId)
            menu->addAction(item.strText)->setData(item.uItemID);
    for (QAction* action : menu->actions())
    {
        if (action->isSeparator())
            continue;
        const int id = action->data().toInt();
        // With no test set, every item is enabled.
        action->setEnabled(!m_isEnabled || m_isEnabled(id));
        connect(action, &QAction::triggered, this, [this, id] { emit sig_command(id); });
    }
    return menu;
}
