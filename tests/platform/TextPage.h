#pragma once

#include <QImage>
#include <QString>

// A white fax-width page (1728 dots, square, 800 lines, greyscale) with the
// line drawn in black at 12 pt for 204 dpi under a heading, as a fax's line
// stands among others: what page reading must find again.
QImage TextPage(const QString& line);
