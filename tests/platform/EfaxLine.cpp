/*
 * Estimates how long a fax call at a given bit rate should take on the line, and checks that a
 * received page matches the page that was sent. The time limits are built from three kinds of
 * cost: the number of V.21 frame bytes at 300 bit/s, training times per rate, and fixed gaps. The
 * resolutions string has one character per page, and each change of resolution between
 * neighbouring pages costs a full negotiation again.
 */
#include "EfaxLine.h"

#include <cstring>

namespace EfaxLine
{
QString Capabilities(int bitRate)
{
    // A rate of 14400 gives code 5, a rate of 9600 gives code 3, and any other rate gives code 1.
    const int code = bitRate == 14400 ? 5 : bitRate == 9600 ? 3 : 1;
    return QStringLiteral("1,%1,0,2,0,0,0,0").arg(code);
}

double LineLimitSeconds(int bitRate, const QString& resolutions, qint64 pageBytes)
{
    const double gap = 0.075;
    // A 7-byte frame takes 0.075 + 1 + 56/300 ≈ 1.262 s.
    const auto v21 = [gap](int frameBytes) { return gap + 1.0 + frameBytes * 8 / 300.0; };
    const double longTrain = bitRate == 14400 ? 1.393 : bitRate == 9600 ? 0.253 : 0.708;
    const double shortTrain = bitRate == 14400 ? 0.142 : longTrain;
    const double negotiation = v21(50) + v21(50) + gap + longTrain + 1.5 + v21(7); // DIS to CFR
    int changes = 0;
    // Counts neighbouring pages that differ, so "ffn" gives 1.
    for (int i = 1; i < resolutions.size(); ++i)
        changes += resolutions[i] != resolutions[i - 1];
    const double perPage = gap + shortTrain + v21(7) + v21(7); // page, MPS, MCF
    return 2.6 + (1 + changes) * negotiation + resolutions.size() * perPage +
           double(pageBytes) * 8 / bitRate + v21(7);
}

double SendLimitSeconds(int bitRate, const QString& resolutions, qint64 pageBytes)
{
    constexpr double kGap = 0.075;
    constexpr double kCed = 2.6;
    constexpr int kIdentAndCapabilities = 2 * (3 + 20 + 2) + 2 * 8; // CSI/TSI + DIS/DCS
    constexpr int kShortFrame = 3 + 2;                              // CFR, MPS, MCF, EOM
    const auto v21 = [](int frameBytes) { return kGap + 1.0 + frameBytes * 8 / 300.0; };
    const double longTrain = bitRate == 14400 ? 1.393 : bitRate == 9600 ? 0.253 : 0.708;
    const double shortTrain = bitRate == 14400 ? 0.142 : longTrain;
    const double negotiation = v21(kIdentAndCapabilities) * 2 + kGap + longTrain + 1.5 +
                               v21(kShortFrame); // efax's DIS to its CFR
    double seconds = kCed + negotiation;
    for (int i = 0; i < resolutions.size(); ++i)
    {
        // Each page after the first adds its MPS and MCF frames.
        if (i > 0)
            seconds +=
                2 * v21(kShortFrame) + (resolutions[i] != resolutions[i - 1] ? negotiation : 0.0);
        seconds += kGap + shortTrain;
    }
    return seconds + double(pageBytes) * 8 / bitRate;
}

bool SameBelowHeader(const QImage& sent, const QImage& received, int headerRows)
{
    constexpr int kMaxShift = 40;
    if (sent.width() != received.width())
        return false;
    // Tries moving the received page down by 0 to 40 rows. The first shift at which every sent row
    // below the header matches is accepted.
    for (int shift = 0; shift <= kMaxShift; ++shift)
    {
        int row = headerRows;
        for (; row < sent.height() && row + shift < received.height(); ++row)
            if (std::memcmp(sent.constScanLine(row), received.constScanLine(row + shift),
                            size_t(sent.bytesPerLine())) != 0)
                break;
        if (row == sent.height())
        {
            // Extra received rows below the page are allowed, but they are logged.
            if (received.height() > sent.height() + shift)
                qInfo("page of %d rows received with %d rows more below it", sent.height(),
                      received.height() - sent.height() - shift);
            return true;
        }
    }
    return false;
}
} // namespace EfaxLine
