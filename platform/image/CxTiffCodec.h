#pragma once

#include "CxImageLite.h"

#include <QString>
#include <QVector>

// The TIFF side of the image kit, on the fax-image layer: pages read through
// FaxImageFile (one-bit pages straight into one-bit images) and written
// through FaxTiffWriter (a temporary file renamed over the target).
class CxTiffCodec
{
public:
    // One frame per page the file states, or only `onlyFrame` when it is 0
    // or more. A page that does not decode is an invalid frame whose
    // GetLastError says why; `error` gets a reason when no frame is valid.
    static QVector<CxImageLite> ReadFrames(const QString& path, int onlyFrame, int* frameCount,
                                           QString* error);
    static bool WritePages(const QString& path, const QVector<CxImageLite>& pages, QString* error);

    // The compressions written when a page names none.
    static constexpr int kCompressionG4 = 4;
    static constexpr int kCompressionLzw = 5;
};
