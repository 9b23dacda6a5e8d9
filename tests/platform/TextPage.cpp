/*
 * Draws a fixed heading and the given line in black 48-pixel text on a white greyscale page 1728
 * by 800 dots, for page-reading tests.
 */
#include "TextPage.h"

#include <QFont>
#include <QPainter>

QImage TextPage(const QString& line)
{
    QImage page(1728, 800, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(80, 120, 1600, 80), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("EASTLAKE OFFICE SUPPLY"));
    painter.drawText(QRect(80, 240, 1600, 80), Qt::AlignLeft | Qt::AlignVCenter, line);
    return page;
}
