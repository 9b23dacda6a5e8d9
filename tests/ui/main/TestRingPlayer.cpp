// The ring player's sound effect comes from a module loaded at the first
// ring; the program links no sound library of its own.

#include "CRingPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace
{
QString BinDir()
{
    const QString bin = qEnvironmentVariable("FAX_BIN_DIR");
    return bin.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin") : bin;
}

QString RingFile()
{
    return QDir(BinDir()).filePath(QStringLiteral("Audio/ringin.wav"));
}

QUrl Source(const CRingPlayer& player)
{
    return player.Effect()->property("source").toUrl();
}
} // namespace

class TestRingPlayer : public QObject
{
    Q_OBJECT

private slots:
    void effectComesFromTheModule();
    void laterRingsReuseTheEffect();
    void silentWithoutItsModule_data();
    void silentWithoutItsModule();
};

void TestRingPlayer::effectComesFromTheModule()
{
    CRingPlayer player(BinDir());
    QVERIFY(player.Effect() == nullptr); // nothing loaded before the first ring
    player.Restart(RingFile());
    QVERIFY2(player.Effect() != nullptr, "the module beside the programs was not loaded");
    QVERIFY(player.Effect()->inherits("QSoundEffect"));
    QCOMPARE(Source(player), QUrl::fromLocalFile(RingFile()));
}

void TestRingPlayer::laterRingsReuseTheEffect()
{
    CRingPlayer player(BinDir());
    player.Restart(RingFile());
    QObject* first = player.Effect();
    QVERIFY(first != nullptr);
    player.Restart(RingFile());
    QCOMPARE(player.Effect(), first);
    // Another sound replaces the source of the same effect.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.wav"));
    QVERIFY(QFile::copy(RingFile(), other));
    player.Restart(other);
    QCOMPARE(player.Effect(), first);
    QCOMPARE(Source(player), QUrl::fromLocalFile(other));
}

void TestRingPlayer::silentWithoutItsModule_data()
{
    QTest::addColumn<QByteArray>("module"); // what lies where the module should

    QTest::newRow("no module") << QByteArray();
    QTest::newRow("a file that is no library") << QByteArray("not an ELF file");
}

void TestRingPlayer::silentWithoutItsModule()
{
    QFETCH(QByteArray, module);
    QTemporaryDir folder;
    if (!module.isEmpty())
    {
        QFile fake(folder.filePath(QStringLiteral("libtessaryring.so")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(module);
    }
    CRingPlayer player(folder.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the ring stays silent")));
    player.Restart(RingFile());
    QVERIFY(player.Effect() == nullptr);
    player.Restart(RingFile()); // asked once: no second warning, still silent
    QVERIFY(player.Effect() == nullptr);
}

QTEST_MAIN(TestRingPlayer)
#include "TestRingPlayer.moc"
