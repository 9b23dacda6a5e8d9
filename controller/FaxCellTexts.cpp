/*
 * Helpers that turn fax-list cell values (local code-page strings, sizes, task states) into
 * display text.
 */
#include "FaxCellTexts.h"

#include "FaxInfoTypes.h"
#include "FaxSendStates.h"
#include "GbkCodec.h"

namespace FaxCellTexts
{
QString Text(const std::string& local)
{
    // One byte with the high bit set sends the whole string through the GBK decoder; otherwise
    // Latin-1 reads it byte for byte.
    for (const char c : local)
        if ((c & 0x80) != 0)
            return GbkCodec::ToUnicode(local);
    return QString::fromLatin1(local.data(), int(local.size()));
}

QString SizeText(uint32_t bytes)
{
    // Rounded down: 1500 bytes shows 1.
    return QString::number(bytes / 1024);
}

bool IsConverted(const FAX_INFO_LOCAL& fax)
{
    return fax.cov_state == 2 || fax.cov_state == 3;
}

QString TaskSuffix(uint8_t state, bool showEnded)
{
    if (state == FAX_TASK_RUNNING || (state == FAX_TASK_ENDED && !showEnded))
        return QString();
    return QStringLiteral(" (%1)").arg(FaxSendStates::TaskStateText(state));
}

QString PadToWidth(const QString& text, int width)
{
    const int bytes = GbkCodec::FromUnicodeBytes(text).size();
    // Width counts GBK bytes: width 10 with a 4-byte text appends 6 blanks.
    if (bytes >= width)
        return text + QLatin1Char(' ');
    return text + QString(width - bytes, QLatin1Char(' '));
}
} // namespace FaxCellTexts
