#pragma once

// What a fax the modem received must look like in the inbox, for the tests
// of the modem receiver (simulated line and emulated modem alike).

#include "CObjModemFaxQueue.h"
#include "FaxInfoTypes.h"
#include "ModemFixture.h"
#include "TiffFixture.h"

#include <QFile>
#include <QtTest>

#include <tiffio.h>

// One row with the caller, a G3 file with the first pages sent (all when
// pages is -1), remarked when the call broke off, uploaded to the server
// exactly once with those bytes. samePage: how a received page is matched
// with the sent one (equal, unless the sender adds rows of its own).
inline void VerifyFaxInInbox(
    ModemFixture& f, const QByteArray& caller, int pages = -1, bool incomplete = false,
    const std::function<bool(const QImage& sent, const QImage& received)>& samePage =
        [](const QImage& sent, const QImage& received) { return sent == received; })
{
    QCOMPARE(f.RecvRows(), 1);
    QVERIFY(f.WaitForIdlePool(10000));
    QCOMPARE(int(f.upload.infos.size()), 1);
    QCOMPARE(int(f.upload.infos.front().fax_ind.pool_type), int(POOL_RECV));
    FAX_INFO_RECV row;
    QVERIFY(f.Store()->SelectRecvPool(ModemFixture::kServerId, &row)); // the server's id now
    QCOMPARE(QByteArray::fromStdString(row.caller), caller);
    QCOMPARE(row.fax_remarks, incomplete ? CObjModemFaxQueue::IncompleteRemark() : std::string());
    const QString file =
        GbkCodec::PathFromGbk(f.Store()->GetFaxFilePath(ModemFixture::kServerId, POOL_RECV));
    // A received fax is its owner's alone.
    QCOMPARE(int(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
    const QList<QImage> sent = TiffFixture::ReadPages(f.sendFile).mid(0, pages);
    QCOMPARE(int(row.fax_pages), sent.size());
    const QList<QImage> received = TiffFixture::ReadPages(file);
    QCOMPARE(received.size(), sent.size());
    for (int page = 0; page < sent.size(); ++page)
        QVERIFY2(samePage(sent[page], received[page]),
                 qPrintable(QStringLiteral("page %1").arg(page + 1)));
    // Lines per inch, whatever unit the file states its resolution in.
    const auto yDpi = [](const TiffFixture::Tags& page)
    {
        return qRound(page.resolutionUnit == RESUNIT_CENTIMETER ? page.yResolution * 2.54f
                                                                : page.yResolution);
    };
    const QList<TiffFixture::Tags> sentTags = TiffFixture::ReadTags(f.sendFile);
    const QList<TiffFixture::Tags> receivedTags = TiffFixture::ReadTags(file);
    for (int page = 0; page < receivedTags.size(); ++page)
    {
        QCOMPARE(receivedTags[page].compression, COMPRESSION_CCITTFAX3);
        QVERIFY(qAbs(yDpi(receivedTags[page]) - yDpi(sentTags[page])) <= 2);
    }
    QFile image(file);
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(f.upload.content, image.readAll());
    QCOMPARE(int(row.fax_size), f.upload.content.size());
    QCOMPARE(f.events.newFaxes, 1);
    QVERIFY(f.WaitingFiles().isEmpty());
}
