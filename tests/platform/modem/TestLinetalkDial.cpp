/*
 * Data-driven QtTest slots check three LinetalkDial functions: ResultOf maps one reply line from
 * the modem to a LinetalkDialResult, IsDialResult says whether that line ends the dial, and
 * Command turns a number into the ATD command. Each _data slot adds rows whose columns the
 * matching slot fetches by name.
 */
#include "LinetalkDialResult.h"

#include <QtTest>

// What the modem's answer to ATD means for the number, and what of a number
// reaches the modem.
class TestLinetalkDial : public QObject
{
    Q_OBJECT

private slots:
    void results_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("endsDial");
        // Each row is named by its reply line. The result is stored as int, so neither the column
        // nor QCOMPARE needs a metatype for the enum.
        const auto row = [](const char* line, LinetalkDialResult result, bool ends)
        { QTest::newRow(line) << QString::fromLatin1(line) << int(result) << ends; };
        row("CONNECT", LinetalkDialResult::Connected, true);
        row("BUSY", LinetalkDialResult::Busy, true);
        row("NO ANSWER", LinetalkDialResult::NoAnswer, true);
        row("NO CARRIER", LinetalkDialResult::NoCarrier, true);
        row("NO DIALTONE", LinetalkDialResult::NoDialTone, true);
        row("NO DIAL TONE", LinetalkDialResult::NoDialTone, true);
        row("ERROR", LinetalkDialResult::Refused, true);
        // Words on the way are no result: the host keeps waiting.
        row("RINGING", LinetalkDialResult::Timeout, false);
        row("OK", LinetalkDialResult::Timeout, false);
        // Only the bare word counts: with a speed after it, the line is expected to be a word on
        // the way.
        row("CONNECT 14400", LinetalkDialResult::Timeout, false);
        row("", LinetalkDialResult::Timeout, false);
    }
    void results()
    {
        QFETCH(QString, line);
        QFETCH(int, result);
        QFETCH(bool, endsDial);
        QCOMPARE(int(LinetalkDial::ResultOf(line.toStdString())), result);
        QCOMPARE(LinetalkDial::IsDialResult(line.toStdString()), endsDial);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("command");
        QTest::newRow("digits") << "075512345678"
                                << "ATD075512345678";
        QTest::newRow("separators dropped") << "0755-1234 5678"
                                            << "ATD075512345678";
        QTest::newRow("pause, tone, wait, star, hash") << "9,w0755*12#"
                                                       << "ATD9,W0755*12#";
        // A number must never carry a second command to the modem.
        QTest::newRow("no command") << "0755;H0\rATZ"
                                    << "ATD07550AT";
        QTest::newRow("empty") << ""
                               << "ATD";
    }
    void commands()
    {
        QFETCH(QString, number);
        QFETCH(QString, command);
        // Command keeps only dial characters. For example, "0755;H0\rATZ" loses ';', 'H', '\r' and
        // 'Z' and keeps 0755, 0, A and T, giving ATD07550AT.
        QCOMPARE(QString::fromStdString(LinetalkDial::Command(number.toStdString())), command);
    }
};

QTEST_APPLESS_MAIN(TestLinetalkDial)
#include "TestLinetalkDial.moc"
