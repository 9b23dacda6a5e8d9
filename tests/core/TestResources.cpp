/*
 * Checks the pictures and the sample spreadsheet built into the program's Qt resources. Groups()
 * lists each resource prefix, an optional folder, one expected size and its files, and
 * ResourcePath turns every file into a ":/" path that becomes one data row, so each picture is
 * loaded and its size compared. Other tests prove that wrongly cased paths and a style sheet do
 * not resolve, that the transparent picture has no visible pixel and that the two application
 * icons are byte-identical. The spreadsheet is first copied out to a temporary file by SampleCopy,
 * then read through FreeXL for its cell texts and through BiffWorkbook's raw records for column
 * widths and row heights.
 */
#include "BiffWorkbook.h"

#include <freexl.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

// The windows find their pictures by fixed paths; a missing or resized picture
// shows as a blank button or a stretched icon, so every path and size is checked.
class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void pictureHasItsSize_data();
    void pictureHasItsSize();
    void lookupsThatMustFail_data();
    void lookupsThatMustFail();
    void transparentPictureHasNoVisiblePixel();
    void applicationIconsAreTheSamePicture();
    void sampleSpreadsheetHoldsThreeContacts();
    void sampleSpreadsheetColumnsAndRows();
};

namespace
{
// One table entry: every file in it lives under the same prefix and folder and must have exactly
// width by height pixels; an empty folder means the file sits directly under Resources.
struct Group
{
    const char* prefix;
    const char* folder;
    int width;
    int height;
    QStringList files;
};

QList<Group> Groups()
{
    return {
        {"other", "", 161, 50, {"infoTag.png"}},
        {"other", "", 16, 16, {"transparent.png"}},
        {"png_selectPeople",
         "png_selectPeople",
         60,
         25,
         {"sel_SelToRight.png", "sel_AllToright.png", "sel_selToLeft.png", "sel_AllToLeft.png"}},
        {"png_book",
         "png_book",
         32,
         32,
         {"book_NewFax.png", "book_modC.png", "book_addG.png", "addC.png", "book_Import.png",
          "book_delG.png", "book_delC.png"}},
        {"png_book", "png_book", 16, 18, {"book_Node.png", "book_People.png", "book_Key.png"}},
        {"png_book", "png_book", 16, 16, {"book_search.png"}},
        {"png_book", "png_book", 485, 353, {"book_Excel.png"}},
        {"png_main",
         "png_main",
         42,
         33,
         {"receive.png", "write.png", "empty.png", "ChangeSend.png", "shouda.png", "send.png",
          "address.png", "delete.png", "qian.png"}},
        {"png_main",
         "png_main",
         48,
         48,
         {"QT_Tessary.png", "Tessary.png", "CreateFaxDlg.png", "BookDlg.png"}},
        {"png_main", "png_main", 32, 32, {"shezhi.png", "exit.png"}},
        {"png_main", "png_main", 396, 90, {"about.png"}},
        {"png_main",
         "png_main",
         16,
         16,
         {"FaxLogo_16x16.png",   "main_1.png",          "main_2.png",         "main_3.png",
          "main_4.png",          "main_5.png",          "main_6.png",         "main_7.png",
          "main_8.png",          "main_9.png",          "windows.png",        "rotateLeft.png",
          "rotateRight.png",     "main_group.png",      "main_about.png",     "main_gpFaild.png",
          "main_userInfo.png",   "main_SaveAs.png",     "main_feedback.png",  "main_ModifyPass.png",
          "main_homePage.png",   "main_Restore.png",    "main_Lastpage.png",  "main_NextPage.png",
          "againList.png",       "main_upgrade.png",    "main_FaxListen.png", "main_Option.png",
          "main_RotateLeft.png", "main_RotateRight.png"}},
        {"png_createFax",
         "png_createfax",
         32,
         32,
         {"receive.png", "ChangeSend.png", "send.png", "create_tianjia.png", "create_baocun.png",
          "denghou.png"}},
        {"png_createFax", "png_createfax", 16, 16, {"Create_Up.png", "Create_Down.png"}},
    };
}

// Builds the resource path from its parts, for example ("png_book", "png_book", "book_Key.png")
// gives ":/png_book/Resources/png_book/book_Key.png", and ("other", "", "infoTag.png") gives
// ":/other/Resources/infoTag.png" with no folder level.
QString ResourcePath(const QString& prefix, const QString& folder, const QString& file)
{
    QString path = ":/" + prefix + "/Resources/";
    if (!folder.isEmpty())
        path += folder + "/";
    return path + file;
}
} // namespace

void TestResources::pictureHasItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    int count = 0;
    // Each file gets its own row named by its path, so a failure names the picture; the same file
    // name may appear in two groups, as receive.png does under png_main and png_createFax.
    for (const Group& group : Groups())
        for (const QString& file : group.files)
        {
            const QString path = ResourcePath(group.prefix, group.folder, file);
            QTest::newRow(qPrintable(path)) << path << QSize(group.width, group.height);
            ++count;
        }
    // The group lists add up to 72 files (2 + 4 + 11 + 1 + 1 + 15 + 1 + 30 + 6 + 1 more by group),
    // so a file dropped from or added to the table without updating this count fails here rather
    // than going unchecked.
    QCOMPARE(count, 72);
}

void TestResources::pictureHasItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // A path that does not resolve gives a null image, which the next check reports with the path
    // before the size is compared.
    QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
}

void TestResources::lookupsThatMustFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("skin style sheet") << ":/skins/Resources/default.qss";
    // Resource paths are case-sensitive: only the prefix "png_createFax" with the folder
    // "png_createfax", as in Groups(), reaches the pictures, and these two rows swap the casing to
    // prove that neither mix resolves.
    QTest::newRow("prefix in folder case") << ":/png_createfax/Resources/png_createfax/send.png";
    QTest::newRow("folder in prefix case") << ":/png_createFax/Resources/png_createFax/send.png";
}

void TestResources::lookupsThatMustFail()
{
    QFETCH(QString, path);
    QVERIFY(!QFile::exists(path));
}

void TestResources::transparentPictureHasNoVisiblePixel()
{
    // Converting to ARGB32 makes qAlpha read a real alpha channel whatever format the file was
    // stored in.
    const QImage image =
        QImage(":/other/Resources/transparent.png").convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void TestResources::applicationIconsAreTheSamePicture()
{
    QFile a(":/png_main/Resources/png_main/QT_Tessary.png");
    QFile b(":/png_main/Resources/png_main/Tessary.png");
    // Both files are opened before any reading, and readAll compares every byte, so a picture that
    // merely looks the same still fails.
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
}

namespace
{
// The sample copied out of the resources, as the number-import dialog does.
class SampleCopy
{
public:
    // m_dir is declared before m_path, so the temporary directory already exists when its filePath
    // is taken here; swapping the two declarations would read from an unbuilt member.
    SampleCopy() : m_path(m_dir.filePath(QStringLiteral("example.xls")))
    {
        // A failed copy only leaves m_ok false; each test checks Ok() before opening the file.
        m_ok = QFile::copy(QStringLiteral(":/other/Resources/example.xls"), m_path);
    }
    bool Ok() const { return m_ok; }
    QString Path() const { return m_path; }

private:
    // Removing the directory when the SampleCopy goes out of scope also removes the copied sample.
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
};

// Gives the cell's text, an empty string for an empty cell, or a marker in angle brackets when the
// cell cannot be read or holds no text; the markers never match the patterns below or an empty
// title, so a wrong cell always fails with its marker in the message.
QString TextCell(const void* xls, unsigned row, unsigned short column)
{
    FreeXL_CellValue cell;
    if (freexl_get_cell_value(xls, row, column, &cell) != FREEXL_OK)
        return QStringLiteral("<unreadable>");
    if (cell.type == FREEXL_CELL_NULL)
        return QString();
    // Both inline text and shared-string text count as text; numbers, dates and other types fall
    // to the marker.
    if (cell.type != FREEXL_CELL_TEXT && cell.type != FREEXL_CELL_SST_TEXT)
        return QStringLiteral("<not text>");
    return QString::fromUtf8(cell.value.text_value);
}
} // namespace

void TestResources::sampleSpreadsheetHoldsThreeContacts()
{
    SampleCopy sample;
    QVERIFY(sample.Ok());
    const void* xls = nullptr;
    // FreeXL is a C library that opens a file by its name, which is why the resource is copied out
    // first; encodeName gives the name in the file system's encoding.
    QCOMPARE(freexl_open(QFile::encodeName(sample.Path()).constData(), &xls), FREEXL_OK);
    unsigned int sheets = 0;
    QCOMPARE(freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &sheets), FREEXL_OK);
    QCOMPARE(sheets, 1u);
    const char* name = nullptr;
    QCOMPARE(freexl_get_worksheet_name(xls, 0, &name), FREEXL_OK);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("test"));
    QCOMPARE(freexl_select_active_worksheet(xls, 0), FREEXL_OK);
    unsigned int rows = 0;
    unsigned short columns = 0;
    QCOMPARE(freexl_worksheet_dimensions(xls, &rows, &columns), FREEXL_OK);
    // Four rows and four columns: the title row plus the three contacts, each with four fields.
    QCOMPARE(rows, 4u);
    QCOMPARE(columns, (unsigned short)4);

    // The only title is the one the contact import looks for.
    QCOMPARE(TextCell(xls, 0, 0), QString());
    QCOMPARE(TextCell(xls, 0, 1), QStringLiteral("传真"));
    QCOMPARE(TextCell(xls, 0, 2), QString());
    QCOMPARE(TextCell(xls, 0, 3), QString());
    // A fax number is 0, a digit 1 to 9, then ten more digits, twelve in all; a mobile number is
    // eleven digits starting 13 to 19.
    const QRegularExpression fax(QStringLiteral("^0[1-9][0-9]{10}$"));
    const QRegularExpression mobile(QStringLiteral("^1[3-9][0-9]{9}$"));
    // The first and last fields only need to be one or more characters without white space.
    const QRegularExpression words(QStringLiteral("^\\S+$"));
    QSet<QString> faxNumbers;
    for (unsigned row = 1; row <= 3; ++row)
    {
        QVERIFY2(words.match(TextCell(xls, row, 0)).hasMatch(), qPrintable(TextCell(xls, row, 0)));
        QVERIFY2(fax.match(TextCell(xls, row, 1)).hasMatch(), qPrintable(TextCell(xls, row, 1)));
        QVERIFY2(mobile.match(TextCell(xls, row, 2)).hasMatch(), qPrintable(TextCell(xls, row, 2)));
        QVERIFY2(words.match(TextCell(xls, row, 3)).hasMatch(), qPrintable(TextCell(xls, row, 3)));
        faxNumbers << TextCell(xls, row, 1);
    }
    // The set keeps each fax number once, so three entries mean the three contacts have distinct
    // fax numbers.
    QCOMPARE(faxNumbers.size(), 3);
    freexl_close(xls);
}

void TestResources::sampleSpreadsheetColumnsAndRows()
{
    SampleCopy sample;
    QVERIFY(sample.Ok());
    BiffWorkbook book;
    QVERIFY(book.Read(sample.Path()));
    QCOMPARE(int(book.Sheets().size()), 1);
    std::map<int, double> widths; // column -> width in characters
    std::map<int, int> heights;   // row -> height in twips
    int defaultWidth = 0;
    int defaultHeight = 0;
    // Starts reading at the first sheet's BOF record, whose offset the workbook found while
    // reading.
    uint32_t pos = book.Sheets()[0].bofOffset;
    BiffWorkbook::Record record;
    // Consumes the BOF itself so the loop below begins with the sheet's first real record.
    BiffWorkbook::NextRecord(book.Stream(), &pos, &record); // the sheet's BOF
    // Reads a little-endian 16-bit value at a byte offset, for example bytes 00 11 give 0x1100,
    // which is 4352.
    auto u16 = [&record](int at)
    { return int(uint8_t(record.data[at])) | (int(uint8_t(record.data[at + 1])) << 8); };
    // Stops at the sheet's EOF record or when no record can be read.
    while (BiffWorkbook::NextRecord(book.Stream(), &pos, &record) && record.type != 0x000A)
    {
        if (record.type == 0x007D) // COLINFO: first, last, width in 1/256 characters
            for (int column = u16(0); column <= u16(2); ++column)
                widths[column] = u16(4) / 256.0;
        else if (record.type == 0x0055) // DEFCOLWIDTH
            defaultWidth = u16(0);
        else if (record.type == 0x0225) // DEFAULTROWHEIGHT: flags, height
            defaultHeight = u16(2);
        else if (record.type == 0x0208) // ROW: row, columns, height
            heights[u16(0)] = u16(6) & 0x7FFF;
    }
    // Each of the four used columns has its own width, all different from the default of 9
    // characters.
    QCOMPARE(widths, (std::map<int, double>{{0, 10.25}, {1, 17}, {2, 18.25}, {3, 11.75}}));
    QCOMPARE(defaultWidth, 9);
    QCOMPARE(defaultHeight, 285);
    QCOMPARE(heights, (std::map<int, int>{{0, 285}, {1, 285}, {2, 285}, {3, 285}}));
}

QTEST_GUILESS_MAIN(TestResources)
#include "TestResources.moc"
