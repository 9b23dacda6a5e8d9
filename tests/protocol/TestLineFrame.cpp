// Frames on the TCP stream: the frame head, and cutting frames out of the
// bytes as they arrive.

#include "CLineFrameCutter.h"
#include "LineFrame.h"

#include <QtTest>

namespace
{

QByteArray Hex(const char* text)
{
    // QByteArray::fromHex skips the spaces, so "0B 00" gives two bytes.
    return QByteArray::fromHex(QByteArray(text));
}

// A frame of the given total length: the head, then a message header and
// filler bytes counting up.
QByteArray Frame(int total, char fill = 'm')
{
    // Bytes 0 and 1 hold the total length little-endian, byte 2 holds the mark 3 and byte 3 holds
    // zero. Every other byte is fill, so frames built with different fill compare as different.
    QByteArray frame(total, fill);
    frame[0] = char(total & 0xFF);
    frame[1] = char(total >> 8);
    frame[2] = 3;
    frame[3] = 0;
    return frame;
}

// Feeds the chunks as separate reads, the way the connection does: take
// what fits, cut every complete frame, go on with the rest.
QByteArrayList Cut(CLineFrameCutter& cutter, const QByteArrayList& chunks)
{
    QByteArrayList frames;
    for (const QByteArray& chunk : chunks)
    {
        int offset = 0;
        do
        {
            // Append returns how many bytes it took, which can be fewer than offered; offset moves
            // on by that many.
            offset += cutter.Append(reinterpret_cast<const uint8_t*>(chunk.constData()) + offset,
                                    chunk.size() - offset);
            int length = 0;
            // Every complete frame is drained before the next Append, which frees space for the
            // rest of the chunk. PopFrame after each copy lets the loop reach the next frame.
            while (const uint8_t* frame = cutter.FrontFrame(&length))
            {
                frames << QByteArray(reinterpret_cast<const char*>(frame), length);
                cutter.PopFrame();
            }
        } while (offset < chunk.size());
    }
    return frames;
}

} // namespace

class TestLineFrame : public QObject
{
    Q_OBJECT

private slots:
    void writesFrameHead_data();
    void writesFrameHead();
    void cutsFrames_data();
    void cutsFrames();
    void resetForgetsAPartialFrame();
    void cutsARunToSendIntoWholeFrames_data();
    void cutsARunToSendIntoWholeFrames();
};

void TestLineFrame::writesFrameHead_data()
{
    QTest::addColumn<int>("messageLength");
    QTest::addColumn<int>("total");
    QTest::addColumn<QByteArray>("head");

    // The head counts itself: the total is the message length plus 4, so 7 + 4 = 11 = 0x0B.
    QTest::newRow("shortest message") << 7 << 11 << Hex("0B 00 03 00");
    QTest::newRow("client's largest message") << 2044 << 2048 << Hex("00 08 03 00");
    // 0xFFFB + 4 = 0xFFFF, the largest two-byte length. One more gives 0x10000, which does not
    // fit, so the call returns 0.
    QTest::newRow("largest the length field holds") << 0xFFFB << 0xFFFF << Hex("FF FF 03 00");
    QTest::newRow("too long for the length field") << 0xFFFC << 0 << QByteArray();
    QTest::newRow("negative") << -1 << 0 << QByteArray();
}

void TestLineFrame::writesFrameHead()
{
    QFETCH(int, messageLength);
    QFETCH(int, total);
    QFETCH(QByteArray, head);

    // Filling with 0xEE lets the comparison catch any byte the call did not write.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    QCOMPARE(Vexo_Line_Put_Frame_Head(messageLength, out), total);
    if (total == 0)
        return;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 4).toHex(' '), head.toHex(' '));
    // Reading the head back must give the same total and mark.
    const LINE_FRAME_HEAD read = Vexo_Line_Get_Frame_Head(out);
    QCOMPARE(int(read.length), total);
    QCOMPARE(int(read.mark), 3);
}

void TestLineFrame::cutsFrames_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QByteArrayList>("delivered");

    const QByteArray a = Frame(11, 'a'), b = Frame(20, 'b'), big = Frame(300, 'c');
    QTest::newRow("two frames in one read, in order")
        << QByteArrayList{a + b} << QByteArrayList{a, b};
    QTest::newRow("300-byte frame arriving as 100 + 200 bytes")
        << QByteArrayList{big.left(100), big.mid(100)} << QByteArrayList{big};
    QTest::newRow("frame head split after one byte")
        << QByteArrayList{a.left(1), a.mid(1) + b.left(5), b.mid(5)} << QByteArrayList{a, b};
    // 2001 is beyond the longest frame of 2000 bytes, so everything buffered is discarded,
    // including frame a behind it; b in the next read is delivered.
    QTest::newRow("length 2001 empties the buffer; next read starts afresh")
        << QByteArrayList{Frame(2001).left(30) + a, b} << QByteArrayList{b};
    // A length under 6 is dropped together with everything buffered, so a is lost again.
    QTest::newRow("length 5 empties the buffer")
        << QByteArrayList{Hex("05 00 03 00 00 00") + a, b} << QByteArrayList{b};
    QTest::newRow("length 0 empties the buffer")
        << QByteArrayList{Hex("00 00 03 00 00 00") + a, b} << QByteArrayList{b};
    // Lengths 6 to 9 are skipped as one frame, so cutting stays in step and a is delivered.
    QTest::newRow("length 6 holds no message: dropped, the frame behind delivered")
        << QByteArrayList{Frame(6) + a} << QByteArrayList{a};
    QTest::newRow("length 9 holds no full header: dropped")
        << QByteArrayList{Frame(9) + a} << QByteArrayList{a};
    // 10 is the shortest length delivered, even though it carries no element.
    QTest::newRow("length 10: a bare header is delivered")
        << QByteArrayList{Frame(10)} << QByteArrayList{Frame(10)};
    // Six bytes must arrive before a length is judged, so five just wait in the buffer.
    QTest::newRow("fewer than 6 bytes wait") << QByteArrayList{a.left(5)} << QByteArrayList{};
    QTest::newRow("longest frame, 2000 bytes, with the next one behind it")
        << QByteArrayList{Frame(2000, 'x') + b + a} << QByteArrayList{Frame(2000, 'x'), b, a};
    // 3011 bytes come in one read, and Cut feeds them in parts as frames free space.
    QTest::newRow("a read larger than the buffer")
        << QByteArrayList{Frame(1500, 'p') + Frame(1500, 'q') + a}
        << QByteArrayList{Frame(1500, 'p'), Frame(1500, 'q'), a};
}

void TestLineFrame::cutsFrames()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArrayList, delivered);

    CLineFrameCutter cutter;
    QCOMPARE(Cut(cutter, reads), delivered);
}

void TestLineFrame::resetForgetsAPartialFrame()
{
    CLineFrameCutter cutter;
    const QByteArray a = Frame(40, 'a'), b = Frame(12, 'b');
    // 25 of 40 bytes is an incomplete frame, so it stays buffered.
    QVERIFY(Cut(cutter, {a.left(25)}).isEmpty());
    QCOMPARE(cutter.Buffered(), 25);
    // Reset throws away the partial frame, so b is cut from its own head instead of being read as
    // the rest of a.
    cutter.Reset();
    QCOMPARE(Cut(cutter, {b}), QByteArrayList{b});
    QCOMPARE(cutter.Buffered(), 0);
    QCOMPARE(cutter.FreeSpace(), CLineFrameCutter::kBufferSize);
}

// A run of frames handed to the connection in one write: accepted only when
// it is whole frames of a length that may be sent.
void TestLineFrame::cutsARunToSendIntoWholeFrames_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QList<int>>("lengths"); // empty: refused
    QTest::newRow("one frame") << Frame(20) << QList<int>{20};
    // Sending accepts frames of up to 2048 bytes and as short as 9, unlike the 2000- and 10-byte
    // limits used when cutting received bytes.
    QTest::newRow("pieces of an upload")
        << Frame(820) + Frame(820) + Frame(2048) + Frame(9) << QList<int>{820, 820, 2048, 9};
    QTest::newRow("last frame cut short") << Frame(820) + Frame(820).left(500) << QList<int>{};
    // Two trailing bytes do not make a whole frame, so the whole run is refused, not only its
    // tail.
    QTest::newRow("bytes after the last frame") << Frame(820) + Hex("1400") << QList<int>{};
    QTest::newRow("frame longer than may be sent") << Frame(20) + Frame(2049) << QList<int>{};
    QTest::newRow("head without a message") << Frame(20) + Frame(4) << QList<int>{};
    QTest::newRow("length 0 in a head") << Frame(20) + Hex("00000300") << QList<int>{};
    QTest::newRow("nothing") << QByteArray() << QList<int>{};
}

void TestLineFrame::cutsARunToSendIntoWholeFrames()
{
    QFETCH(QByteArray, run);
    QFETCH(QList<int>, lengths);
    // An empty vector means the run was refused; otherwise it holds each frame's length in order.
    const std::vector<int> cut =
        WholeFrameLengths(reinterpret_cast<const uint8_t*>(run.constData()), run.size());
    QCOMPARE(QList<int>(cut.begin(), cut.end()), lengths);
}

QTEST_GUILESS_MAIN(TestLineFrame)
#include "TestLineFrame.moc"
