/*
 * Checks the import of faxes from an older per-user store into the create pool of CObjFaxInfoDB.
 * The older store is a binary UserFax.index of fixed 348-byte records, ExpandN.xml detail files
 * whose entries are keyed by record id, and images under files/. Record, Entry and the file
 * helpers build these inside a TempUserFolder that init recreates for every test.
 * CObjOldFaxImport::ImportOldLocalFaxes reads them through CObjUserFax and returns how many faxes
 * it stored. The tests read tb_CreatePool back through CreatedFaxes, and some also check that the
 * legacy files and the folder's file list are unchanged.
 */
#include "CObjFaxInfoDB.h"
#include "CObjOldFaxImport.h"
#include "CObjUserFax.h"
#include "GbkCodec.h"
#include "TempUserFolder.h"

#include <QDir>
#include <QtTest>

static QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Builds GBK input bytes and the GBK bytes expected back from the database.
static QByteArray Gbk(const QString& text)
{
    return GbkCodec::FromUnicodeBytes(text);
}

// One 348-byte record of "UserFax.index".
static QByteArray Record(quint32 id, quint16 flags, const QByteArray& subject = "s",
                         quint32 timeUp = 1300000000, quint32 size = 2048, quint32 timeFix = 0,
                         quint16 pages = 1, quint8 secret = 0)
{
    // Fields are written low byte first at fixed offsets, and untouched bytes stay zero; Record(7,
    // 2, "second") puts 07 00 00 00 at offset 0 and 02 00 at offset 28.
    QByteArray bytes(348, '\0');
    auto put = [&](int at, quint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at + i] = char(value >> (8 * i));
    };
    put(0, id, 4);
    put(4, timeUp, 4);
    put(8, size, 4);
    put(12, timeFix, 4);
    put(24, pages, 2);
    put(26, secret, 1);
    put(28, flags, 2);
    // The subject starts at offset 34 and may take 314 bytes, exactly to the end of the record (34
    // + 314 = 348), so a full-length subject has no terminating zero.
    bytes.replace(34, qMin(subject.size(), 314), subject.left(314));
    return bytes;
}

// A detail entry: <I Seq=..> with its People, Accessory and Marketing.
static QByteArray Entry(quint32 id, const QByteArray& inner)
{
    // Seq must equal the record id for the importer to match the entry to its index record.
    return "<I Seq=\"" + QByteArray::number(id) + "\">" + inner + "</I>";
}

static QByteArray GbkFile(const QByteArray& entries)
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Root>" + entries + "</Root>";
}

static QByteArray Utf8BomFile(const QByteArray& entries)
{
    // Same layout as GbkFile but UTF-8 with a byte-order mark, so each test can check that both
    // encodings end up as GBK in the database.
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>" + entries + "</Root>";
}

class TestOldFaxImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void waitingFaxesMoveIntoTheCreatedPool();
    void detailsFromGbkAndUtf8Files();
    void marketingWithoutCountryIsNoMarketing();
    void brokenDetailFileIsLeftAsItWas();
    void missingIndexImportsNothing();
    void recordsReadInFileOrder();
    void everyCallImportsAgain();

private:
    QStringList FilesInFolder() const;
    std::vector<FAX_INFO_CREATE> CreatedFaxes(CObjFaxInfoDB& db);

    std::unique_ptr<TempUserFolder> m_folder;
};

void TestOldFaxImport::init()
{
    // QtTest calls init before every test slot; reassigning the pointer destroys the previous
    // folder, so each test starts empty.
    m_folder = std::make_unique<TempUserFolder>();
    QVERIFY(m_folder->IsValid());
}

QStringList TestOldFaxImport::FilesInFolder() const
{
    // Lists only top-level files, sorted by name; copies placed in subfolders such as CreateFile
    // do not show up, so the list proves nothing new was written beside the legacy files.
    return QDir(m_folder->FilePath(QString())).entryList(QDir::Files, QDir::Name);
}

static void CollectCreated(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    // Calls made with end set carry nothing to collect.
    if (!end)
        static_cast<std::vector<FAX_INFO_CREATE>*>(user)->push_back(*fax);
}

std::vector<FAX_INFO_CREATE> TestOldFaxImport::CreatedFaxes(CObjFaxInfoDB& db)
{
    std::vector<FAX_INFO_CREATE> faxes;
    // Ordering by fax_seq_id lets tests index the vector in sequence order.
    db.LoadCreatePoolList("SELECT * FROM tb_CreatePool ORDER BY fax_seq_id", CollectCreated,
                          &faxes);
    return faxes;
}

void TestOldFaxImport::waitingFaxesMoveIntoTheCreatedPool()
{
    const QByteArray subject = Gbk(QStringLiteral("季度报表"));
    // Only 2999 is expected in the pool: the test expects nothing from the id-0 record, the
    // records with flag values 3 and 1, 2996 (which has no detail entry), or the trailing 100-byte
    // piece.
    const QByteArray index = Record(0, 2) +
                             Record(2999, 2, subject, 1300000123, 4096, 1300009999, 3, 1) +
                             Record(2998, 3) + Record(2997, 1) + Record(2996, 2) +
                             QByteArray(100, 'x'); // a piece shorter than a record
    QVERIFY(m_folder->WriteFile("UserFax.index", index));
    const QByteArray details =
        GbkFile(Entry(2999, "<People><I Num=\"0755-1\" State=\"2\" Error=\"0\" RetryTime=\"1\"/>"
                            "<I Num=\"0755-2\" State=\"3\" Error=\"4\" RetryTime=\"2\"/></People>"
                            "<Accessory AccessMD5=\"0123456789ABCDEF0123456789ABCDEF\">"
                            "<I Path=\"C:\\docs\\a.doc\"/></Accessory>") +
                Entry(2998, "") + Entry(2997, ""));
    QVERIFY(m_folder->WriteFile("Expand0.xml", details));
    const QByteArray image = "II*\0fake tiff";
    QVERIFY(m_folder->WriteFile("files/0000002999.tif", image));

    CObjFaxInfoDB db(m_folder->Dir());
    FAX_INFO_CREATE existing;
    existing.fax_seq_id = 4;
    existing.Flags = LOCAL_BOX_DRAFT;
    // The existing draft with sequence 4 makes the imported fax take 5, the next number after it.
    QVERIFY(db.InsertCreatePool(existing));
    const QStringList filesBefore = FilesInFolder();

    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 1);

    const std::vector<FAX_INFO_CREATE> faxes = CreatedFaxes(db);
    QCOMPARE(faxes.size(), size_t(2));
    const FAX_INFO_CREATE& fax = faxes[1];
    QCOMPARE(fax.fax_seq_id, 5u);
    QCOMPARE(int(fax.Flags), int(LOCAL_BOX_WAIT_SEND));
    QCOMPARE(QByteArray::fromStdString(fax.fax_subject), subject);
    QCOMPARE(fax.time_up, 1300000123u);
    QCOMPARE(fax.fax_size, 4096u);
    QCOMPARE(fax.time_fix, 1300009999u);
    QCOMPARE(int(fax.fax_pages), 3);
    QCOMPARE(int(fax.secret_ind), 1);
    QCOMPARE(fax.AccessoryMd5, std::string("0123456789ABCDEF0123456789ABCDEF"));
    QCOMPARE(fax.called_nums, (std::vector<std::string>{"0755-1", "0755-2"}));
    // Backslashes in the attachment path become forward slashes.
    QCOMPARE(fax.attachments, std::vector<std::string>{"C:/docs/a.doc"});
    // With no Marketing element, the country is empty and total_num stays 0.
    QVERIFY(fax.country_info.empty());
    QCOMPARE(fax.total_num, 0u);

    // The image is copied to CreateFile under the new sequence number, zero-padded to ten digits.
    QCOMPARE(m_folder->ReadFile("CreateFile/0000000005.tif"), image);
    // The legacy store is read, never changed or added to.
    QCOMPARE(m_folder->ReadFile("UserFax.index"), index);
    QCOMPARE(m_folder->ReadFile("Expand0.xml"), details);
    QCOMPARE(FilesInFolder(), filesBefore);
}

void TestOldFaxImport::detailsFromGbkAndUtf8Files()
{
    // 乗 (81 5C) in a folder name: its second byte is no folder separator.
    const QByteArray path = "D:\\" + Hex("817c815c") + "\\" + Gbk(QStringLiteral("合同")) + ".pdf";
    const QByteArray wantedPath =
        "D:/" + Hex("817c815c") + "/" + Gbk(QStringLiteral("合同")) + ".pdf";
    const QString city = QStringLiteral("深圳");
    // The tests place ids up to 2999 in Expand0.xml and 3000 and 3001 in Expand1.xml, so these two
    // records read their details from different files.
    QVERIFY(m_folder->WriteFile("UserFax.index", Record(2999, 2) + Record(3000, 2)));
    QVERIFY(m_folder->WriteFile(
        "Expand0.xml",
        GbkFile(Entry(2999, "<Accessory AccessMD5=\"A\"><I Path=\"" + path + "\"/></Accessory>"))));
    QVERIFY(m_folder->WriteFile(
        "Expand1.xml",
        Utf8BomFile(Entry(3000, "<Marketing Country=\"" + QStringLiteral("中国").toUtf8() +
                                    "\" Province=\"GD\" City=\"" + city.toUtf8() +
                                    "\" Vocation=\"IT\" MakCount=\"120\" MakSendNum=\"3\"/>"))));

    CObjFaxInfoDB db(m_folder->Dir());
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 2);
    const std::vector<FAX_INFO_CREATE> faxes = CreatedFaxes(db);
    QCOMPARE(faxes.size(), size_t(2));
    QCOMPARE(faxes[0].attachments.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(faxes[0].attachments[0]), wantedPath);
    // Marketing text read from the UTF-8 file is stored as GBK, and MakCount becomes total_num.
    QCOMPARE(QByteArray::fromStdString(faxes[1].country_info), Gbk(QStringLiteral("中国")));
    QCOMPARE(QByteArray::fromStdString(faxes[1].city_info), Gbk(city));
    QCOMPARE(faxes[1].province_info, std::string("GD"));
    QCOMPARE(faxes[1].vocation_info, std::string("IT"));
    QCOMPARE(faxes[1].total_num, 120u);
    // Neither had an image: both are stored, without one.
    QVERIFY(!QFile::exists(m_folder->FilePath("CreateFile/0000000001.tif")));
}

void TestOldFaxImport::marketingWithoutCountryIsNoMarketing()
{
    QVERIFY(m_folder->WriteFile("UserFax.index", Record(10, 2)));
    QVERIFY(m_folder->WriteFile(
        "Expand0.xml",
        GbkFile(Entry(10, "<Marketing Country=\"\" City=\"X\" Vocation=\"IT\" MakCount=\"9\"/>"))));
    CObjFaxInfoDB db(m_folder->Dir());
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 1);
    const std::vector<FAX_INFO_CREATE> faxes = CreatedFaxes(db);
    QCOMPARE(faxes.size(), size_t(1));
    QVERIFY(faxes[0].city_info.empty());
    QVERIFY(faxes[0].vocation_info.empty());
    QCOMPARE(faxes[0].total_num, 0u);
}

void TestOldFaxImport::brokenDetailFileIsLeftAsItWas()
{
    // Cut to 60 bytes, so Expand0.xml cannot load and record 11 has no detail entry.
    const QByteArray broken = GbkFile(Entry(11, "<People><I Num=\"1\"/>")).left(60);
    QVERIFY(m_folder->WriteFile("UserFax.index", Record(11, 2) + Record(3001, 2)));
    QVERIFY(m_folder->WriteFile("Expand0.xml", broken));
    QVERIFY(m_folder->WriteFile("Expand1.xml", GbkFile(Entry(3001, ""))));
    CObjFaxInfoDB db(m_folder->Dir());
    // Record 3001 still comes in from Expand1.xml, so one unreadable detail file does not stop the
    // others, and the broken file is not rewritten.
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 1);
    QCOMPARE(m_folder->ReadFile("Expand0.xml"), broken);
    QCOMPARE(CreatedFaxes(db).size(), size_t(1));
}

// Without UserFax.index the import returns 0, adds no rows and creates no files in the folder.
void TestOldFaxImport::missingIndexImportsNothing()
{
    CObjFaxInfoDB db(m_folder->Dir());
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 0);
    QVERIFY(FilesInFolder().isEmpty());
    QVERIFY(CreatedFaxes(db).empty());
}

void TestOldFaxImport::recordsReadInFileOrder()
{
    // A subject that fills its whole field has no zero byte to end it.
    const QByteArray longSubject(314, 'L');
    // The records with id 0 and flags 0 are skipped by the cursor, so the walk yields only 42 and
    // 7, in file order.
    QVERIFY(m_folder->WriteFile("UserFax.index", Record(0, 0) + Record(42, 2, longSubject) +
                                                     Record(0, 0) + Record(7, 2, "second")));
    CObjUserFax legacy(m_folder->Dir() + "UserFax.index");
    legacy.SetUserDir(m_folder->Dir());
    CObjUserFaxCursor* cursor = legacy.BeginRead();
    USER_FAX_RECORD record;
    QVERIFY(cursor->ReadNext(&record));
    QCOMPARE(record.id, 42u);
    QCOMPARE(QByteArray::fromStdString(record.subject), longSubject);
    QVERIFY(cursor->ReadNext(&record));
    QCOMPARE(record.id, 7u);
    QCOMPARE(record.subject, std::string("second"));
    QVERIFY(!cursor->ReadNext(&record));
    // A new walk starts at the beginning again.
    QVERIFY(legacy.BeginRead()->ReadNext(&record));
    QCOMPARE(record.id, 42u);
    // Image paths follow the files/ folder with the id zero-padded to ten digits.
    QCOMPARE(QString::fromStdString(legacy.GetTiffPath(42)),
             QString::fromStdString(m_folder->Dir()) + "files/0000000042.tif");
    // With no Expand0.xml present, loading it gives an empty result.
    QVERIFY(legacy.LoadExpandFile(0).empty());
}

// The import keeps no record of earlier runs: a second call stores both faxes again, so four rows
// exist, numbered up to 4.
void TestOldFaxImport::everyCallImportsAgain()
{
    QVERIFY(m_folder->WriteFile("UserFax.index", Record(1, 2) + Record(2, 2)));
    QVERIFY(m_folder->WriteFile("Expand0.xml", GbkFile(Entry(1, "") + Entry(2, ""))));
    CObjFaxInfoDB db(m_folder->Dir());
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 2);
    QCOMPARE(CObjOldFaxImport::ImportOldLocalFaxes(db, m_folder->Dir()), 2);
    const std::vector<FAX_INFO_CREATE> faxes = CreatedFaxes(db);
    QCOMPARE(faxes.size(), size_t(4));
    QCOMPARE(faxes.back().fax_seq_id, 4u);
}

// Same GUI-less QtTest entry point as the contacts tests; the .moc include serves this file's
// Q_OBJECT class.
QTEST_GUILESS_MAIN(TestOldFaxImport)
#include "TestOldFaxImport.moc"
