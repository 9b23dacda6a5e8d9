/*
 * Turns the page limit into refusal texts in layers: Refusal gives a GBK message only above
 * kMaxPages, SendRefusal adds the cover page and converts to Unicode, and SendRefusalBilingual
 * appends an English sentence.
 */
#include "FaxPageLimit.h"

#include "GbkCodec.h"
#include "LocalText.h"
#include "StrUtil.h"

std::string FaxPageLimit::Refusal(int pages)
{
    if (pages <= kMaxPages)
        return std::string();
    return FormatString(LocalText("此传真超过了%d页"), kMaxPages);
}

QString FaxPageLimit::SendRefusal(int pages, bool withCover)
{
    // The cover counts as a page, so 15 pages with a cover make 16, which is over the limit of 15.
    const int total = pages + (withCover ? 1 : 0);
    const std::string refusal = Refusal(total);
    if (refusal.empty())
        return QString();
    return QStringLiteral("%1,不能发送:此传真共%2页%3.")
        .arg(GbkCodec::ToUnicode(refusal))
        .arg(total)
        .arg(withCover ? QStringLiteral("(含封面)") : QString());
}

QString FaxPageLimit::SendRefusalBilingual(int pages, bool withCover)
{
    const QString refusal = SendRefusal(pages, withCover);
    if (refusal.isEmpty())
        return refusal;
    return refusal + QStringLiteral(" The fax has %1 pages%2; the service sends at most %3.")
                         .arg(pages + (withCover ? 1 : 0))
                         .arg(withCover ? QStringLiteral(" (cover included)") : QString())
                         .arg(kMaxPages);
}
