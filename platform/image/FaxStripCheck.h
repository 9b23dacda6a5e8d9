#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct tiff TIFF;

class FaxTiffPages;

// Whether a one-dimensional G3 fax page holds all its rows, without decoding
// it whole: every strip is read as stored (a strip beyond the file's end
// fails), the end-of-line codes in each strip must number at least its rows
// (each G3 row starts with one, a code no row's data can hold), and the
// page's last rows are decoded. A page cut short, in its file or in a strip,
// fails; damage inside a row before the last ones is not seen. Pages it
// cannot judge this way (two-dimensional G3, G4, uncompressed) need
// decoding.
class FaxStripCheck
{
public:
    enum class Verdict
    {
        Whole,
        NotWhole,      // cut short or damaged: decode it to learn why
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
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t rowsPerStrip = 0; // 0: one strip
        uint32_t t4Options = 0;
        uint32_t strips = 0;
    };
    // The stored bytes of a strip, top bit first.
    using StripReader = std::function<bool(uint32_t strip, QByteArray* data)>;
    static Verdict CheckStrips(Shape shape, const StripReader& readStrip);
    // Decodes rows rows of width dots from data starting at bit start.
    static bool RowsDecode(const QByteArray& data, qint64 start, int width, int rows,
                           uint32_t t4Options);
};
