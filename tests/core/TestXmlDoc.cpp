/*
 * Checks CXmlDoc's dotted element paths, file loading and saving. XmlCreatePath and XmlFindPath
 * leave the position on the last element of the path, so the calls that follow (GetTagName,
 * GetAttrib, AddChildElem, FindChildElem) act on that element. Attribute values come back as GBK
 * bytes whatever the file's encoding was. A failed load leaves the document as it was, and a saved
 * file starts with the UTF-8 byte order mark. Each test uses its own CXmlDoc and, for files, its
 * own temporary folder.
 */
#include "CXmlDoc.h"
#include "TempProgramFolder.h"

#include <QtTest>

namespace
{
// Returns -1 when the path is missing, else the number of children of the path's last element that
// have this name; each FindChildElem moves past the child it found, and an empty name matches any
// child.
int CountChildren(CXmlDoc& doc, const std::string& path, const std::string& name)
{
    if (!doc.XmlFindPath(path))
        return -1;
    int count = 0;
    while (doc.FindChildElem(name))
        ++count;
    return count;
}
} // namespace

class TestXmlDoc : public QObject
{
    Q_OBJECT
private slots:
    void createPathBuildsChainOnce();
    void findPathStopsAtMissingElement();
    void pathsSkipEmptyNames_data();
    void pathsSkipEmptyNames();
    void createPathUnderAnotherRootFails();
    void loadsAsciiAndGbkFiles_data();
    void loadsAsciiAndGbkFiles();
    void loadsUtf8FileLargerThanOneMebibyte();
    void failedLoadKeepsDocument_data();
    void failedLoadKeepsDocument();
    void savedFileStartsWithByteOrderMark();
};

void TestXmlDoc::createPathBuildsChainOnce()
{
    CXmlDoc doc;
    QVERIFY(doc.XmlCreatePath("Root.Feedback"));
    QCOMPARE(doc.GetTagName(), std::string("Feedback"));
    QVERIFY(doc.AddChildElem("I"));
    QVERIFY(doc.XmlCreatePath("Root.Feedback"));
    QVERIFY(doc.AddChildElem("I"));

    // CountChildren moves the position, so the root check below starts again from the top with
    // ResetPos.
    QCOMPARE(CountChildren(doc, "Root", "Feedback"), 1);
    QCOMPARE(CountChildren(doc, "Root.Feedback", "I"), 2);
    doc.ResetPos();
    QVERIFY(doc.FindElem("Root"));
    QVERIFY(!doc.FindElem()); // one root only
}

void TestXmlDoc::findPathStopsAtMissingElement()
{
    CXmlDoc doc;
    QVERIFY(doc.SetDoc("<Root><A><B v='1'/></A></Root>"));
    QVERIFY(doc.XmlFindPath("Root.A.B"));
    QCOMPARE(doc.GetAttrib("v"), std::string("1"));
    QVERIFY(!doc.XmlFindPath("Root.Missing"));
    // A path longer than the document fails even though every element before the last one exists.
    QVERIFY(!doc.XmlFindPath("Root.A.B.C"));
    QVERIFY(!doc.XmlFindPath("Other"));
    // Finding changes nothing.
    QCOMPARE(CountChildren(doc, "Root", ""), 1);
}

void TestXmlDoc::pathsSkipEmptyNames_data()
{
    QTest::addColumn<QString>("path");
    // Empty names before, between or after dots are skipped, so both rows build and find
    // Root.Feedback.
    QTest::newRow("doubled dot") << "Root..Feedback";
    QTest::newRow("leading and trailing dots") << ".Root.Feedback.";
}

void TestXmlDoc::pathsSkipEmptyNames()
{
    QFETCH(QString, path);
    CXmlDoc doc;
    QVERIFY(doc.XmlCreatePath(path.toStdString()));
    QCOMPARE(doc.GetTagName(), std::string("Feedback"));
    QVERIFY(doc.XmlFindPath("Root.Feedback"));
    // A path with no names at all is found successfully.
    QVERIFY(doc.XmlFindPath(""));
}

void TestXmlDoc::createPathUnderAnotherRootFails()
{
    // A second root would make the file unreadable the next time.
    CXmlDoc doc;
    QVERIFY(doc.XmlCreatePath("Config.System"));
    QVERIFY(!doc.XmlCreatePath("Root.UserData"));
    doc.ResetPos();
    QVERIFY(doc.FindElem("Config"));
    QVERIFY(!doc.FindElem());
}

void TestXmlDoc::loadsAsciiAndGbkFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain ascii") << QByteArray("<Root v=\"abc\"/>") << QByteArray("abc");
    // 传真 in GBK, which is not valid UTF-8.
    QTest::newRow("gbk without declaration")
        << QByteArray("<Root v=\"\xB4\xAB\xD5\xE6\"/>") << QByteArray("\xB4\xAB\xD5\xE6");
    // The UTF-8 file with a byte order mark gives back the same GBK bytes as the row above, so
    // values are converted to GBK on load.
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF<Root v=\"\xE4\xBC\xA0\xE7\x9C\x9F\"/>")
        << QByteArray("\xB4\xAB\xD5\xE6");
}

void TestXmlDoc::loadsAsciiAndGbkFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, value);
    TempProgramFolder folder;
    QVERIFY(folder.WriteFile("a.xml", content));
    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(folder.AppDir() + "a.xml"));
    QVERIFY(doc.XmlFindPath("Root"));
    QCOMPARE(doc.GetAttrib("v"), value.toStdString());
}

void TestXmlDoc::loadsUtf8FileLargerThanOneMebibyte()
{
    // The byte at 1 MiB falls inside a three-byte character; the whole file
    // is still read as UTF-8 and nothing is cut.
    const QByteArray head("<Root><I v=\"");
    // head is 12 bytes, so the filler is 1048563 bytes and the three-byte character sits at
    // offsets 1048575 to 1048577, across the 1048576 mark.
    QByteArray filler(1048576 - head.size() - 1, 'a');
    QByteArray content = head + filler + "\xE4\xBC\xA0\"/><Last/></Root>";
    TempProgramFolder folder;
    QVERIFY(folder.WriteFile("big.xml", content));
    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(folder.AppDir() + "big.xml"));
    QVERIFY(doc.XmlFindPath("Root"));
    QVERIFY(doc.FindChildElem("I"));
    // The character arrives as its two GBK bytes after the whole filler, with nothing cut.
    QCOMPARE(doc.GetChildAttrib("v"), filler.toStdString() + "\xB4\xAB");
    QVERIFY(doc.FindChildElem("Last"));
}

void TestXmlDoc::failedLoadKeepsDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << "missing.xml" << QByteArray();
    QTest::newRow("not well formed") << "broken.xml" << QByteArray("<Root><I></Root>");
    QTest::newRow("empty file") << "empty.xml" << QByteArray("");
}

void TestXmlDoc::failedLoadKeepsDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    TempProgramFolder folder;
    // The missing-file row writes nothing, so the load meets a path that does not exist.
    if (name != "missing.xml")
        QVERIFY(folder.WriteFile(name, content));
    CXmlDoc doc;
    QVERIFY(doc.XmlCreatePath("Root.Feedback"));
    QVERIFY(!doc.XmlLoadFile(folder.AppDir() + name.toStdString()));
    // An empty path fails as well; neither failure clears the Root.Feedback built before.
    QVERIFY(!doc.XmlLoadFile(""));
    QVERIFY(doc.XmlFindPath("Root.Feedback"));
}

void TestXmlDoc::savedFileStartsWithByteOrderMark()
{
    TempProgramFolder folder;
    CXmlDoc doc;
    QVERIFY(doc.XmlCreatePath("Root"));
    QVERIFY(doc.XmlSaveFile(folder.AppDir() + "out.xml"));
    QVERIFY(folder.ReadFile("out.xml").startsWith("\xEF\xBB\xBF"));
    // Saving leaves the document's flags set to the preamble flag alone.
    QCOMPARE(doc.GetDocFlags(), int(CMarkup::MDF_UTF8PREAMBLE));
}

QTEST_GUILESS_MAIN(TestXmlDoc)
#include "TestXmlDoc.moc"
