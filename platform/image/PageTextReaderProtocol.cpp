/*
 * Builds and parses the lines of the reader protocol. Request and ParseRequest carry a page number
 * and a percent-encoded path. Ready, Text and Failure form the reader's replies, and ParseReply
 * turns a reply line back into its kind, length or reason.
 */
#include "PageTextReaderProtocol.h"

namespace PageTextReaderProtocol
{
namespace
{
// Larger than any page's text: a length beyond it is a garbled reply.
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;
} // namespace

QByteArray Request(const QString& image, int page)
{
    // toPercentEncoding keeps '/' but encodes spaces, newlines and other bytes, so page 2 of "/a
    // b/c.tif" goes out as "2 /a%20b/c.tif\n".
    return QByteArray::number(page) + ' ' + image.toUtf8().toPercentEncoding("/") + '\n';
}

bool ParseRequest(const QByteArray& line, QString* image, int* page)
{
    const QByteArray trimmed = line.endsWith('\n') ? line.chopped(1) : line;
    const int space = trimmed.indexOf(' ');
    // A line with no space, one that starts with the space (no page) or one that ends at it (no
    // path) is rejected.
    if (space <= 0 || space == trimmed.size() - 1)
        return false;
    bool number = false;
    *page = trimmed.left(space).toInt(&number);
    *image = QString::fromUtf8(QByteArray::fromPercentEncoding(trimmed.mid(space + 1)));
    // The path is decoded even when the number does not parse, so only the returned value says
    // whether image and page mean anything. Page 0 and negative pages are rejected.
    return number && *page >= 1;
}

QByteArray Ready()
{
    return "READY\n";
}

QByteArray Text(const QByteArray& utf8)
{
    return "TEXT " + QByteArray::number(utf8.size()) + '\n' + utf8;
}

QByteArray Failure(const QString& reason)
{
    QString oneLine = reason.simplified();
    if (oneLine.isEmpty())
        oneLine = QStringLiteral("failed");
    return "FAIL " + oneLine.toUtf8() + '\n';
}

Reply ParseReply(const QByteArray& line)
{
    const QByteArray trimmed = line.endsWith('\n') ? line.chopped(1) : line;
    Reply reply;
    if (trimmed == "READY")
        reply.kind = Reply::Ready;
    else if (trimmed.startsWith("FAIL "))
    {
        reply.kind = Reply::Failure;
        reply.reason = QString::fromUtf8(trimmed.mid(5));
    }
    else if (trimmed.startsWith("TEXT "))
    {
        bool number = false;
        reply.length = trimmed.mid(5).toLongLong(&number);
        // A length that does not parse, is negative or is past kMaxTextBytes leaves the kind
        // Invalid, as any other line does.
        if (number && reply.length >= 0 && reply.length <= kMaxTextBytes)
            reply.kind = Reply::Text;
    }
    return reply;
}
} // namespace PageTextReaderProtocol
