/*
 * Tests how the hub turns a stored draft's attachments into a fax image, records its pages and
 * size, and reports each failure once through a last-error value that reading clears. A fixture
 * logs a user in and stores drafts whose attachment files sit in a folder and are listed by GBK
 * path. A fake converter supplies the result code, image bytes and error text. Attachment stamps
 * let the hub skip converting again while the files stay the same.
 */
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "FakeDocConverter.h"
#include "FakeFaxImage.h"
#include "HubFixture.h"

#include <QFile>

namespace
{
// Error text and stored paths are GBK bytes, so the expected strings are encoded the same way
// before they are compared.
std::string Gbk(const char* utf8)
{
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

class AttachmentFixture : public HubFixture
{
public:
    AttachmentFixture()
    {
        // The setup runs in order: account, user directories, login, then the login event. The fax
        // database is fetched only after that.
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("alice");
        user->CreateUserDirs();
        user->OnLogin(true);
        XLoginEvent complete(4);
        hub->Notify(&complete);
        db = hub->GetFaxInfoDB();
    }

    // A draft with the given attachments (written into the program folder).
    void StoreDraft(uint32_t id, const std::vector<QString>& names)
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        for (const QString& name : names)
        {
            folder.WriteFile(name, "content of " + name.toUtf8());
            // The draft keeps the full GBK path of each written file, not its bare name.
            fax.attachments.push_back(GbkCodec::PathToGbk(folder.FilePath(name)));
        }
        QVERIFY(db->InsertCreatePool(fax));
    }

    CObjFaxInfoDB* db = nullptr;
    FakeDocConverter converter;
};
} // namespace

class TestCObjMainAttachments : public QObject
{
    Q_OBJECT

private slots:
    // Success records the image's pages and size; the failures leave their
    // reason once, read and cleared.
    void conversionResults_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<int>("ok");
        QTest::addColumn<QString>("error");
        // Expected counts per row: "two pages" gives 1 and stores 2 pages. With no attachments,
        // result 0 still gives 0. Result 9 passes on the converter's own error text. A result of 0
        // whose image has no pages gives 0.
        QTest::newRow("two pages") << 0 << 2 << true << 1 << QString();
        QTest::newRow("no attachments")
            << 0 << 2 << false << 0 << QString::fromUtf8("此传真没有添加附件");
        QTest::newRow("converter failed")
            << 9 << 0 << true << 0 << QString::fromUtf8("转换失败[9]");
        QTest::newRow("success without pages")
            << 0 << 0 << true << 0 << QString::fromUtf8("转换后的传真图片没有页,请检查附件的内容");
    }
    void conversionResults()
    {
        QFETCH(int, result);
        QFETCH(int, pages);
        QFETCH(bool, attachments);
        QFETCH(int, ok);
        QFETCH(QString, error);
        AttachmentFixture f;
        f.StoreDraft(3,
                     attachments ? std::vector<QString>{"a.doc", "b.pdf"} : std::vector<QString>{});
        f.converter.result = result;
        // With zero pages the bytes are not a TIFF, so the page count read back from the image is
        // zero.
        f.converter.image = pages > 0 ? FakeFaxImage::Make(pages, 1) : QByteArray("not a tiff");
        f.converter.error = Gbk("转换失败[9]");
        // An older reason must not stand in for this conversion's.
        f.hub->ConvertFaxAttachments(99, true);
        QCOMPARE(f.hub->ConvertFaxAttachments(3, true), ok);
        QCOMPARE(GbkCodec::ToUnicode(f.hub->TakeLastError()), error);
        // Taking the error clears it, so a second read comes back empty.
        QVERIFY(f.hub->TakeLastError().empty());
        FAX_INFO_CREATE stored;
        QVERIFY(f.db->SelectCreatePool(3, &stored));
        // A failed conversion leaves zero pages on the stored draft.
        QCOMPARE(int(stored.fax_pages), ok ? pages : 0);
        if (ok)
        {
            QCOMPARE(stored.fax_size, uint32_t(f.converter.image.size()));
            // The converter was handed both attachment files.
            QCOMPARE(f.converter.files.size(), size_t(2));
        }
        // With the flag false the "success without pages" row still returns 1: only the converter
        // result and the presence of attachments decide it.
        QCOMPARE(f.hub->ConvertFaxAttachments(3, false), result == 0 && attachments ? 1 : 0);
    }

    // Failures keep their reason over an earlier one that was not taken.
    void zeroPagesReplacesAnOlderReason()
    {
        AttachmentFixture f;
        f.StoreDraft(4, {});
        f.StoreDraft(5, {"c.doc"});
        // Fax 4 has no attachments, so its failure leaves a reason that is never taken.
        QCOMPARE(f.hub->ConvertFaxAttachments(4, true), 0); // leaves "no attachments"
        f.converter.image = "not a tiff";
        QCOMPARE(f.hub->ConvertFaxAttachments(5, true), 0);
        QCOMPARE(GbkCodec::ToUnicode(f.hub->TakeLastError()),
                 QString::fromUtf8("转换后的传真图片没有页,请检查附件的内容"));
    }

    // The stamp covers paths and times in order; touching a file changes it
    // until it is saved again.
    void attachmentsStamp()
    {
        AttachmentFixture f;
        f.StoreDraft(6, {"a.doc", "b.pdf"});
        FAX_INFO_CREATE fax;
        QVERIFY(f.db->SelectCreatePool(6, &fax));
        const std::string stamp = f.hub->GetAttachmentsStamp(fax.attachments);
        // The stamp is 32 characters long, and swapping the order of the two paths changes it.
        QCOMPARE(stamp.size(), size_t(32));
        const std::vector<std::string> swapped{fax.attachments[1], fax.attachments[0]};
        QVERIFY(f.hub->GetAttachmentsStamp(swapped) != stamp);
        // A draft whose stamp was never saved counts as changed.
        QVERIFY(f.hub->IsAttachmentsChanged(6));
        QVERIFY(f.hub->SaveAttachmentsStamp(6));
        QVERIFY(!f.hub->IsAttachmentsChanged(6));
        QFile touched(f.folder.FilePath("a.doc"));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // Only the modification time moves, by three days back, and the content stays the same.
        // That alone makes the saved stamp stale.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(f.hub->IsAttachmentsChanged(6));
        // An unknown fax counts as changed, and no stamp can be saved for it.
        QVERIFY(f.hub->IsAttachmentsChanged(77)); // no such fax
        QVERIFY(!f.hub->SaveAttachmentsStamp(77));
    }

    void makeSureFaxImageConvertsOnlyWhenNeeded()
    {
        AttachmentFixture f;
        f.StoreDraft(8, {"a.doc"});
        f.converter.image = FakeFaxImage::Make(1, 2);
        // Id 0 names no draft, so nothing is converted.
        QVERIFY(!f.hub->MakeSureFaxImage(0));
        QVERIFY(f.hub->MakeSureFaxImage(8));
        QCOMPARE(f.converter.calls, 1);
        QVERIFY(f.hub->SaveAttachmentsStamp(8));
        // Once the stamp is saved, the image counts as current and the converter is not called
        // again.
        QVERIFY(f.hub->MakeSureFaxImage(8));
        QCOMPARE(f.converter.calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestCObjMainAttachments)
#include "TestCObjMainAttachments.moc"
