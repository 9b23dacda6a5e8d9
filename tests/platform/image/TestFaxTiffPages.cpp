#include "FaxTiffPages.h"
#include "FaxTiffWriter.h"
#include "StripDigest.h"
#include "TiffFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <tiffio.h>

// Fax files merged without libtiff: their directories read by our own
// reader, their strips copied as stored. The merged file must hold the
// inputs' pages as they were, whatever their byte and fill order, and a
// damaged input must be refused before anything is written.
class TestFaxTiffPages : public QObject
{
    Q_OBJECT

private slots:
    void mergedPagesEqualInputs_data();
    void mergedPagesEqualInputs();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void faxPastFourGiBRefused();
    void spoiltDirectoryByteStaysInBounds();
    void fileNotAsVouchedIsTakenOut_data();
    void fileNotAsVouchedIsTakenOut();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A fixture file of pages, made big-endian or least-significant-bit
    // first by tiffcp when asked (libtiff writes our byte order, top bit first).
    QString MakeInput(const QString& name, const QVector<TiffFixture::Page>& pages,
                      const QStringList& tiffcpOptions);
    QTemporaryDir m_dir;
};

namespace
{
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

quint32 Long(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 Short(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Where the value field of a tag of the directory at ifd lies (a little-
// endian file), or -1.
qint64 ValueField(const QByteArray& bytes, quint32 ifd, quint16 tag)
{
    for (int i = 0; i < Short(bytes, ifd); ++i)
        if (Short(bytes, ifd + 2 + i * 12) == tag)
            return ifd + 2 + i * 12 + 8;
    return -1;
}

qint64 NextField(const QByteArray& bytes, quint32 ifd)
{
    return ifd + 2 + Short(bytes, ifd) * 12;
}

TiffFixture::Page FaxPage(int rowsPerStrip = 0)
{
    TiffFixture::Page page = TiffFixture::Fax(204, 196);
    page.rowsPerStrip = rowsPerStrip;
    return page;
}

QStringList TiffinfoProblems(const QString& path)
{
    QProcess tiffinfo;
    tiffinfo.start(QStringLiteral("tiffinfo"), {QStringLiteral("-D"), path});
    if (!tiffinfo.waitForFinished(-1) || tiffinfo.exitCode() != 0)
        return {QStringLiteral("tiffinfo failed")};
    const QString errors = QString::fromLocal8Bit(tiffinfo.readAllStandardError());
    return errors.isEmpty() ? QStringList() : QStringList{errors};
}
} // namespace

QString TestFaxTiffPages::MakeInput(const QString& name, const QVector<TiffFixture::Page>& pages,
                                    const QStringList& tiffcpOptions)
{
    const QString plain = Path(QStringLiteral("plain-") + name);
    if (!TiffFixture::Write(plain, pages))
        return QString();
    if (tiffcpOptions.isEmpty())
        return plain;
    const QString converted = Path(name);
    QProcess tiffcp;
    tiffcp.start(QStringLiteral("tiffcp"), tiffcpOptions + QStringList{plain, converted});
    return tiffcp.waitForFinished(-1) && tiffcp.exitCode() == 0 ? converted : QString();
}

struct Input
{
    QVector<TiffFixture::Page> pages;
    QStringList tiffcpOptions;
};
Q_DECLARE_METATYPE(QVector<Input>)

void TestFaxTiffPages::mergedPagesEqualInputs_data()
{
    QTest::addColumn<QVector<Input>>("inputs");
    const QStringList big{QStringLiteral("-B")};
    const QStringList lsbFirst{QStringLiteral("-L"), QStringLiteral("-f"),
                               QStringLiteral("lsb2msb")};
    TiffFixture::Page fine = FaxPage();
    fine.yDpi = 98;
    const TiffFixture::Page multiStrip = FaxPage(64);
    QTest::newRow("little-endian files")
        << QVector<Input>{{{FaxPage(), fine}, {}}, {{FaxPage()}, {}}};
    QTest::newRow("big-endian first, then little")
        << QVector<Input>{{{FaxPage(), FaxPage()}, big}, {{fine}, {}}};
    QTest::newRow("little first, then big-endian")
        << QVector<Input>{{{FaxPage()}, {}}, {{FaxPage(), fine}, big}};
    QTest::newRow("pages of many strips")
        << QVector<Input>{{{multiStrip}, {}}, {{multiStrip}, big}};
    QTest::newRow("lowest bit first")
        << QVector<Input>{{{FaxPage(), fine}, lsbFirst}, {{FaxPage()}, {}}};
}

// The merged file decodes to the inputs' pages at their resolutions, and
// libtiff's own tools read it without complaint.
void TestFaxTiffPages::mergedPagesEqualInputs()
{
    QFETCH(QVector<Input>, inputs);
    QList<QImage> expected;
    QList<TiffFixture::Tags> expectedTags;
    const QString output = Path(QStringLiteral("merged.tif"));
    FaxTiffWriter writer(output.toStdString());
    QByteArray firstOrder;
    for (int i = 0; i < inputs.size(); ++i)
    {
        const QString input = MakeInput(QStringLiteral("input%1.tif").arg(i), inputs[i].pages,
                                        inputs[i].tiffcpOptions);
        QVERIFY(!input.isEmpty());
        if (i == 0)
            firstOrder = ReadAll(input).left(2);
        expected += TiffFixture::ReadPages(input);
        expectedTags += TiffFixture::ReadTags(input);
        FaxTiffPages pages;
        QCOMPARE(pages.Open(input.toStdString()), FaxTiffPages::Status::Read);
        QVERIFY(pages.AllPagesRawCopyable());
        QVERIFY2(writer.AddStoredPages(pages), qPrintable(writer.ErrorString()));
    }
    QVERIFY2(writer.Commit(), qPrintable(writer.ErrorString()));
    QCOMPARE(ReadAll(output).left(2), firstOrder);
    const QList<QImage> merged = TiffFixture::ReadPages(output);
    QCOMPARE(merged.size(), expected.size());
    for (int i = 0; i < merged.size(); ++i)
        QVERIFY2(merged[i] == expected[i], qPrintable(QStringLiteral("page %1").arg(i + 1)));
    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(output);
    QCOMPARE(tags.size(), expectedTags.size());
    for (int i = 0; i < tags.size(); ++i)
    {
        QCOMPARE(tags[i].xResolution, expectedTags[i].xResolution);
        QCOMPARE(tags[i].yResolution, expectedTags[i].yResolution);
        QCOMPARE(tags[i].resolutionUnit, expectedTags[i].resolutionUnit);
    }
    QCOMPARE(TiffinfoProblems(output), QStringList());
}

// How a good two-page little-endian file is spoilt.
enum class Damage
{
    CutInSecondPage,  // the file ends inside the second page's strip
    LoopingChain,     // the second page's directory leads back to the first
    StripOutOfBounds, // a strip's offset beyond the file's end
    DirectoryPastEnd, // the header names a directory beyond the file's end
    StripCountTooLow, // fewer strips than the rows need
};
Q_DECLARE_METATYPE(Damage)

void TestFaxTiffPages::damagedFileRefused_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut file") << Damage::CutInSecondPage << "beyond the file's end";
    QTest::newRow("looping directory chain") << Damage::LoopingChain << "loop";
    QTest::newRow("strip out of bounds") << Damage::StripOutOfBounds << "beyond the file's end";
    QTest::newRow("directory past the end") << Damage::DirectoryPastEnd << "beyond the file's end";
    QTest::newRow("too few strips") << Damage::StripCountTooLow << "strips for";
}

void TestFaxTiffPages::damagedFileRefused()
{
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    const QString path = MakeInput(QStringLiteral("damaged.tif"), {FaxPage(64), FaxPage(64)}, {});
    QVERIFY(!path.isEmpty());
    QByteArray bytes = ReadAll(path);
    QCOMPARE(bytes.left(2), QByteArray("II"));
    const quint32 first = Long(bytes, 4);
    const quint32 second = Long(bytes, NextField(bytes, first));
    QVERIFY(second != 0);
    const qint64 offsets = ValueField(bytes, second, TIFFTAG_STRIPOFFSETS);
    QVERIFY(offsets > 0);
    const quint32 offsetArray = Long(bytes, offsets); // many strips: the array lies elsewhere
    switch (damage)
    {
    case Damage::CutInSecondPage:
        bytes.truncate(int(Long(bytes, offsetArray + 4)) + 10);
        break;
    case Damage::LoopingChain:
        qToLittleEndian<quint32>(first, bytes.data() + NextField(bytes, second));
        break;
    case Damage::StripOutOfBounds:
        qToLittleEndian<quint32>(quint32(bytes.size()), bytes.data() + offsetArray + 8);
        break;
    case Damage::DirectoryPastEnd:
        qToLittleEndian<quint32>(quint32(bytes.size()) + 64, bytes.data() + 4);
        break;
    case Damage::StripCountTooLow:
        qToLittleEndian<quint32>(Long(bytes, ValueField(bytes, second, TIFFTAG_IMAGELENGTH)) * 2,
                                 bytes.data() + ValueField(bytes, second, TIFFTAG_IMAGELENGTH));
        break;
    }
    QVERIFY(WriteAll(path, bytes));
    FaxTiffPages pages;
    QCOMPARE(pages.Open(path.toStdString()), FaxTiffPages::Status::Damaged);
    QVERIFY2(pages.ErrorString().contains(reason), qPrintable(pages.ErrorString()));
    QVERIFY(pages.ErrorString().contains(path));
    QVERIFY(pages.Pages().empty());
    QCOMPARE(pages.PagesBeforeLoop(), damage == Damage::LoopingChain ? size_t(2) : size_t(0));
    QVERIFY(!pages.AllPagesRawCopyable());
}

// A classic TIFF addresses 4 GiB: a page whose strips would end past that
// is refused before a byte of it is copied. The input is sparse, its strip
// claimed almost 4 GiB long.
void TestFaxTiffPages::faxPastFourGiBRefused()
{
    const QString path = MakeInput(QStringLiteral("huge.tif"), {FaxPage()}, {});
    QByteArray bytes = ReadAll(path);
    const quint32 ifd = Long(bytes, 4);
    qToLittleEndian<quint32>(0xffffffc0u,
                             bytes.data() + ValueField(bytes, ifd, TIFFTAG_STRIPBYTECOUNTS));
    QVERIFY(WriteAll(path, bytes));
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::ReadWrite));
    if (!huge.resize(qint64(0x100000000ll) + 4096))
        QSKIP("no sparse file of 4 GiB here");
    huge.close();
    FaxTiffPages pages;
    QCOMPARE(pages.Open(path.toStdString()), FaxTiffPages::Status::Read);
    const QString output = Path(QStringLiteral("huge-merged.tif"));
    FaxTiffWriter writer(output.toStdString());
    QVERIFY(!writer.AddStoredPages(pages));
    QVERIFY2(writer.ErrorString().contains(QStringLiteral("4 GiB")),
             qPrintable(writer.ErrorString()));
    QVERIFY(!writer.Commit());
    QVERIFY(!QFile::exists(output));
    QFile::remove(path);
}

// Whatever byte of a directory is spoilt, the reader reads the file or
// calls it damaged; a page it reads has every strip inside the file, and
// the merge of its pages is a TIFF that libtiff reads page for page.
void TestFaxTiffPages::spoiltDirectoryByteStaysInBounds()
{
    const QString path = MakeInput(QStringLiteral("source.tif"), {FaxPage(64), FaxPage()}, {});
    const QByteArray bytes = ReadAll(path);
    QVector<qint64> positions;
    for (quint32 ifd = Long(bytes, 4); ifd != 0; ifd = Long(bytes, NextField(bytes, ifd)))
        for (qint64 at = ifd; at < NextField(bytes, ifd) + 4; ++at)
            positions.append(at);
    const QString spoilt = Path(QStringLiteral("spoilt.tif"));
    const QString merged = Path(QStringLiteral("spoilt-merged.tif"));
    int read = 0;
    for (const qint64 at : positions)
        for (const char value : {'\x00', '\x7f', '\xff'})
        {
            QByteArray copy = bytes;
            copy[int(at)] = value;
            QVERIFY(WriteAll(spoilt, copy));
            FaxTiffPages pages;
            const FaxTiffPages::Status status = pages.Open(spoilt.toStdString());
            const QString where =
                QStringLiteral("byte %1 set to %2").arg(at).arg(int(uchar(value)));
            if (status == FaxTiffPages::Status::Damaged)
            {
                QVERIFY2(!pages.ErrorString().isEmpty(), qPrintable(where));
                continue;
            }
            QVERIFY2(status == FaxTiffPages::Status::Read, qPrintable(where));
            ++read;
            for (const FaxTiffPages::Page& page : pages.Pages())
                for (const FaxTiffPages::Strip& strip : page.strips)
                    QVERIFY2(quint64(strip.offset) + strip.bytes <= quint64(copy.size()),
                             qPrintable(where));
            if (!pages.AllPagesRawCopyable())
                continue;
            FaxTiffWriter writer(merged.toStdString());
            QVERIFY2(writer.AddStoredPages(pages) && writer.Commit(), qPrintable(where));
            QCOMPARE(TiffFixture::ReadTags(merged).size(), int(pages.Pages().size()));
        }
    QVERIFY(read > 0); // most bytes of a directory leave it readable
}

// A file whose strips do not digest to what its mark vouches for leaves
// nothing in the fax: the fax is byte for byte the one written without it,
// also when part of the file was written out before its end was reached,
// and the digest of the fax's strips is that of what it holds.
void TestFaxTiffPages::fileNotAsVouchedIsTakenOut_data()
{
    QTest::addColumn<bool>("afterAnother");
    QTest::addColumn<int>("uncompressedPages"); // of the file taken out
    QTest::newRow("the first file") << false << 0;
    QTest::newRow("after another file") << true << 0;
    QTest::newRow("larger than a write gathers (1 MiB)") << true << 5;
}

void TestFaxTiffPages::fileNotAsVouchedIsTakenOut()
{
    QFETCH(bool, afterAnother);
    QFETCH(int, uncompressedPages);
    TiffFixture::Page plain = FaxPage();
    plain.compression = COMPRESSION_NONE;
    const QVector<TiffFixture::Page> changedPages =
        uncompressedPages > 0 ? QVector<TiffFixture::Page>(uncompressedPages, plain)
                              : QVector<TiffFixture::Page>{FaxPage(), FaxPage(64)};
    FaxTiffPages first, changed, last;
    QCOMPARE(first.Open(MakeInput("first.tif", {FaxPage(), FaxPage()}, {}).toStdString()),
             FaxTiffPages::Status::Read);
    QCOMPARE(changed.Open(MakeInput("changed.tif", changedPages, {}).toStdString()),
             FaxTiffPages::Status::Read);
    QCOMPARE(last.Open(MakeInput("last.tif", {FaxPage(64)}, {}).toStdString()),
             FaxTiffPages::Status::Read);
    const std::optional<uint64_t> digest = StripDigest::Of(changed);
    QVERIFY(digest);

    const QString without = Path(QStringLiteral("without.tif"));
    FaxTiffWriter plainWriter(without.toStdString());
    if (afterAnother)
        QVERIFY(plainWriter.AddStoredPages(first));
    QVERIFY(plainWriter.AddStoredPages(last) && plainWriter.Commit());

    const QString output = Path(QStringLiteral("taken-out.tif"));
    FaxTiffWriter writer(output.toStdString());
    if (afterAnother)
        QCOMPARE(writer.AddStoredPages(first, StripDigest::Of(first)),
                 FaxTiffWriter::Stored::Added);
    QCOMPARE(writer.AddStoredPages(changed, *digest + 1), FaxTiffWriter::Stored::Changed);
    QCOMPARE(writer.PageCount(), afterAnother ? 2 : 0);
    QCOMPARE(writer.AddStoredPages(last, std::nullopt), FaxTiffWriter::Stored::Added);
    const std::optional<uint64_t> written = writer.StoredStripsDigest();
    QVERIFY2(writer.Commit(), qPrintable(writer.ErrorString()));
    QCOMPARE(ReadAll(output), ReadAll(without));
    FaxTiffPages merged;
    QCOMPARE(merged.Open(output.toStdString()), FaxTiffPages::Status::Read);
    QCOMPARE(written, StripDigest::Of(merged));
    QCOMPARE(TiffinfoProblems(output), QStringList());
}

QTEST_GUILESS_MAIN(TestFaxTiffPages)
#include "TestFaxTiffPages.moc"
