#include "FaxTiffPages.h"
#include "StripDigest.h"
#include "TiffFixture.h"
#include "WholeFaxMark.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The mark a fax file the client wrote carries: it holds for that file as
// it was marked, and for nothing else - not once the file's bytes, size,
// time, directories or strips changed (its time put back or not), nor for a
// copy or a file put in its place, nor in its older form without the
// strips' digest.
class TestWholeFaxMark : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void holdsUntilTheFileChanges_data();
    void holdsUntilTheFileChanges();
    void onlyAReadableTiffIsMarked();
    void olderMarkVouchesForNothing();
    void copyIsMarkedOnlyAsTheMarkVouches_data();
    void copyIsMarkedOnlyAsTheMarkVouches();
    void stripSums_data();
    void stripSums();

private:
    std::string Native(const QString& name) const
    {
        return QFile::encodeName(m_dir->filePath(name)).toStdString();
    }
    bool WriteFax(const QString& name, int pages) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace
{
struct timespec MTimeOf(const std::string& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_mtim;
}

// Sets the file's time of last change, as a program that writes and then
// restores it does.
bool SetMTime(const std::string& path, struct timespec when)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool Rewrite(const std::string& path, qint64 at, const QByteArray& bytes)
{
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(bytes) == bytes.size();
}

// Where the first page's strip byte count lies in a little-endian file of
// one strip a page (its value inline in the entry); -1 when not found.
qint64 FirstStripBytesEntry(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 ifd = qFromLittleEndian<quint32>(data + 4);
    const quint16 entries = qFromLittleEndian<quint16>(data + ifd);
    for (quint16 i = 0; i < entries; ++i)
    {
        const quint32 entry = ifd + 2 + i * 12u;
        if (qFromLittleEndian<quint16>(data + entry) == 279) // StripByteCounts
            return qint64(entry) + 8;
    }
    return -1;
}
} // namespace

void TestWholeFaxMark::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestWholeFaxMark::WriteFax(const QString& name, int pages) const
{
    QVector<TiffFixture::Page> list(pages);
    return TiffFixture::Write(m_dir->filePath(name), list);
}

void TestWholeFaxMark::holdsUntilTheFileChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("holds");
    QTest::newRow("unchanged") << "none" << true;
    QTest::newRow("renamed: the mark goes with the file") << "rename" << true;
    QTest::newRow("a byte rewritten") << "rewrite 1" << false;
    QTest::newRow("a byte of page 1's strip rewritten, its time put back")
        << "rewrite 1, time back" << false;
    QTest::newRow("a byte of page 2's strip rewritten, its time put back")
        << "rewrite 2, time back" << false;
    QTest::newRow("a byte of the last page's strip rewritten, its time put back")
        << "rewrite 3, time back" << false;
    QTest::newRow("a strip's size rewritten, its time put back") << "directory, time back" << false;
    QTest::newRow("touched: the same bytes, another time") << "touch" << false;
    QTest::newRow("bytes added") << "append" << false;
    QTest::newRow("cut short") << "truncate" << false;
    QTest::newRow("copied with its mark and time") << "copy" << false;
    QTest::newRow("another fax put in its place") << "replace" << false;
}

void TestWholeFaxMark::holdsUntilTheFileChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, holds);
    QVERIFY(WriteFax("fax.tif", 3));
    std::string path = Native("fax.tif");
    QVERIFY(WholeFaxMark::Put(path));
    QVERIFY(WholeFaxMark::Holds(path));
    const struct timespec marked = MTimeOf(path);
    const struct timespec later = {marked.tv_sec + 10, marked.tv_nsec};
    if (change == "rename")
    {
        QVERIFY(std::rename(path.c_str(), Native("moved.tif").c_str()) == 0);
        path = Native("moved.tif");
    }
    else if (change.startsWith("rewrite"))
    {
        FaxTiffPages pages;
        QCOMPARE(pages.Open(path), FaxTiffPages::Status::Read);
        const int page = change.section(' ', 1, 1).remove(',').toInt();
        const FaxTiffPages::Strip strip = pages.Pages()[size_t(page - 1)].strips[0];
        QFile file(QFile::decodeName(path.c_str()));
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(strip.offset + strip.bytes / 2));
        const char old = file.read(1).at(0);
        file.close();
        QVERIFY(Rewrite(path, qint64(strip.offset) + strip.bytes / 2, QByteArray(1, char(~old))));
        QVERIFY(SetMTime(path, change.endsWith("time back") ? marked : later));
    }
    else if (change == "directory, time back")
    {
        const qint64 at = FirstStripBytesEntry(path);
        QVERIFY(at > 0);
        QFile file(QFile::decodeName(path.c_str()));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(at));
        const quint32 bytes = qFromLittleEndian<quint32>(file.read(4).constData());
        file.close();
        QByteArray shorter(4, '\0');
        qToLittleEndian<quint32>(bytes - 1, shorter.data());
        QVERIFY(Rewrite(path, at, shorter));
        QVERIFY(SetMTime(path, marked));
    }
    else if (change == "touch")
        QVERIFY(SetMTime(path, later));
    else if (change == "append")
    {
        QFile file(QFile::decodeName(path.c_str()));
        QVERIFY(file.open(QIODevice::Append) && file.write("xx") == 2);
        file.close();
        QVERIFY(SetMTime(path, marked));
    }
    else if (change == "truncate")
        QVERIFY(truncate(path.c_str(), QFile(QFile::decodeName(path.c_str())).size() - 1) == 0);
    else if (change == "copy")
    {
        // As cp --preserve=all copies it: bytes, attributes and time.
        QVERIFY(QFile::copy(QFile::decodeName(path.c_str()), m_dir->filePath("copy.tif")));
        char mark[256];
        const ssize_t size = getxattr(path.c_str(), WholeFaxMark::kAttribute, mark, sizeof mark);
        QVERIFY(size > 0);
        path = Native("copy.tif");
        QVERIFY(setxattr(path.c_str(), WholeFaxMark::kAttribute, mark, size_t(size), 0) == 0);
        QVERIFY(SetMTime(path, marked));
    }
    else if (change == "replace")
    {
        QVERIFY(WriteFax("other.tif", 3));
        QVERIFY(std::rename(Native("other.tif").c_str(), path.c_str()) == 0);
    }
    QCOMPARE(WholeFaxMark::Holds(path), holds);
}

void TestWholeFaxMark::onlyAReadableTiffIsMarked()
{
    QFile text(m_dir->filePath("note.tif"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture\n") > 0);
    text.close();
    QVERIFY(!WholeFaxMark::Put(Native("note.tif")));
    QVERIFY(!WholeFaxMark::Holds(Native("note.tif")));
    QVERIFY(!WholeFaxMark::Put(Native("missing.tif")));
    QVERIFY(!WholeFaxMark::Holds(Native("missing.tif")));
    // An attribute that is no mark of ours holds for nothing.
    QVERIFY(WriteFax("fax.tif", 1));
    const std::string path = Native("fax.tif");
    QVERIFY(setxattr(path.c_str(), WholeFaxMark::kAttribute, "1 junk", 6, 0) == 0);
    QVERIFY(!WholeFaxMark::Holds(path));
}

// A mark of the form that named no strips' digest, on the very file it was
// made for, vouches for nothing: its strips may have changed unseen.
void TestWholeFaxMark::olderMarkVouchesForNothing()
{
    QVERIFY(WriteFax("fax.tif", 2));
    const std::string path = Native("fax.tif");
    QVERIFY(WholeFaxMark::Put(path));
    char mark[256];
    const ssize_t size = getxattr(path.c_str(), WholeFaxMark::kAttribute, mark, sizeof mark);
    QVERIFY(size > 0);
    // Form 1: "1 inode size time directories".
    QStringList fields = QString::fromLatin1(mark, int(size)).split(' ');
    QVERIFY(fields.size() >= 5);
    fields = fields.mid(0, 5);
    fields[0] = "1";
    const QByteArray older = fields.join(' ').toLatin1();
    QVERIFY(setxattr(path.c_str(), WholeFaxMark::kAttribute, older.constData(),
                     size_t(older.size()), 0) == 0);
    QVERIFY(!WholeFaxMark::Holds(path));
    FaxTiffPages pages;
    QCOMPARE(pages.Open(path), FaxTiffPages::Status::Read);
    QVERIFY(!WholeFaxMark::VouchedStrips(pages));
}

// The fax a box keeps is a copy of the converted one: it is marked only
// when it holds, byte for byte in its strips, what the original's mark
// vouches for.
void TestWholeFaxMark::copyIsMarkedOnlyAsTheMarkVouches_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("marked");
    QTest::newRow("a true copy of a marked fax") << "none" << true;
    QTest::newRow("the original unmarked") << "unmarked" << false;
    QTest::newRow("the original's strip changed, its time put back") << "original" << false;
    QTest::newRow("a strip of the copy differs") << "copy" << false;
}

void TestWholeFaxMark::copyIsMarkedOnlyAsTheMarkVouches()
{
    QFETCH(QString, change);
    QFETCH(bool, marked);
    QVERIFY(WriteFax("fax.tif", 2));
    const std::string original = Native("fax.tif");
    if (change != "unmarked")
        QVERIFY(WholeFaxMark::Put(original));
    FaxTiffPages pages;
    QCOMPARE(pages.Open(original), FaxTiffPages::Status::Read);
    const FaxTiffPages::Strip strip = pages.Pages()[1].strips[0];
    const qint64 middle = qint64(strip.offset) + strip.bytes / 2;
    if (change == "original")
    {
        const struct timespec before = MTimeOf(original);
        QVERIFY(Rewrite(original, middle, QByteArray(8, '\0')));
        QVERIFY(SetMTime(original, before));
    }
    QVERIFY(QFile::copy(m_dir->filePath("fax.tif"), m_dir->filePath("copy.tif")));
    const std::string copy = Native("copy.tif");
    if (change == "copy")
        QVERIFY(Rewrite(copy, middle, QByteArray(8, '\0')));
    QCOMPARE(WholeFaxMark::PutOnCopy(original, copy), marked);
    QCOMPARE(WholeFaxMark::Holds(copy), marked);
}

// CRC-32C as its definition gives it, by the CPU's instruction and by table
// alike: a mark written on one machine holds on another. Its check value
// is that of the nine digits.
void TestWholeFaxMark::stripSums_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("crc");
    QTest::newRow("nothing") << QByteArray() << 0u;
    QTest::newRow("the check value") << QByteArray("123456789") << 0xe3069283u;
    QTest::newRow("32 zero bytes") << QByteArray(32, '\0') << 0x8a9136aau;
    QTest::newRow("32 bytes of ones") << QByteArray(32, '\xff') << 0x62a8ab43u;
}

void TestWholeFaxMark::stripSums()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, crc);
    QCOMPARE(StripDigest::Crc32c(0, data.constData(), size_t(data.size())), crc);
    QCOMPARE(StripDigest::Crc32cByTable(0, data.constData(), size_t(data.size())), crc);
    // In pieces, at any byte, unaligned: the sum of the whole.
    for (int cut = 0; cut <= data.size(); ++cut)
        QCOMPARE(StripDigest::Crc32c(StripDigest::Crc32c(0, data.constData(), size_t(cut)),
                                     data.constData() + cut, size_t(data.size() - cut)),
                 crc);
}

QTEST_GUILESS_MAIN(TestWholeFaxMark)
#include "TestWholeFaxMark.moc"
