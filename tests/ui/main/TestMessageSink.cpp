// The message boxes every program shows: a box whose question is shorter
// than its title is made wide enough for the title, so the window manager
// does not cut it ("Maro... 子传真").

#include "MessageSink.h"

#include <QtTest>

class TestMessageSink : public QObject
{
    Q_OBJECT

private slots:
    void titleFits_data();
    void titleFits();
};

void TestMessageSink::titleFits_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("the quit question") << "Marovia电子传真"
                                       << "确定要退出程序吗?";
    QTest::newRow("a long title, a word") << "Marovia电子传真 - 发送报告已保存到文档文件夹"
                                          << "好";
    QTest::newRow("a text wider than its title")
        << "提示"
        << "图片保存失败：/home/user/文档/印章/一个很长的文件名-第二版-最终稿.png";
}

void TestMessageSink::titleFits()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QMessageBox plain(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    MessageSink::WidenForTitle(box);
    plain.show();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box) && QTest::qWaitForWindowExposed(&plain));
    // Beside the title the bar holds the window's icon and buttons.
    const int titleBar = box.fontMetrics().horizontalAdvance(title) + 100;
    QVERIFY2(box.width() > titleBar, qPrintable(QStringLiteral("%1 %2 (without: %3)")
                                                    .arg(box.width())
                                                    .arg(titleBar)
                                                    .arg(plain.width())));
    // A box its text makes wider keeps its width.
    QVERIFY(box.width() >= plain.width());
}

QTEST_MAIN(TestMessageSink)
#include "TestMessageSink.moc"
