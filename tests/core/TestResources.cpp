#include <QFile>
#include <QImage>
#include <QtTest>

// The windows find their pictures by fixed paths; a missing or resized picture
// shows as a blank button or a stretched icon, so every path and size is checked.
class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void pictureHasItsSize_data();
    void pictureHasItsSize();
    void lookupsThatMustFail_data();
    void lookupsThatMustFail();
    void transparentPictureHasNoVisiblePixel();
    void applicationIconsAreTheSamePicture();
    void sampleSpreadsheetIsAnOfficeDocument();
};

namespace
{
struct Group
{
    const char* prefix;
    const char* folder;
    int width;
    int height;
    QStringList files;
};

QList<Group> Groups()
{
    return {
        {"other", "", 161, 50, {"infoTag.png"}},
        {"other", "", 16, 16, {"transparent.png"}},
        {"png_selectPeople", "png_selectPeople", 60, 25,
         {"sel_SelToRight.png", "sel_AllToright.png", "sel_selToLeft.png", "sel_AllToLeft.png"}},
        {"png_book", "png_book", 32, 32,
         {"book_NewFax.png", "book_modC.png", "book_addG.png", "addC.png", "book_Import.png",
          "book_delG.png", "book_delC.png"}},
        {"png_book", "png_book", 16, 18, {"book_Node.png", "book_People.png", "book_Key.png"}},
        {"png_book", "png_book", 16, 16, {"book_search.png"}},
        {"png_book", "png_book", 485, 353, {"book_Excel.png"}},
        {"png_main", "png_main", 42, 33,
         {"receive.png", "write.png", "empty.png", "ChangeSend.png", "shouda.png", "send.png",
          "address.png", "delete.png", "qian.png"}},
        {"png_main", "png_main", 48, 48,
         {"QT_Tessary.png", "Tessary.png", "CreateFaxDlg.png", "BookDlg.png"}},
        {"png_main", "png_main", 32, 32, {"shezhi.png", "exit.png"}},
        {"png_main", "png_main", 396, 90, {"about.png"}},
        {"png_main", "png_main", 16, 16,
         {"FaxLogo_16x16.png", "main_1.png", "main_2.png", "main_3.png", "main_4.png",
          "main_5.png", "main_6.png", "main_7.png", "main_8.png", "main_9.png", "windows.png",
          "rotateLeft.png", "rotateRight.png", "main_group.png", "main_about.png",
          "main_gpFaild.png", "main_userInfo.png", "main_SaveAs.png", "main_feedback.png",
          "main_ModifyPass.png", "main_homePage.png", "main_Restore.png", "main_Lastpage.png",
          "main_NextPage.png", "againList.png", "main_upgrade.png", "main_FaxListen.png",
          "main_Option.png", "main_RotateLeft.png", "main_RotateRight.png"}},
        {"png_createFax", "png_createfax", 32, 32,
         {"receive.png", "ChangeSend.png", "send.png", "create_tianjia.png", "create_baocun.png",
          "denghou.png"}},
        {"png_createFax", "png_createfax", 16, 16, {"Create_Up.png", "Create_Down.png"}},
    };
}

QString ResourcePath(const QString& prefix, const QString& folder, const QString& file)
{
    QString path = ":/" + prefix + "/Resources/";
    if (!folder.isEmpty())
        path += folder + "/";
    return path + file;
}
} // namespace

void TestResources::pictureHasItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    int count = 0;
    for (const Group& group : Groups())
        for (const QString& file : group.files)
        {
            const QString path = ResourcePath(group.prefix, group.folder, file);
            QTest::newRow(qPrintable(path)) << path << QSize(group.width, group.height);
            ++count;
        }
    QCOMPARE(count, 72);
}

void TestResources::pictureHasItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
}

void TestResources::lookupsThatMustFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("skin style sheet") << ":/skins/Resources/default.qss";
    QTest::newRow("prefix in folder case") << ":/png_createfax/Resources/png_createfax/send.png";
    QTest::newRow("folder in prefix case") << ":/png_createFax/Resources/png_createFax/send.png";
}

void TestResources::lookupsThatMustFail()
{
    QFETCH(QString, path);
    QVERIFY(!QFile::exists(path));
}

void TestResources::transparentPictureHasNoVisiblePixel()
{
    const QImage image =
        QImage(":/other/Resources/transparent.png").convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void TestResources::applicationIconsAreTheSamePicture()
{
    QFile a(":/png_main/Resources/png_main/QT_Tessary.png");
    QFile b(":/png_main/Resources/png_main/Tessary.png");
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
}

void TestResources::sampleSpreadsheetIsAnOfficeDocument()
{
    QFile xls(":/other/Resources/example.xls");
    QVERIFY(xls.open(QIODevice::ReadOnly));
    // Excel 97-2003 workbooks live in an OLE compound document.
    QCOMPARE(xls.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));
}

QTEST_GUILESS_MAIN(TestResources)
#include "TestResources.moc"
