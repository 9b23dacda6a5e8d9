#include "GhostscriptPageFit.h"

std::vector<std::string> GhostscriptPageFit::Options()
{
    return {"-dFIXEDMEDIA", "-dFitPage", "-dUseCropBox"};
}

// Ghostscript calls the procedure with "page page /BoxName box" on the stack
// (the page's information as its PDF interpreter reads it, and the box to
// show, CropBox or MediaBox, already cut to the MediaBox and ordered lower
// left, upper right) and expects the stack as it was, the CTM set. From the
// fax page's side: centre, scale, turn by the quarters q (clockwise) within
// the box's frame, move the box's lower left corner to the origin; then
// clip to the box, as a viewer shows nothing outside it.
const std::string& GhostscriptPageFit::Prologue()
{
    static const std::string prologue = R"PS(
systemdict /NewPDF_FitPage known {
userdict /NewPDF_FitPage {
  12 dict begin
  dup aload pop /y1 exch def /x1 exch def /y0 exch def /x0 exch def
  /w x1 x0 sub def /h y1 y0 sub def
  /q 3 index /Rotate 2 copy known {
    get dup type dup /integertype eq exch /realtype eq or { cvi 90 idiv 4 mod 4 add 4 mod } { pop 0 } ifelse
  } { pop pop 0 } ifelse def
  currentpagedevice /PageSize get aload pop /H exch def /W exch def
  q 2 mod 0 eq { w h } { h w } ifelse /sh exch def /sw exch def
  sw sh ne W H ne and sw sh gt W H gt ne and { /q q 3 add 4 mod def } if
  q 2 mod 0 eq { w h } { h w } ifelse /fh exch def /fw exch def
  w 0 gt h 0 gt and {
    /s W fw div H fh div 2 copy gt { exch } if pop def
    W s fw mul sub 2 div H s fh mul sub 2 div translate
    s s scale
    [ { } { 0 w translate -90 rotate } { w h translate 180 rotate } { h 0 translate 90 rotate } ]
    q get exec
    x0 neg y0 neg translate
    x0 y0 w h rectclip
  } if
  end
} bind put
} if
)PS";
    return prologue;
}
