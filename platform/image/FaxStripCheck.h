#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct tiff TIFF;

class FaxTiffPages;

// Whether a fax-coded page (G3 one- or two-dimensional, G4) holds exactly
// its rows of exactly its width, checked before a page from outside is sent
// as it is. Every strip is read as stored (a strip beyond the file's end
// fails) and run through libtiff's fax codec row by row, its runs counted
// and never made into dots: a row whose codes do not add up to the width
// (a bad code word, an end of line too early or too late) fails, where
// decoding for a view only warns and pads the row. A one-dimensional G3
// strip with fewer end-of-line codes than rows fails before it is decoded.
// Pages in any other coding need decoding.
class FaxStripCheck
{
public:
    enum class Verdict
    {
        Whole,
        NotWhole,      // cut short, or a row that does not decode to its width
        NeedsDecoding, // not a page this check can judge
    };

    // The current page of tif.
    static Verdict Check(TIFF* tif);
    // Page index of a file read by its directories alone, without libtiff.
    static Verdict Check(const FaxTiffPages& file, size_t index);

    // Bit positions (first bit of the byte's top bit, the file's fill order
    // undone) where each end-of-line code of data starts.
    static void FindEndsOfLine(const QByteArray& data, std::vector<qint64>* starts);

private:
    struct Shape
    {
        uint16_t compression = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t rowsPerStrip = 0; // 0: one strip
        uint32_t options = 0;      // T4 options for G3, T6 for G4
        uint32_t strips = 0;
    };
    // The stored bytes of a strip, top bit first.
    using StripReader = std::function<bool(uint32_t strip, QByteArray* data)>;
    static Verdict CheckStrips(Shape shape, const StripReader& readStrip);
    // Whether data, one strip, decodes to rows rows of the shape's width.
    static bool RowsDecode(const QByteArray& data, const Shape& shape, uint32_t rows);
};
