#pragma once

#include <cstdint>
#include <tiffio.h>

// A tag of the current directory, libtiff's default for it when the file
// states none, or fallback when it has neither.
template <typename T> T TiffFieldOr(TIFF* tif, uint32_t tag, T fallback)
{
    T value = fallback;
    if (TIFFGetFieldDefaulted(tif, tag, &value) != 1)
        return fallback;
    return value;
}
