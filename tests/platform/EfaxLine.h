#pragma once

#include <QImage>
#include <QString>

// What the tests that put efax on the emulated line share: its capability
// option, the comparison of its pages with ours, and the shortest time T.30
// allows a call.
namespace EfaxLine
{
// efax's -c option: fine allowed, the highest bit rate, no ECM.
QString Capabilities(int bitRate);

// The shortest the call can take on the line: the phases T.30 sets at their
// nominal lengths (each V.21 signal 1 s of flags before its frames at
// 300 bit/s, 75 ms between signals, CED 2.6 s, TCF 1.5 s after the
// training; a change of resolution goes back to DIS) and the pages' coded
// bits at the bit rate. resolutions: F a fine page, S a standard one.
double LineLimitSeconds(int bitRate, const QString& resolutions, qint64 pageBytes);

// The same for our host calling efax, up to the end of the last page's data
// (efax stores each page as its data ends): CED, efax's CSI and DIS, our TSI
// and DCS, the training and its 1.5 s check, CFR, then per page its
// training and data, and between pages MPS and MCF (EOM, MCF and the whole
// negotiation again where the resolution changes). Every V.21 signal is 1 s
// of flags and its frames at 300 bit/s, 75 ms of silence before each signal.
double SendLimitSeconds(int bitRate, const QString& resolutions, qint64 pageBytes);

// Whether received holds the rows of sent below headerRows, every row in
// order at one offset of at most 40 rows (efax writes its header line over
// the top rows of a page it sends and moves the page down a little).
bool SameBelowHeader(const QImage& sent, const QImage& received, int headerRows = 32);
} // namespace EfaxLine
