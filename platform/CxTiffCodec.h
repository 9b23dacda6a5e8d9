#pragma once

#include "CxImageLite.h"

#include <QString>
#include <QVector>

// The TIFF side of the image kit, over libtiff: reading frames (one-bit pages
// straight into one-bit images) and writing pages through a temporary file.
class CxTiffCodec
{
public:
    // Reads every frame, or only `onlyFrame` when it is 0 or more.
    static QVector<CxImageLite> ReadFrames(const QString& path, int onlyFrame, int* frameCount,
                                           QString* error);
    static bool WritePages(const QString& path, const QVector<CxImageLite>& pages, QString* error);
};
