#pragma once

#include "CoverTemplate.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

struct FAX_INFO_CREATE;

// The cover page of a created fax: which templates there are (the files of
// "Resources/Cover/" in the program folder), what goes on the page (the
// compose record, the account from the login answer, the sender name and
// phone of the options dialog), and the page put in front of the fax image
// when the fax is uploaded. A row of a fax to many numbers goes to the
// server as one image for all its numbers, so its cover names the recipient
// only when the row has one number, and says "多个收件人" with the count
// otherwise.
class CoverSheet
{
public:
    // One template file: its name without ".xml" (what a fax stores) and the
    // title it gives itself.
    struct Choice
    {
        QString name;
        QString title;
    };
    // The templates of the folder, "plain" first, the rest by name. A file
    // that does not load is listed under its file name.
    static QVector<Choice> Templates();

    // The template of that name. A missing or damaged one gives the plain
    // template, and warning tells the user why (empty when all is well).
    static CoverTemplate TemplateNamed(const QString& name, QString* warning);

    // The recipient line of a row: "name <number>" (or the number alone)
    // for one number, "多个收件人 (N 个号码)" for several. calledText is the
    // recipients text of the compose window, where names stand before the
    // numbers.
    static QString RecipientLine(const QString& calledText, const QStringList& rowNumbers);

    // What the page says about the fax itself.
    struct Content
    {
        QString to;
        QString subject;
        QString note;
        int pages = 0;   // of the whole fax, the cover included; 0 not known yet
        qint64 when = 0; // seconds since the epoch; the sending time
    };
    // The fields of a template, with the sender's from the settings.
    static QMap<QString, QString> Fields(const Content& content);

    // A row's cover as read from the settings and the login (the page count
    // is left to Prepend). warning tells of a damaged template the plain one
    // stood in for. On the GUI thread.
    struct Page
    {
        CoverTemplate cover;
        QMap<QString, QString> fields;
    };
    static Page PageOf(const FAX_INFO_CREATE& row, QString* warning);
    // Writes the page followed by the pages of image to output (a fax TIFF;
    // paths in the local code page); pages gets the page count of the
    // result. False with error set when anything fails; output is then left
    // as it was. Touches nothing but the two files: safe on a worker thread.
    static bool Prepend(Page page, const std::string& image, const std::string& output, int* pages,
                        QString* error);
    // Both at once, on the GUI thread.
    static bool Prepend(const FAX_INFO_CREATE& row, const std::string& image,
                        const std::string& output, int* pages, QString* error, QString* warning);

    // The sender's name and phone of the options dialog, per user.
    static QString SenderName();
    static QString SenderPhone();
    static void SetSender(const QString& name, const QString& phone);

    // Seam for tests: the folder the templates are read from ("" for the
    // program folder's).
    static void SetTemplateFolder(const QString& folder);
    static QString TemplateFolder();
};
