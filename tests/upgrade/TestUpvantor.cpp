#include "TempProgramFolder.h"
#include "Upvantor.h"

#include <QProgressBar>
#include <QtTest>

// Renovar's window as it is built, before any download starts.
class TestUpvantor : public QObject
{
    Q_OBJECT

private slots:
    void titleBarWithOnlyACloseButton();
};

void TestUpvantor::titleBarWithOnlyACloseButton()
{
    TempProgramFolder folder;
    Upvantor window(folder.AppDir(), false);

    // It stays on top, its title bar has only a close button, and it cannot
    // be resized.
    const Qt::WindowFlags wanted = Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    QCOMPARE(window.windowFlags() & wanted, wanted);
    QCOMPARE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
             Qt::WindowFlags());
    QCOMPARE(window.minimumSize(), QSize(428, 50));
    QCOMPARE(window.maximumSize(), QSize(428, 50));
    QCOMPARE(window.windowTitle(), QStringLiteral("正在升级程序"));
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("prgbar_Upgrade"));
    QVERIFY(bar);
    QCOMPARE(bar->geometry(), QRect(10, 10, 411, 23));
}

QTEST_MAIN(TestUpvantor)
#include "TestUpvantor.moc"
