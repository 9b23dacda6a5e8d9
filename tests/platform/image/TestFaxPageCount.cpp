#include "CExFun.h"
#include "CRenderlo.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "PageWatch.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A little-endian TIFF of 8 x 8 one-bit pages, each its strip (8 bytes)
// followed by its directory of nine entries.
constexpr int kEntries = 9;
constexpr int kDirectoryBytes = 2 + kEntries * 12 + 4;
constexpr int kPageBytes = 8 + kDirectoryBytes;

int DirectoryAt(int page)
{
    return 8 + page * kPageBytes + 8;
}

void Put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, quint32 value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutEntry(QByteArray& out, quint16 tag, quint16 type, quint32 value)
{
    Put16(out, tag);
    Put16(out, type);
    Put32(out, 1);
    if (type == 3)
    {
        Put16(out, value);
        Put16(out, 0);
    }
    else
        Put32(out, value);
}

// Pages in chain order, true for a thumbnail (a reduced-resolution subfile).
// The last directory links to linkOfLast: 0 ends the chain.
QByteArray Tiff(const QVector<bool>& thumbnails, quint32 linkOfLast = 0)
{
    QByteArray out("II*\0", 4);
    Put32(out, thumbnails.isEmpty() ? 0 : quint32(DirectoryAt(0)));
    for (int i = 0; i < thumbnails.size(); ++i)
    {
        const quint32 strip = quint32(out.size());
        out.append(QByteArray(8, char(i % 2 ? 0xFF : 0x00)));
        Put16(out, kEntries);
        PutEntry(out, 254, 4, thumbnails[i] ? 1 : 0); // NewSubfileType
        PutEntry(out, 256, 3, 8);                     // width
        PutEntry(out, 257, 3, 8);                     // length
        PutEntry(out, 258, 3, 1);                     // bits per sample
        PutEntry(out, 259, 3, 1);                     // no compression
        PutEntry(out, 262, 3, 0);                     // white is zero
        PutEntry(out, 273, 4, strip);                 // strip offset
        PutEntry(out, 278, 3, 8);                     // rows per strip
        PutEntry(out, 279, 4, 8);                     // strip bytes
        const bool last = i + 1 == thumbnails.size();
        Put32(out, last ? linkOfLast : quint32(DirectoryAt(i + 1)));
    }
    return out;
}

QVector<bool> Pages(int count)
{
    return QVector<bool>(count, false);
}
} // namespace

// The one page count of a fax (FaxImageFile::CountPages): the same for a file
// and for its bytes in memory, and for a file still being written
// (CountWrittenPages) short of the page whose directory is not whole yet.
class TestFaxPageCount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void counts_data();
    void counts();
    void formerCountersAgree_data();
    void formerCountersAgree();

private:
    QString Write(const QByteArray& bytes, const QString& name);
    QTemporaryDir m_dir;
};

void TestFaxPageCount::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestFaxPageCount::Write(const QByteArray& bytes, const QString& name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestFaxPageCount::counts_data()
{
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("written"); // CountWrittenPages
    const QByteArray three = Tiff(Pages(3));
    QTest::newRow("three pages") << three << 3 << 3;
    QTest::newRow("a thumbnail between two pages") << Tiff({false, true, false}) << 2 << 2;
    QTest::newRow("a thumbnail last") << Tiff({false, false, true}) << 2 << 2;
    QTest::newRow("nothing but a thumbnail") << Tiff({true}) << 1 << 1;
    // A chain that turns back ends there: the pages before the loop.
    QTest::newRow("last page links back to the first")
        << Tiff(Pages(3), quint32(DirectoryAt(0))) << 3 << 3;
    QTest::newRow("second page links to itself")
        << Tiff(Pages(2), quint32(DirectoryAt(1))) << 2 << 2;
    // A directory the chain names but that cannot be read is a page lost:
    // it counts, though it is not written (yet).
    QTest::newRow("cut inside the last directory")
        << three.left(DirectoryAt(2) + 2 + 3 * 12) << 3 << 2;
    QTest::newRow("cut before the last directory's entries")
        << three.left(DirectoryAt(2) + 2) << 3 << 2;
    QTest::newRow("cut inside the last directory's link")
        << three.left(DirectoryAt(2) + kDirectoryBytes - 2) << 3 << 2;
    QTest::newRow("last link points past the end") << Tiff(Pages(3), 0x7FFFFFF0u) << 4 << 3;
    QTest::newRow("one page over the cap") << Tiff(Pages(FaxImageFile::kMaxPages + 1))
                                           << FaxImageFile::kMaxPages << FaxImageFile::kMaxPages;
    QTest::newRow("header alone") << three.left(8) << 0 << 0;
    QTest::newRow("no TIFF") << QByteArray("%PDF-1.4 and more") << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
}

void TestFaxPageCount::counts()
{
    QFETCH(QByteArray, tiff);
    QFETCH(int, pages);
    QFETCH(int, written);
    const QString path = Write(tiff, QStringLiteral("fax.tif"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(FaxImageFile::CountPages(path), pages);
    QCOMPARE(FaxImageFile::CountPages(tiff), pages);
    QCOMPARE(FaxImageFile::CountWrittenPages(path), written);
    FaxImageFile file;
    if (pages > 0)
    {
        QVERIFY(file.Open(path));
        QCOMPARE(file.PageCount(), pages);
    }
    QCOMPARE(FaxImageFile::CountPages(m_dir.filePath(QStringLiteral("missing.tif"))), 0);
}

void TestFaxPageCount::formerCountersAgree_data()
{
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<int>("pages");
    QTest::newRow("a thumbnail between two pages") << Tiff({false, true, false}) << 2;
    QTest::newRow("last page links back to the first")
        << Tiff(Pages(3), quint32(DirectoryAt(0))) << 3;
}

// The fax lists, the converter and the conversion's progress counted apart
// before (the progress counted thumbnails); they count alike now.
void TestFaxPageCount::formerCountersAgree()
{
    QFETCH(QByteArray, tiff);
    QFETCH(int, pages);
    const QString path = Write(tiff, QStringLiteral("传真.tif"));
    QVERIFY(!path.isEmpty());
    const std::string gbk = GbkCodec::PathToGbk(path);
    QCOMPARE(CExFun::CountTiffPages(gbk), pages);
    QCOMPARE(CRenderlo().GetTiffPageCount(gbk.c_str()), pages);
    QCOMPARE(PageWatch::WrittenPages(QFile::encodeName(path).toStdString()), pages);
}

QTEST_GUILESS_MAIN(TestFaxPageCount)
#include "TestFaxPageCount.moc"
