/*
 * Checks the functions that keep a sent fax's recipient list and decide whether the send has ended
 * and how well it went. CopyNumberStates replaces the stored recipients with the ones the server
 * reports. MergeNumberStates instead folds the reported states into the stored list and tells
 * whether anything changed. CalcFaxSendState judges a fax by its recipients' state codes, and
 * CalcFaxSendStateByCount judges a marketing fax by its total and success counts. Both take the
 * end from fi_state_ind.
 */
#include "FaxSendState.h"
#include "LineElements.h"

#include <QtTest>

namespace
{
// Recipients from a text of state codes: "221" = two sent, one sending.
std::vector<FAX_INFO_NUMBER> Recipients(const QString& states)
{
    // Only state_code is set per character; the other fields keep their defaults.
    std::vector<FAX_INFO_NUMBER> numbers;
    for (QChar c : states)
    {
        FAX_INFO_NUMBER number;
        number.state_code = uint8_t(c.digitValue());
        numbers.push_back(number);
    }
    return numbers;
}
} // namespace

class TestFaxSendState : public QObject
{
    Q_OBJECT

private slots:
    // The three stored recipients become the two reported ones, so copying replaces the list
    // rather than merging into it.
    void copyNumberStatesReplacesTheListInOrder()
    {
        std::vector<FAX_INFO_NUMBER> numbers = Recipients("333");
        std::vector<LINE_IE_NUMBER_STATE> states(2);
        // The checks below show the first three arguments landing in state_code, error_code and
        // retrytime, and the text in num.
        Vexo_Line_Set_Number_State(2, 0, 0, 3, "111", &states[0]);
        Vexo_Line_Set_Number_State(3, 17, 4, 3, "222", &states[1]);
        CopyNumberStates(numbers, states);
        QCOMPARE(numbers.size(), size_t(2));
        QCOMPARE(numbers[0].num, std::string("111"));
        QCOMPARE(int(numbers[0].state_code), 2);
        QCOMPARE(numbers[1].num, std::string("222"));
        QCOMPARE(int(numbers[1].error_code), 17);
        QCOMPARE(numbers[1].retrytime, 4);
        // An empty report empties the list.
        CopyNumberStates(numbers, {});
        QVERIFY(numbers.empty());
    }

    // Stored recipients as "number:state" items; the answer folds in.
    void mergeNumberStates_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("arrived");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<bool>("changed");
        QTest::newRow("first ones listed, the rest kept") << "a:1 b:1 c:1"
                                                          << "a:2 b:3"
                                                          << "a:2 b:3 c:1" << true;
        QTest::newRow("listed in another order") << "a:1 b:1"
                                                 << "b:2 a:3"
                                                 << "a:3 b:2" << true;
        QTest::newRow("a new number is added") << "a:1"
                                               << "a:1 d:2"
                                               << "a:1 d:2" << true;
        // With a number listed twice, each reported entry takes the next stored entry with that
        // number, so a:2 and a:3 fill the two a's in turn.
        QTest::newRow("a number listed twice, matched in turn") << "a:1 a:1 b:1"
                                                                << "a:2 a:3"
                                                                << "a:2 a:3 b:1" << true;
        // The reported state equals the stored one, so nothing changes and the result is false.
        QTest::newRow("same states") << "a:2 b:1"
                                     << "a:2"
                                     << "a:2 b:1" << false;
        QTest::newRow("empty answer") << "a:1 b:1"
                                      << ""
                                      << "a:1 b:1" << false;
    }
    void mergeNumberStates()
    {
        QFETCH(QString, stored);
        QFETCH(QString, arrived);
        QFETCH(QString, merged);
        QFETCH(bool, changed);
        const auto parse = [](const QString& text)
        {
            std::vector<FAX_INFO_NUMBER> numbers;
            for (const QString& item : text.split(' ', Qt::SkipEmptyParts))
            {
                FAX_INFO_NUMBER number;
                number.num = item.section(':', 0, 0).toStdString();
                number.state_code = uint8_t(item.section(':', 1).toInt());
                numbers.push_back(number);
            }
            return numbers;
        };
        const auto show = [](const std::vector<FAX_INFO_NUMBER>& numbers)
        {
            QStringList items;
            for (const FAX_INFO_NUMBER& number : numbers)
                items << QString::fromStdString(number.num) + ':' +
                             QString::number(number.state_code);
            return items.join(' ');
        };
        std::vector<FAX_INFO_NUMBER> numbers = parse(stored);
        // MergeNumberStates returns whether any stored state changed, and it changes the list in
        // place.
        QCOMPARE(MergeNumberStates(numbers, parse(arrived)), changed);
        QCOMPARE(show(numbers), merged);
    }

    // recipients holds one state code per recipient. fiState values 1, 2, 3 and 5 end the send,
    // while 0 and 4 do not. Once the send has ended, mark is 1 when every recipient has code 2 or
    // there are none, 3 when only some do, and 2 when none do.
    void sendState_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<int>("fiState");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("mark"); // 9 = left as it was
        QTest::newRow("all sent, finished") << "222" << 1 << true << 1;
        QTest::newRow("one still sending") << "212" << 1 << false << 9;
        QTest::newRow("some sent, stopped by user") << "232" << 5 << true << 3;
        QTest::newRow("none sent, balance low") << "33" << 2 << true << 2;
        QTest::newRow("stopped by service, waiting ones") << "00" << 3 << true << 2;
        QTest::newRow("no recipients, finished") << "" << 1 << true << 1;
        QTest::newRow("still running") << "222" << 0 << false << 9;
        QTest::newRow("state 4 is not an end") << "222" << 4 << false << 9;
    }
    void sendState()
    {
        QFETCH(QString, recipients);
        QFETCH(int, fiState);
        QFETCH(bool, ended);
        QFETCH(int, mark);
        FAX_INFO_SEND fax;
        fax.numbers = Recipients(recipients);
        fax.fi_state_ind = uint8_t(fiState);
        // The mark is preset to 9 and the end flag to the opposite of the expected value, so the
        // test sees both being written; a send that has not ended leaves the mark at 9.
        fax.success_mark = 9;
        fax.is_send_end = !ended;
        CalcFaxSendState(fax);
        QCOMPARE(fax.is_send_end, ended);
        QCOMPARE(int(fax.success_mark), mark);
    }

    // By counts, success equal to total gives mark 1, including 0 of 0. Zero successes out of a
    // nonzero total give 2, and anything in between gives 3.
    void sendStateByCount_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("fiState");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("mark");
        QTest::newRow("none of ten") << 10 << 0 << 1 << true << 2;
        QTest::newRow("four of ten") << 10 << 4 << 1 << true << 3;
        QTest::newRow("all ten") << 10 << 10 << 5 << true << 1;
        QTest::newRow("nothing to send") << 0 << 0 << 1 << true << 1;
        QTest::newRow("still sending") << 10 << 4 << 0 << false << 9;
    }
    void sendStateByCount()
    {
        QFETCH(int, total);
        QFETCH(int, success);
        QFETCH(int, fiState);
        QFETCH(bool, ended);
        QFETCH(int, mark);
        FAX_INFO_MARKET fax;
        fax.total_num = uint32_t(total);
        fax.success_num = uint32_t(success);
        fax.fi_state_ind = uint8_t(fiState);
        fax.success_mark = 9;
        fax.is_send_end = !ended;
        CalcFaxSendStateByCount(fax);
        QCOMPARE(fax.is_send_end, ended);
        QCOMPARE(int(fax.success_mark), mark);
    }
};

QTEST_GUILESS_MAIN(TestFaxSendState)
#include "TestFaxSendState.moc"
