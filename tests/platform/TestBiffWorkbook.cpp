/*
 * Tests the workbook reader against fixture files. Good workbooks must report each sheet's name,
 * hidden flag and type, and which sheet was saved as active. Copies of a good file that are cut
 * short or damaged in their compound-file structure must be refused, with no sheets left behind.
 * Damaged copies are written to a temporary folder before they are read.
 */
#include "BiffWorkbook.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The two parts are joined at compile time, so FAX_TEST_DATA_DIR must expand to a string literal.
QString Fixture(const char* name)
{
    return QStringLiteral(FAX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Returns an empty array when the file cannot be opened; the size check in the data function then
// fails loudly.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the value little-endian, so 0x00FFFFF0 becomes the bytes F0 FF FF 00; the caller keeps at
// + 3 inside the array.
void PutU32(QByteArray& bytes, int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
} // namespace

class TestBiffWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void sheetsAndTheActiveOne_data();
    void sheetsAndTheActiveOne();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();

private:
    QTemporaryDir m_dir;
};

void TestBiffWorkbook::sheetsAndTheActiveOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("hidden");
    QTest::addColumn<int>("active");
    // Names and hidden flags are listed in workbook order, and active is a zero-based index into
    // that list, so 1 means the second sheet.
    QTest::newRow("saved on the second sheet")
        << Fixture("active-second.xls") << QStringList{"说明", "客户", "其他"}
        << QList<bool>{false, false, false} << 1;
    // The hidden first sheet is not the one reported as active.
    QTest::newRow("a hidden first sheet")
        << Fixture("active-no-fax.xls") << QStringList{"旧客户", "说明", "客户"}
        << QList<bool>{true, false, false} << 1;
    QTest::newRow("saved on the first sheet")
        << Fixture("contacts.xls") << QStringList{"Contacts", "Other"} << QList<bool>{false, false}
        << 0;
}

void TestBiffWorkbook::sheetsAndTheActiveOne()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, hidden);
    QFETCH(int, active);
    BiffWorkbook book;
    QVERIFY(book.Read(file));
    QStringList readNames;
    QList<bool> readHidden;
    for (const BiffWorkbook::Sheet& sheet : book.Sheets())
    {
        readNames << sheet.name;
        readHidden << sheet.hidden;
        QCOMPARE(sheet.type, int(BiffWorkbook::Worksheet));
    }
    QCOMPARE(readNames, names);
    QCOMPARE(readHidden, hidden);
    QCOMPARE(book.ActiveSheet(), active);
    QVERIFY(!book.IsEncrypted());
}

void TestBiffWorkbook::damagedFilesAreRefused_data()
{
    // Each row damages a good workbook; none may be read past its end or
    // loop for ever (the sanitizer build watches the reads).
    const QByteArray good = ReadAll(Fixture("active-second.xls"));
    // The file must hold more than four 512-byte sectors, so the cuts below and the writes at
    // offsets 512 to 515 stay inside it.
    QVERIFY(good.size() > 2048);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a compound file") << QByteArray(4096, 'x');
    QTest::newRow("header only") << good.left(512);
    // Halving cuts through the middle of the structure, while dropping only the last 100 bytes
    // leaves the header and directory whole but shortens the last sector.
    QTest::newRow("cut in the middle") << good.left(good.size() / 2);
    QTest::newRow("cut before the end") << good.left(good.size() - 100);
    QByteArray selfLoop = good;
    PutU32(selfLoop, 0x4C, 0); // the FAT in sector 0 ...
    PutU32(selfLoop, 512, 0);  // ... whose first entry points at itself
    QTest::newRow("FAT chain in a loop") << selfLoop;
    QByteArray farSector = good;
    PutU32(farSector, 0x30, 0x00FFFFF0); // directory far past the end
    QTest::newRow("directory past the end") << farSector;
    QByteArray badShift = good;
    badShift[0x1E] = 30;
    QTest::newRow("absurd sector size") << badShift;
}

void TestBiffWorkbook::damagedFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("damaged.xls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    BiffWorkbook book;
    // Refusing is not enough: the reader must also leave no sheets behind from the partial read.
    QVERIFY(!book.Read(path));
    QVERIFY(book.Sheets().empty());
}

QTEST_GUILESS_MAIN(TestBiffWorkbook)
#include "TestBiffWorkbook.moc"
