/*
 * Tests the hub's handling of fax attachments in a logged-in fixture. Drafts go into the fax
 * database, and a scripted fake converter stands in for document conversion. The tests check the
 * page and size recorded after conversion and the one-shot last-error text. They also check the
 * attachment stamp and when MakeSureFaxImage converts. The converter reads the shared g_script,
 * which each fixture resets; the fixture installs the converter factory in its constructor and
 * clears it in its destructor.
 */
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "FakeFaxImage.h"
#include "HubFixture.h"
#include "IDocConverter.h"

#include <QFile>

namespace
{
// What the fake converter does with the next conversion.
struct ConverterScript
{
    // Return code of the next Convert; only 0 writes the image to the target.
    int result = 0;
    QByteArray image; // written to the target on result 0
    std::string error;
    // calls counts Convert invocations and files keeps the list from the latest one, for the tests
    // to inspect.
    int calls = 0;
    std::vector<std::string> files;
};
// Global because the factory makes a fresh FakeConverter for each conversion, so the script must
// live outside it.
ConverterScript g_script;

class FakeConverter : public IDocConverter
{
public:
    int Convert(const std::vector<std::string>& files, const std::string& target) override
    {
        ++g_script.calls;
        g_script.files = files;
        if (g_script.result == 0)
        {
            // The target arrives as a GBK path and is turned back into a path Qt can open.
            QFile out(GbkCodec::PathFromGbk(target));
            if (out.open(QIODevice::WriteOnly))
                out.write(g_script.image);
        }
        return g_script.result;
    }
    // Returns the scripted text on every call, whatever the last result was.
    std::string TakeErrorText() override { return g_script.error; }
};

std::string Gbk(const char* utf8)
{
    // Converts UTF-8 literals into the GBK text the hub works with, so error strings can be
    // compared.
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}

class AttachmentFixture : public HubFixture
{
public:
    AttachmentFixture()
    {
        g_script = ConverterScript();
        // The factory ignores its argument and always builds the fake.
        SetDocConverterFactory([](const std::string&)
                               { return std::make_unique<FakeConverter>(); });
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("alice");
        user->CreateUserDirs();
        user->OnLogin(true);
        // The login event goes through the hub only after the user is online and has folders; db
        // is read only afterwards.
        XLoginEvent complete(4);
        hub->Notify(&complete);
        db = hub->GetFaxInfoDB();
    }
    // Removing the factory stops later code from building the fake converter.
    ~AttachmentFixture() { SetDocConverterFactory(nullptr); }

    // A draft with the given attachments (written into the program folder).
    void StoreDraft(uint32_t id, const std::vector<QString>& names)
    {
        FAX_INFO_CREATE fax;
        fax.fax_seq_id = id;
        for (const QString& name : names)
        {
            // Each attachment is written into the temporary program folder, and its path is stored
            // in GBK.
            folder.WriteFile(name, "content of " + name.toUtf8());
            fax.attachments.push_back(GbkCodec::PathToGbk(folder.FilePath(name)));
        }
        QVERIFY(db->InsertCreatePool(fax));
    }

    CObjFaxInfoDB* db = nullptr;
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
        g_script.result = result;
        // With no pages the converter writes bytes that are not a TIFF, so a successful return
        // code can still yield zero pages.
        g_script.image = pages > 0 ? FakeFaxImage::Make(pages, 1) : QByteArray("not a tiff");
        // Every row scripts the same converter error text; only the failing-converter row should
        // report it.
        g_script.error = Gbk("转换失败[9]");
        // An older reason must not stand in for this conversion's.
        f.hub->ConvertFaxAttachments(99, true);
        // The call returns 1 on success and 0 on any failure.
        QCOMPARE(f.hub->ConvertFaxAttachments(3, true), ok);
        QCOMPARE(GbkCodec::ToUnicode(f.hub->TakeLastError()), error);
        // TakeLastError clears the reason: a second call gives an empty string.
        QVERIFY(f.hub->TakeLastError().empty());
        FAX_INFO_CREATE stored;
        QVERIFY(f.db->SelectCreatePool(3, &stored));
        // Pages are stored only on success; every failure leaves 0.
        QCOMPARE(int(stored.fax_pages), ok ? pages : 0);
        if (ok)
        {
            // The stored size is the byte count of the written image.
            QCOMPARE(stored.fax_size, uint32_t(g_script.image.size()));
            QCOMPARE(g_script.files.size(), size_t(2));
        }
        // With false as the second argument, the result depends only on the converter code and
        // whether attachments exist. The zero-page row returns 1 here even though its first call
        // returned 0.
        QCOMPARE(f.hub->ConvertFaxAttachments(3, false), result == 0 && attachments ? 1 : 0);
    }

    // Failures keep their reason over an earlier one that was not taken.
    void zeroPagesReplacesAnOlderReason()
    {
        AttachmentFixture f;
        f.StoreDraft(4, {});
        f.StoreDraft(5, {"c.doc"});
        QCOMPARE(f.hub->ConvertFaxAttachments(4, true), 0); // leaves "no attachments"
        // The next image has no pages, so this call fails for a new reason.
        g_script.image = "not a tiff";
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
        // The stamp is 32 characters long.
        QCOMPARE(stamp.size(), size_t(32));
        const std::vector<std::string> swapped{fax.attachments[1], fax.attachments[0]};
        // Swapping the two paths changes the stamp, so order matters.
        QVERIFY(f.hub->GetAttachmentsStamp(swapped) != stamp);
        // A stamp that was never saved counts as changed.
        QVERIFY(f.hub->IsAttachmentsChanged(6));
        QVERIFY(f.hub->SaveAttachmentsStamp(6));
        QVERIFY(!f.hub->IsAttachmentsChanged(6));
        QFile touched(f.folder.FilePath("a.doc"));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // Moving the modification time back three days changes the stamp though the content is
        // untouched.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(f.hub->IsAttachmentsChanged(6));
        QVERIFY(f.hub->IsAttachmentsChanged(77)); // no such fax
        // Saving fails for an id with no stored fax.
        QVERIFY(!f.hub->SaveAttachmentsStamp(77));
    }

    void makeSureFaxImageConvertsOnlyWhenNeeded()
    {
        AttachmentFixture f;
        f.StoreDraft(8, {"a.doc"});
        g_script.image = FakeFaxImage::Make(1, 2);
        // Id 0 is refused.
        QVERIFY(!f.hub->MakeSureFaxImage(0));
        QVERIFY(f.hub->MakeSureFaxImage(8));
        QCOMPARE(g_script.calls, 1);
        QVERIFY(f.hub->SaveAttachmentsStamp(8));
        // After the stamp is saved the attachments count as unchanged, so no second conversion
        // runs and calls stays 1.
        QVERIFY(f.hub->MakeSureFaxImage(8));
        QCOMPARE(g_script.calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestCObjMainAttachments)
#include "TestCObjMainAttachments.moc"
