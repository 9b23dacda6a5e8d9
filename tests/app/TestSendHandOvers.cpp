/*
 * Checks that SendHandOvers ties each stored request (a ticket) to the faxes it created and tells,
 * for a ticket and a created id, whether that fax is waiting, handed over under a sent id, or
 * refused with a reason. Play replays scripted steps against one SendHandOvers. Told asks for the
 * fate of a ticket and created id and writes it back in the same form as the expected string, so a
 * mismatch shows both as plain text. The steps must run in the order given, because a created id
 * is reused by a later request.
 */
#include "SendHandOvers.h"

#include <QtTest>

namespace
{
// "store TICKET ID...", "over CREATED SENT", "refuse CREATED REASON"
void Play(SendHandOvers& handOvers, const QStringList& steps)
{
    // Each step is space-separated words, with the keyword first; any keyword other than store or
    // over is played as a refusal.
    for (const QString& step : steps)
    {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("store"))
        {
            QList<uint> ids;
            // Every word after the ticket is one created id stored under that ticket.
            for (const QString& id : words.mid(2))
                ids << id.toUInt();
            handOvers.Stored(words[1].toInt(), ids);
        }
        else if (words[0] == QLatin1String("over"))
            handOvers.HandedOver(words[1].toUInt(), words[2].toUInt());
        else
            handOvers.Refused(words[1].toUInt(), words[2]);
    }
}

// "TICKET CREATED waiting", "... over SENT", "... refused REASON"
QString Told(const SendHandOvers& handOvers, const QString& asked)
{
    const QStringList words = asked.split(QLatin1Char(' '));
    // The ticket and created id are read from the first two words of the expected string.
    const SendHandOvers::Fate fate = handOvers.FateOf(words[0].toInt(), words[1].toUInt());
    const QString prefix = words[0] + QLatin1Char(' ') + words[1] + QLatin1Char(' ');
    switch (fate.kind)
    {
    case SendHandOvers::Fate::Kind::Waiting:
        return prefix + QStringLiteral("waiting");
    case SendHandOvers::Fate::Kind::HandedOver:
        return prefix + QStringLiteral("over ") + QString::number(fate.sentId);
    case SendHandOvers::Fate::Kind::Refused:
        return prefix + QStringLiteral("refused ") + fate.reason;
    }
    // Reached only if the fate's kind matches no case; the empty string then fails the comparison.
    return QString();
}
} // namespace

// Command-line requests that run at once each follow their own fax, though
// the id a created fax has is taken by the next one once it is handed over.
class TestSendHandOvers : public QObject
{
    Q_OBJECT

private slots:
    void eachRequestFollowsItsOwnFax_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("two modem sends, the second stored under the first's freed id")
            << QStringList{"store 1 5", "over 5 99900001", "store 2 5", "over 5 99900002"}
            << QStringList{"1 5 over 99900001", "2 5 over 99900002"};
        QTest::newRow("two service sends handed over in the other order")
            << QStringList{"store 1 5", "store 2 6", "over 6 7002", "over 5 7001"}
            << QStringList{"1 5 over 7001", "2 6 over 7002"};
        QTest::newRow("a fax of the compose window later uploaded under the same id")
            << QStringList{"store 1 5", "over 5 7001", "over 5 7009"}
            << QStringList{"1 5 over 7001"};
        QTest::newRow("refused, then its id taken by the next request")
            << QStringList{"store 1 5", "refuse 5 余额不足", "store 2 5", "over 5 7002"}
            << QStringList{"1 5 refused 余额不足", "2 5 over 7002"};
        QTest::newRow("one of two faxes not handed over yet")
            << QStringList{"store 1 5 6", "over 6 7001"}
            << QStringList{"1 5 waiting", "1 6 over 7001"};
        // A hand-over for an id that no ticket stored yet is not kept for the ticket that stores
        // that id later.
        QTest::newRow("a hand-over before any request stored the id is none of ours")
            << QStringList{"over 5 7001", "store 1 5"} << QStringList{"1 5 waiting"};
    }
    void eachRequestFollowsItsOwnFax()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        SendHandOvers handOvers;
        Play(handOvers, steps);
        // Each expected line is both the question and its answer.
        for (const QString& asked : expected)
            QCOMPARE(Told(handOvers, asked), asked);
    }
};

QTEST_GUILESS_MAIN(TestSendHandOvers)
#include "TestSendHandOvers.moc"
