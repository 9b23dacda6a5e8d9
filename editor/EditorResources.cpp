/*
 * Supplies the editor's images and pop-up menus by drawing and building them in code. LoadBitmap
 * paints the toolbar strip, or its greyed copy, for two known ids and returns a null image for any
 * other. LoadPopupMenu fills the object menu or the stamp menu, and each command action carries
 * its id as data. AppIcon reuses the stamp drawing at any size.
 */
#include "EditorResources.h"

#include "Resource.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace
{
constexpr int kButton = 24;
// This is the background of every strip. The toolbar reads the strip's bottom-left pixel as its
// mask colour, so no drawing may cover that pixel.
const QColor kTransparent(0xC0, 0xC0, 0xC0);

void DrawFolder(QPainter& p, bool open)
{
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(240, 200, 60));
    p.drawRect(3, 7, 17, 12);
    p.drawRect(3, 5, 7, 2);
    if (open)
    {
        p.setBrush(QColor(255, 230, 120));
        p.drawPolygon(QPolygon({QPoint(6, 11), QPoint(22, 11), QPoint(19, 19), QPoint(3, 19)}));
    }
}

void DrawDisk(QPainter& p, bool withPage)
{
    p.setPen(QColor(20, 30, 90));
    p.setBrush(QColor(50, 80, 170));
    p.drawRect(3, 3, 16, 17);
    p.setBrush(Qt::white);
    p.drawRect(6, 3, 10, 6);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(6, 13, 10, 7);
    if (withPage)
    {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(13, 9, 9, 12);
        p.drawLine(15, 13, 20, 13);
        p.drawLine(15, 16, 20, 16);
    }
}

void DrawArrow(QPainter& p, bool left, const QColor& colour)
{
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    QPolygon arrow({QPoint(3, 12), QPoint(11, 4), QPoint(11, 8), QPoint(20, 8), QPoint(20, 16),
                    QPoint(11, 16), QPoint(11, 20)});
    if (!left)
        arrow = QTransform(-1, 0, 0, 1, 23, 0).map(arrow);
    p.drawPolygon(arrow);
}

void DrawPointer(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(7, 3), QPoint(7, 19), QPoint(11, 15), QPoint(14, 21),
                            QPoint(16, 20), QPoint(13, 14), QPoint(18, 14)}));
}

void DrawStamp(QPainter& p)
{
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(4, 4, 16, 16);
    p.setBrush(QColor(200, 0, 0));
    p.drawPolygon(
        QPolygon({QPoint(12, 7), QPoint(14, 11), QPoint(18, 11), QPoint(15, 14), QPoint(16, 18),
                  QPoint(12, 15), QPoint(8, 18), QPoint(9, 14), QPoint(6, 11), QPoint(10, 11)}));
}

void DrawButton(QPainter& p, int index)
{
    // Without antialiasing, edge pixels are never blended with the background, so the mask colour
    // matches only true background pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index)
    {
    case 0:
        DrawFolder(p, true);
        break;
    case 1:
        DrawFolder(p, false);
        break;
    case 2:
        DrawDisk(p, false);
        break;
    case 3:
        DrawDisk(p, true);
        break;
    case 4:
        DrawArrow(p, true, QColor(60, 60, 200));
        break;
    case 5:
        DrawArrow(p, false, QColor(60, 60, 200));
        break;
    case 6:
        DrawArrow(p, true, QColor(0, 170, 0));
        break;
    case 7:
        DrawArrow(p, false, QColor(0, 170, 0));
        break;
    case 8:
        DrawPointer(p);
        break;
    case 9:
        p.setPen(Qt::black);
        p.setBrush(QColor(250, 220, 180));
        p.drawRoundedRect(6, 8, 12, 13, 3, 3);
        for (int f = 0; f < 4; ++f)
            p.drawRect(6 + 3 * f, 3, 2, 6);
        break;
    case 10:
        DrawStamp(p);
        break;
    case 11:
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(5, 19, 18, 6);
        break;
    case 12:
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(4, 20, 20, 4);
        break;
    // Any index above 12 draws four horizontal lines.
    default:
        p.setPen(Qt::black);
        for (int row = 0; row < 4; ++row)
            p.drawLine(4, 6 + 4 * row, 20, 6 + 4 * row);
        break;
    }
}

QImage ButtonStrip(bool disabled)
{
    QImage strip(kButton * kToolbarButtonCount, kButton, QImage::Format_RGB32);
    strip.fill(kTransparent);
    QPainter painter(&strip);
    for (int i = 0; i < kToolbarButtonCount; ++i)
    {
        painter.save();
        // Each button is drawn in its own 0 to 23 coordinates. For example, button 3 lands at x 72
        // to 95, and restore undoes the shift for the next button.
        painter.translate(i * kButton, 0);
        DrawButton(painter, i);
        painter.restore();
    }
    // Painting is finished before the pixels are edited directly through scanLine.
    painter.end();
    if (disabled)
    {
        // Greyed copies, keeping the transparent colour as it is.
        for (int y = 0; y < strip.height(); ++y)
        {
            QRgb* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x)
                if (QColor(line[x]) != kTransparent)
                {
                    // Greys are lifted into the range 128 to 255: black becomes 128 and white
                    // stays 255.
                    const int grey = 128 + qGray(line[x]) / 2;
                    line[x] = qRgb(grey, grey, grey);
                }
        }
    }
    return strip;
}

QAction* AddCommand(QMenu* menu, const QString& text, int id)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    return action;
}
} // namespace

QImage EditorResources::LoadBitmap(int id)
{
    if (id == IDR_MAINFRAME)
        return ButtonStrip(false);
    if (id == IDB_TOOLBAR_DISABLED)
        return ButtonStrip(true);
    return QImage();
}

bool EditorResources::LoadPopupMenu(int id, QMenu* menu)
{
    if (id == IDR_OBJECT_MENU)
    {
        menu->setTitle(QStringLiteral("图元菜单"));
        AddCommand(menu, QStringLiteral("删除"), ID_OBJECT_DELETE);
        return true;
    }
    if (id == IDR_STAMP_MENU)
    {
        menu->setTitle(QStringLiteral("印章管理"));
        // Keeps both adjacent separators visible. Stamp items are appended after them by the
        // toolbar.
        menu->setSeparatorsCollapsible(false);
        AddCommand(menu, QStringLiteral("印章/签名管理 "), ID_STAMP_MANAGE);
        menu->addSeparator();
        menu->addSeparator();
        return true;
    }
    // Any other id leaves the menu untouched.
    return false;
}

QImage EditorResources::AppIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-pixel grid, at any size.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(5, 2, 20, 27);
    // From here the stamp drawn on its 24-pixel grid is scaled onto the 32-pixel grid, then
    // shifted and shrunk by 0.8. At size 32 the overall factor is 32/24 × 0.8, about 1.07.
    painter.scale(32.0 / kButton, 32.0 / kButton);
    painter.translate(4, 6);
    painter.scale(0.8, 0.8);
    DrawStamp(painter);
    return icon;
}
