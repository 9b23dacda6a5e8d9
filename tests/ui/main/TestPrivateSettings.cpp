// Settings and exports the suite writes hold where a user works, which
// contacts they keep and what their client does: the owner's alone from the
// moment they exist, in a folder of the owner's alone when the suite makes
// it; a settings file that others could read already is narrowed.
#include "ContactFileExport.h"
#include "FileDialogs.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestPrivateSettings : public QObject
{
    Q_OBJECT
private slots:
    // Under the usual umask 022 a new file would be 0644 unless the writer
    // itself makes it private.
    void init() { m_umask = ::umask(022); }
    void cleanup() { ::umask(m_umask); }
    void writtenPrivately_data();
    void writtenPrivately();

private:
    mode_t m_umask = 022;
};

namespace
{
int ModeOf(const QString& path)
{
    struct stat status;
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// Writes what writer names at path; false when the writer failed.
bool Write(const QString& writer, const QString& path)
{
    if (writer == "file dialogs")
    {
        FileDialogs dialogs;
        dialogs.SetSettingsFile(path);
        dialogs.RememberFolder(QDir::homePath() + "/letter.pdf");
        return QFile::exists(path);
    }
    if (writer == "registry")
        return Registry(path).SetValue(REG_ROOT_CURRENT_USER, "Software\\Tessary", "LastUser",
                                       "zhang");
    if (writer == "autostart")
    {
        // path: <config>/autostart/Tessary.desktop
        const QString config = QFileInfo(QFileInfo(path).path()).path();
        const QByteArray earlier = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const bool set =
            Registry(config + "/Registry.ini")
                .SetValue(REG_ROOT_CURRENT_USER, Registry::kRunKey, "Tessary", "/usr/bin/Tessary");
        qputenv("XDG_CONFIG_HOME", earlier);
        return set;
    }
    QString error;
    BOOK_PEOPLE_INFO person;
    person.Name = "Zhang";
    person.FaxNum = "075526789012";
    return ContactFileExport::Write(path, {person}, &error);
}
} // namespace

void TestPrivateSettings::writtenPrivately_data()
{
    // name: the file's name in a folder the writer makes (sub/) or finds;
    // earlierMode: -1 for a new file; folderMode: -1 where the folder was
    // there before.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("earlierMode");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("folderMode");
    QTest::newRow("file dialogs' last folder, new, in a new folder")
        << "file dialogs"
        << "sub/FileDialogs.conf" << -1 << 0600 << 0700;
    QTest::newRow("file dialogs' last folder, readable by others")
        << "file dialogs"
        << "FileDialogs.conf" << 0644 << 0600 << -1;
    QTest::newRow("registry values, new") << "registry"
                                          << "Registry.ini" << -1 << 0600 << -1;
    QTest::newRow("registry values, readable by others") << "registry"
                                                         << "Registry.ini" << 0644 << 0600 << -1;
    QTest::newRow("autostart entry, new") << "autostart"
                                          << "config/autostart/Tessary.desktop" << -1 << 0600 << -1;
    QTest::newRow("exported contacts, new") << "contacts"
                                            << "contacts.csv" << -1 << 0600 << -1;
    QTest::newRow("exported contacts over the user's file: its rights")
        << "contacts"
        << "contacts.vcf" << 0644 << 0644 << -1;
}

void TestPrivateSettings::writtenPrivately()
{
    QFETCH(QString, writer);
    QFETCH(QString, name);
    QFETCH(int, earlierMode);
    QFETCH(int, expected);
    QFETCH(int, folderMode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (earlierMode >= 0)
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(earlierMode)) == 0);
    }
    QVERIFY(Write(writer, path));
    QCOMPARE(ModeOf(path), expected);
    if (folderMode >= 0)
        QCOMPARE(ModeOf(QFileInfo(path).path()), folderMode);
}

QTEST_MAIN(TestPrivateSettings)
#include "TestPrivateSettings.moc"
