/*
 * Builds the signed text line by line. FieldText takes each field from GBK to UTF-8 and refuses it
 * when it does not encode back to the same bytes or holds a control character. The first refused
 * field empties the whole statement and names its key in problem. FilesText lists the same files
 * in readable form for messages.
 */
#include "ReleaseStatement.h"

#include "GbkCodec.h"

#include <QStringList>

namespace
{
// The field as UTF-8; false when it would not read back as itself.
bool FieldText(const std::string& gbk, QByteArray& utf8)
{
    const QString text = GbkCodec::ToUnicode(gbk);
    // Round trip: a GBK field that decodes and encodes back to other bytes has no single UTF-8
    // form, so it is refused instead of signed.
    if (GbkCodec::FromUnicode(text) != gbk)
        return false;
    for (const QChar c : text)
    {
        // Below 0x20 includes '\n', which would let a file name start a line of its own, such as
        // "sha256=…"; 0x7F is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    utf8 = text.toUtf8();
    return true;
}

bool AddLine(QByteArray& statement, const char* key, const std::string& value, QString* problem)
{
    QByteArray text;
    if (!FieldText(value, text))
    {
        if (problem)
            *problem = QStringLiteral("its %1 holds a line break, a control character or text "
                                      "outside the local code page")
                           .arg(QLatin1String(key));
        return false;
    }
    statement += QByteArray(key) + '=' + text + '\n';
    return true;
}
} // namespace

QByteArray ReleaseStatement::Of(const StuUpgradeModule& module, const QByteArray& sha256Hex,
                                QString* problem)
{
    // Fields follow in a fixed order, module then packed then sha256, then file, version and
    // folder for each file in description order; any reordering changes the signed bytes.
    QByteArray statement = QByteArray(kFirstLine) + '\n';
    if (!AddLine(statement, "module", module.name, problem) ||
        !AddLine(statement, "packed", module.isPack ? "1" : "0", problem) ||
        !AddLine(statement, "sha256", sha256Hex.toLower().toStdString(), problem))
        return QByteArray();
    for (const StuUpgradeFile& file : module.files)
    {
        if (!AddLine(statement, "file", file.name, problem) ||
            !AddLine(statement, "version", file.ver, problem) ||
            !AddLine(statement, "folder", file.dir, problem))
            return QByteArray();
    }
    return statement;
}

QString ReleaseStatement::FilesText(const StuUpgradeModule& module)
{
    QStringList files;
    for (const StuUpgradeFile& file : module.files)
        files << GbkCodec::ToUnicode(file.dir + file.name) + QLatin1Char(' ') +
                     GbkCodec::ToUnicode(file.ver);
    return files.join(QStringLiteral(", "));
}
