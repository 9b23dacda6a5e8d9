// Every kind of fax image and stamp the suite writes is the owner's alone
// from the moment it exists; one written over an earlier file keeps that
// file's rights.
#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "CxImageLite.h"
#include "FaxTiffWriter.h"
#include "FileCopy.h"
#include "GbkCodec.h"

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ConversionFixtures;

namespace
{
// Each value is stored as an int in the data table and picked out again by the switch in Write.
enum Writer
{
    FAX_TIFF_WRITER,
    TIFF_MERGE,
    DOCUMENT_CONVERSION,
    EDITOR_SAVE_TIFF,
    EDITOR_SAVE_PNG,
    COPY_INTO_USER_FOLDER,
};

// Returns the permission bits, including setuid, setgid and sticky (07777), or -1 when stat fails,
// so a missing target can never equal 0600 or 0644.
int ModeOf(const QString& path)
{
    struct stat status;
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QImage BilevelPage()
{
    // A one-page mono image 1728 pixels wide and 40 rows high, handed to the writers that take an
    // image rather than files.
    QImage page(1728, 40, QImage::Format_Mono);
    page.fill(1);
    return page;
}

std::string Gbk(const QString& path)
{
    return GbkCodec::PathToGbk(path);
}
} // namespace

class TestPrivateFileMode : public QObject
{
    Q_OBJECT

private slots:
    // Under the usual umask 022 a new file would be 0644 unless the writer
    // itself makes it private; a stricter umask would let 0600 pass alone.
    void init()
    {
        // The umask is set to 022 before each test function and the old one kept for cleanup, so
        // an expected 0600 can only come from the writer restricting the file itself.
        m_umask = ::umask(022);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_work = m_dir->path() + QLatin1Char('/');
        // The merge and copy cases read these two inputs; each test function gets a fresh
        // directory, so they are made again every time.
        QVERIFY(MakeFaxTiff(m_work + "first.tif", 1, 100));
        QVERIFY(MakeFaxTiff(m_work + "second.tif", 1, 120));
    }
    void cleanup() { ::umask(m_umask); }

    void imageIsPrivateFromTheStart_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("earlierMode"); // -1: a new file
        QTest::addColumn<int>("expected");
        const std::pair<const char*, int> writers[] = {
            {"fax TIFF writer", FAX_TIFF_WRITER},
            {"merge", TIFF_MERGE},
            {"document conversion", DOCUMENT_CONVERSION},
            {"editor saves a TIFF", EDITOR_SAVE_TIFF},
            {"editor saves a picture", EDITOR_SAVE_PNG},
            {"copy into a user folder", COPY_INTO_USER_FOLDER},
        };
        for (const auto& [name, writer] : writers)
        {
            // A new file must be 0600; a file written over an existing 0644 file must stay 0644.
            QTest::addRow("%s, new", name) << writer << -1 << 0600;
            QTest::addRow("%s, over a 0644 file", name) << writer << 0644 << 0644;
        }
    }
    void imageIsPrivateFromTheStart()
    {
        QFETCH(int, writer);
        QFETCH(int, earlierMode);
        QFETCH(int, expected);
        // Only the PNG editor save gets a .png target; every other writer writes a TIFF.
        const QString target = m_work + (writer == EDITOR_SAVE_PNG ? "out.png" : "out.tif");
        if (earlierMode >= 0)
        {
            QVERIFY(MakeFaxTiff(target, 1, 80));
            // chmod fixes the earlier file's mode exactly, whatever mode MakeFaxTiff gave it under
            // the umask.
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(earlierMode)) == 0);
        }
        // A writer that fails stops the row here, before any mode is compared.
        QVERIFY(Write(writer, target));
        QCOMPARE(ModeOf(target), expected);
    }

private:
    bool Write(int writer, const QString& target)
    {
        switch (writer)
        {
        case FAX_TIFF_WRITER:
        {
            FaxTiffWriter tiff(QFile::encodeName(target).toStdString());
            return tiff.AddImagePage(BilevelPage()) && tiff.Commit();
        }
        case TIFF_MERGE:
        {
            CRenderlo renderlo;
            return renderlo.TiffMerge(Gbk(m_work + "first.tif").c_str(),
                                      Gbk(m_work + "second.tif").c_str(), Gbk(target).c_str()) == 0;
        }
        case DOCUMENT_CONVERSION:
        {
            const QString source = m_work + "letter.pdf";
            CRenderlo renderlo;
            // Each step short-circuits: no conversion runs if the PDF could not be made or the
            // agent did not start.
            return MakePdf(source, 1) && renderlo.InitAgent("eFax") == 0 &&
                   renderlo.ConvertDoc(Gbk(source).c_str(), Gbk(target).c_str()) == 0;
        }
        case EDITOR_SAVE_TIFF:
            return CxImageLite(BilevelPage(), CXIMAGE_FORMAT_TIF).Save(target, CXIMAGE_FORMAT_TIF);
        case EDITOR_SAVE_PNG:
            return CxImageLite(BilevelPage(), CXIMAGE_FORMAT_PNG).Save(target, CXIMAGE_FORMAT_PNG);
        case COPY_INTO_USER_FOLDER:
            return FileCopy::Replace(m_work + "first.tif", target,
                                     FileCopy::Permissions::Private) == FileCopy::Result::Ok;
        default:
            // An unknown writer value returns false, so its row fails instead of passing without
            // writing.
            return false;
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
    // Holds the umask that was in force before init, and cleanup restores it after every test
    // function.
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TestPrivateFileMode)
#include "TestPrivateFileMode.moc"
