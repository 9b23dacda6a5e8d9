#pragma once

#include <string>
#include <vector>

// How Ghostscript puts each page on the fax page: the page as a viewer shows
// it (its CropBox, turned by its /Rotate), turned a quarter counter-clockwise
// when its orientation differs from the fax page's, scaled to fit, centred.
//
// Ghostscript 10.0's own fitting of PDF pages (-dFitPage with the PDF
// interpreter in C) ignores /Rotate and shifts a box that does not start at
// the origin the wrong way, so turned and cropped pages came out upside
// down, cut or blank. Its procedure for that (NewPDF_FitPage, looked up by
// name for every page) is replaced by one that places the page right; it
// costs a few operators a page, so ordinary pages print as fast and as
// they did, to the pixel. PostScript and EPS pages are fitted by
// Ghostscript's page device as before.
class GhostscriptPageFit
{
public:
    // The options that make Ghostscript fit every page to the fixed fax
    // page, from the CropBox where a PDF page has one.
    static std::vector<std::string> Options();

    // PostScript to run once before the documents (it only defines the
    // procedure, in userdict): a Ghostscript whose PDF interpreter has no
    // such procedure keeps its own fitting.
    static const std::string& Prologue();
};
