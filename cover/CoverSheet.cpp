/*
 * Builds the cover page that goes in front of an uploaded fax image. It lists the template files
 * of a folder and loads one by its stored name, falling back to the built-in plain template. It
 * fills the template's named fields from the compose row, the per-user settings and the logged-in
 * account, then writes the rendered page and the fax's own pages into a new fax TIFF. A row goes
 * first through PageOf, which reads the settings and the account, and then through Prepend, which
 * touches only the two files; the row overload runs both in that order. The template folder is a
 * process-wide value: SetTemplateFolder sets it and every lookup reads it.
 */
#include "CoverSheet.h"

#include "AppDir.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "FaxImageFile.h"
#include "FaxInfoTypes.h"
#include "FaxTiffWriter.h"
#include "FaxTime.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "UserHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace
{
// The stored name of the built-in template. Templates always lists it first under a fixed title,
// whether or not a file of that name exists in the folder.
const char kPlainName[] = "plain";
// The settings path under which the sender name and phone are kept for each user.
const char kSenderPath[] = "Root.Cover";

// A function-local static, so the override exists before its first use; an empty value means the
// shipped folder is used.
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

QString AccountName()
{
    // With no user host or no current user the account field comes out empty instead of failing.
    IUserHost* host = GetUserHost();
    CObjCurrentUser* user = host ? host->GetCurrentUser() : nullptr;
    return user ? GbkCodec::ToUnicode(user->GetAccount()) : QString();
}

// The name typed before a number in the recipients text ("张三<0101234567>;"),
// empty when there is none.
QString NameBefore(const QString& calledText, const QString& number)
{
    // Each ';'-separated piece is checked in turn, and the first one whose bracketed number
    // matches wins. For the piece " 李四 <0201234> " and the number 0201234, it returns "李四"; a
    // piece without '<' is skipped.
    for (const QString& piece : calledText.split(QLatin1Char(';')))
    {
        const int open = piece.indexOf(QLatin1Char('<'));
        // section(..., 0, 0) keeps the text before the first '>', or the whole rest of the piece
        // when there is no '>'. The result is trimmed before it is compared with number.
        if (open < 0 || piece.mid(open + 1).section(QLatin1Char('>'), 0, 0).trimmed() != number)
            continue;
        return piece.left(open).trimmed();
    }
    return QString();
}
} // namespace

void CoverSheet::SetTemplateFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString CoverSheet::TemplateFolder()
{
    // A folder set for tests takes priority over the shipped one.
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    // The shipped path is a GBK path and is converted before Qt uses it.
    return GbkCodec::PathFromGbk(GetShippedPath("Resources/Cover/"));
}

QVector<CoverSheet::Choice> CoverSheet::Templates()
{
    QVector<Choice> choices;
    // Only regular *.xml files are taken, sorted by name, so the list after "plain" is in
    // file-name order.
    const QFileInfoList files =
        QDir(TemplateFolder()).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
    {
        QString error;
        // A file that does not load still gets a choice, titled by its base name instead of its
        // own title.
        const CoverTemplate cover = CoverTemplate::Load(file.filePath(), &error);
        choices.append(
            {file.completeBaseName(), cover.IsValid() ? cover.Title() : file.completeBaseName()});
    }
    // The plain one first, whether its file is there or not: it is built in.
    const auto plain =
        std::find_if(choices.begin(), choices.end(),
                     [](const Choice& c) { return c.name == QLatin1String(kPlainName); });
    // Any "plain" file is removed first, so the built-in entry appears exactly once, at the front.
    if (plain != choices.end())
        choices.erase(plain);
    choices.prepend({QString::fromLatin1(kPlainName), QStringLiteral("普通")});
    return choices;
}

CoverTemplate CoverSheet::TemplateNamed(const QString& name, QString* warning)
{
    // warning must not be null. Clearing it first means a successful load leaves it empty.
    warning->clear();
    // A stored name is a plain file name; anything else cannot be ours.
    static const QRegularExpression fileName(QStringLiteral("^[\\w\\-\\.]+$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QString error;
    // Only word characters, '-' and '.' are accepted, with no leading dot. Names such as "../x",
    // "a/b" or ".x" are turned away, so the path built below names a file directly inside the
    // template folder.
    if (fileName.match(name).hasMatch() && !name.startsWith(QLatin1Char('.')))
    {
        const CoverTemplate cover =
            CoverTemplate::Load(QDir(TemplateFolder()).filePath(name + ".xml"), &error);
        // A file that fails to load falls through to the warning, carrying the loader's error
        // text.
        if (cover.IsValid())
            return cover;
    }
    else
    {
        error = QStringLiteral("名称不合规");
    }
    *warning =
        QStringLiteral("封面模板 \"%1\" 已损坏或找不到(%2),已改用普通封面。").arg(name, error);
    // Both a rejected name and a failed load end here with the plain template.
    return CoverTemplate::BuiltInPlain();
}

QString CoverSheet::RecipientLine(const QString& calledText, const QStringList& rowNumbers)
{
    // With three numbers, for example, this gives "多个收件人 (3 个号码)". An empty list gives an empty
    // line.
    if (rowNumbers.size() > 1)
        return QStringLiteral("多个收件人 (%1 个号码)").arg(rowNumbers.size());
    if (rowNumbers.isEmpty())
        return QString();
    const QString number = rowNumbers.first();
    const QString name = NameBefore(calledText, number);
    // When no name stands before the number in calledText, the number alone is the line.
    return name.isEmpty() ? number : name + QStringLiteral(" <") + number + QLatin1Char('>');
}

QMap<QString, QString> CoverSheet::Fields(const Content& content)
{
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("to"), content.to);
    fields.insert(QStringLiteral("subject"), content.subject);
    fields.insert(QStringLiteral("note"), content.note);
    // A count of zero or less shows a dash; Prepend overwrites this field with the real total.
    fields.insert(QStringLiteral("pages"),
                  content.pages > 0 ? QString::number(content.pages) : QStringLiteral("—"));
    // The seconds value is narrowed to 32 bits for FaxTime.
    fields.insert(QStringLiteral("date"), FaxTime::MinuteText(uint32_t(content.when)));
    fields.insert(QStringLiteral("company"),
                  GbkCodec::ToUnicode(CObjConfig::GetString(CONFIG_COMPANY_NAME, std::string())));
    fields.insert(QStringLiteral("account"), AccountName());
    fields.insert(QStringLiteral("sender"), SenderName());
    fields.insert(QStringLiteral("phone"), SenderPhone());
    return fields;
}

CoverSheet::Page CoverSheet::PageOf(const FAX_INFO_CREATE& row, QString* warning)
{
    Page page;
    // A bad or missing template name yields the plain template and fills warning.
    page.cover = TemplateNamed(GbkCodec::ToUnicode(row.cover_name), warning);
    Content content;
    content.to = GbkCodec::ToUnicode(row.cover_to);
    content.subject = GbkCodec::ToUnicode(row.fax_subject);
    content.note = GbkCodec::ToUnicode(row.cover_note);
    // A non-zero time_fix is the fax's fixed sending time; otherwise the current time is used.
    // pages stays 0 here, so the page count shows a dash until Prepend.
    content.when = row.time_fix != 0 ? qint64(row.time_fix) : QDateTime::currentSecsSinceEpoch();
    page.fields = Fields(content);
    return page;
}

// page is taken by value, so overwriting its pages field does not touch the caller's copy.
bool CoverSheet::Prepend(Page page, const std::string& image, const std::string& output, int* pages,
                         QString* error)
{
    FaxImageFile body;
    // A body that cannot be opened or has no pages fails before output is created.
    if (!body.Open(GbkCodec::PathFromGbk(image)) || body.PageCount() <= 0)
    {
        *error = QStringLiteral("传真图片无法读取");
        return false;
    }
    // A body of 3 pages gives a total of 4, and the cover's pages field shows 4.
    const int total = body.PageCount() + 1;
    page.fields.insert(QStringLiteral("pages"), QString::number(total));
    FaxTiffWriter writer(NativePath(output));
    // Short-circuiting keeps the order: writer open, cover page, body pages, commit. The first
    // failure stops the chain, and the writer's error text goes into error.
    if (!writer.IsOpen() || !writer.AddImagePage(page.cover.Render(page.fields)) ||
        !writer.AddAllPages(body, FaxTiffWriter::CopyRule::AnyBilevel) || !writer.Commit())
    {
        *error = QStringLiteral("封面页无法写入: %1").arg(writer.ErrorString());
        return false;
    }
    *pages = total;
    return true;
}

bool CoverSheet::Prepend(const FAX_INFO_CREATE& row, const std::string& image,
                         const std::string& output, int* pages, QString* error, QString* warning)
{
    // PageOf runs first, so warning is set even when Prepend then fails.
    return Prepend(PageOf(row, warning), image, output, pages, error);
}

QString CoverSheet::SenderName()
{
    // The value is kept in GBK in the per-user settings and decoded here.
    return GbkCodec::ToUnicode(GetConfig()->GetUserValue(kSenderPath, "SenderName"));
}

QString CoverSheet::SenderPhone()
{
    return GbkCodec::ToUnicode(GetConfig()->GetUserValue(kSenderPath, "SenderPhone"));
}

void CoverSheet::SetSender(const QString& name, const QString& phone)
{
    // Name and phone are written as two separate settings values.
    GetConfig()->SetUserValue(kSenderPath, "SenderName", GbkCodec::FromUnicode(name));
    GetConfig()->SetUserValue(kSenderPath, "SenderPhone", GbkCodec::FromUnicode(phone));
}
