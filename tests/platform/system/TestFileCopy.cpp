/*
 * Checks FileCopy::Replace in a temporary folder. Each case writes a source file, and sometimes an
 * old target, with Write. It then calls Replace and reads the target back to check its bytes and,
 * for the permission cases, its owner bits. The permission table pairs each FileCopy::Permissions
 * mode with a target that does or does not exist. Its source is executable and its old target is
 * not, so the result shows whose bits were kept.
 */
#include "FileCopy.h"
#include "ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Copying over a file: the permissions each caller asks for, a missing
// source, and a target left whole when the copy cannot be made.
class TestFileCopy : public QObject
{
    Q_OBJECT

private slots:
    void permissions_data();
    void permissions();
    void missingSourceLeavesTargetAlone();
    void unwritableFolderLeavesTargetAlone();

private:
    static bool Write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions);
};

namespace
{
constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kExecutable = kReadWrite | QFile::ExeOwner;

// The owner's bits alone: the group and other bits follow the umask.
QFile::Permissions OwnerBits(const QString& path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

// Any failed step (open, a short write or setPermissions) gives false, so every caller wraps this
// in QVERIFY.
bool TestFileCopy::Write(const QString& path, const QByteArray& bytes,
                         QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions);
}

void TestFileCopy::permissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("expected");
    // Modes go into the table as int and are cast back to FileCopy::Permissions in permissions().
    const int usual = int(FileCopy::Permissions::Usual);
    const int sourceWhenNew = int(FileCopy::Permissions::SourceWhenNew);
    const int source = int(FileCopy::Permissions::Source);
    // The source is executable, the old target is not.
    QTest::newRow("usual, replaced") << usual << true << int(kReadWrite);
    QTest::newRow("usual, new") << usual << false << int(kReadWrite);
    // SourceWhenNew takes the source's executable bit only when no target existed; a replaced
    // target stays read-write.
    QTest::newRow("source when new, replaced") << sourceWhenNew << true << int(kReadWrite);
    QTest::newRow("source when new, new") << sourceWhenNew << false << int(kExecutable);
    QTest::newRow("source, replaced") << source << true << int(kExecutable);
    QTest::newRow("source, new") << source << false << int(kExecutable);
}

void TestFileCopy::permissions()
{
    QFETCH(int, mode);
    QFETCH(bool, targetExists);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString from = dir.filePath("program");
    const QString to = dir.filePath("copy");
    QVERIFY(Write(from, "new", kExecutable));
    if (targetExists)
        QVERIFY(Write(to, "old content", kReadWrite));

    QCOMPARE(FileCopy::Replace(from, to, FileCopy::Permissions(mode)), FileCopy::Result::Ok);
    QFile copy(to);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("new"));
    QCOMPARE(int(OwnerBits(to)), expected);
}

void TestFileCopy::missingSourceLeavesTargetAlone()
{
    QTemporaryDir dir;
    const QString to = dir.filePath("copy");
    QVERIFY(Write(to, "old", kReadWrite));
    QCOMPARE(FileCopy::Replace(dir.filePath("nothing"), to), FileCopy::Result::SourceMissing);
    QFile copy(to);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("old"));
}

void TestFileCopy::unwritableFolderLeavesTargetAlone()
{
    QTemporaryDir dir;
    const QString from = dir.filePath("program");
    QVERIFY(Write(from, "new", kReadWrite));
    // The target sits in its own subfolder so that only that folder is made read-only, not the
    // temporary folder holding the source.
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString to = dir.filePath("locked/copy");
    QVERIFY(Write(to, "old", kReadWrite));
    {
        ReadOnlyFolder locked(dir.filePath("locked"));
        if (!locked.IsActive())
            QSKIP("the file system cannot make the folder read-only for root");
        QCOMPARE(FileCopy::Replace(from, to), FileCopy::Result::Failed);
    }
    QFile copy(to);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("old"));
    // The folder must still hold only copy, so a failed Replace left no partial or extra file
    // beside the target.
    QCOMPARE(QDir(dir.filePath("locked")).entryList(QDir::Files), QStringList{"copy"});
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "TestFileCopy.moc"
