/*
 * Tests CMarkup, an XML document walked by a main position and a child position, whose strings are
 * GBK at its interface and UTF-8 in the files it saves. init gives every slot a fresh doc.xml path
 * in one shared temporary folder: m_path is the Qt path for reading and writing raw bytes, and
 * m_file is its GBK form handed to CMarkup. The slots cover text and encodings through a file,
 * errors that keep the document already held, moving, adding and removing elements, saved
 * positions, and how files are saved.
 */
#include "CMarkup.h"
#include "GbkCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace
{
// GBK test texts, written as bytes: 中文 and 传真号码.
const std::string kGbkChinese("\xD6\xD0\xCE\xC4");
const std::string kGbkFaxNumber("\xB4\xAB\xD5\xE6\xBA\xC5\xC2\xEB");
// The same texts in UTF-8.
const QByteArray kUtf8Chinese("\xE4\xB8\xAD\xE6\x96\x87");
const QByteArray kUtf8FaxNumber("\xE4\xBC\xA0\xE7\x9C\x9F\xE5\x8F\xB7\xE7\xA0\x81");
// The UTF-8 byte order mark that every saved file is expected to begin with.
const QByteArray kBom("\xEF\xBB\xBF");

// A file that cannot be opened reads as no bytes, so the caller's checks fail rather than this
// helper.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly replaces any earlier content. The helper is true only when every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Root with three children A, B, C, each carrying its letter in attribute n.
void BuildAbc(CMarkup& xml)
{
    QVERIFY(xml.AddElem("Root"));
    for (const char* name : {"A", "B", "C"})
    {
        QVERIFY(xml.AddChildElem(name));
        // SetChildAttrib acts on the child just added, so each of A, B and C gets its own n.
        QVERIFY(xml.SetChildAttrib("n", name));
    }
    // Resets to before the root, so callers start with FindElem("Root").
    xml.ResetPos();
}

// Resets and finds the root, then walks its children from the first. The child position is left
// past the last one. A document with no root gives an empty list.
std::vector<std::string> ChildNames(CMarkup& xml)
{
    std::vector<std::string> names;
    xml.ResetPos();
    if (!xml.FindElem())
        return names;
    while (xml.FindChildElem())
        names.push_back(xml.GetChildTagName());
    return names;
}
} // namespace

class TestCMarkup : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each slot, so a slot never sees a doc.xml left by another one.
    void init();

    void gbkTextRoundTripsThroughUtf8File();
    void markupCharactersStayText_data();
    void markupCharactersStayText();
    void readsFileEncodings_data();
    void readsFileEncodings();
    void gb18030BeyondGbkIsKept();
    void valuesAreAllTheirText_data();
    void valuesAreAllTheirText();
    void settingAValueReplacesAllItsText();
    void errorsNameTheirLine_data();
    void errorsNameTheirLine();
    void refusesBrokenXml_data();
    void refusesBrokenXml();
    void missingFileIsReported();
    void documentWithoutRootIsEmpty();

    void findWalksForwardAtOneLevel();
    void childSearchAfterResetLooksUnderRoot();
    void intoAndOutOfElements();
    void addAndInsertPlaceElements();
    void secondRootAndBadNamesAreRefused();
    void removingChildrenDuringAWalk();
    void removeElemMakesPreviousCurrent();
    void dataOfElementsAndChildren();
    void savedPositions();
    void removedElementForgetsSavedPositions();

    void saveOwnerOnly();
    void saveReplacesExistingFile();
    void saveIntoMissingFolderFails();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::string m_file;
};

void TestCMarkup::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath("doc.xml");
    // CMarkup is given GBK paths; gbkTextRoundTripsThroughUtf8File shows a GBK name stored under
    // its UTF-8 name.
    m_file = GbkCodec::PathToGbk(m_path);
    // Without this, missingFileIsReported could find an earlier file, and Load tests could read
    // stale content.
    QFile::remove(m_path);
}

void TestCMarkup::gbkTextRoundTripsThroughUtf8File()
{
    CMarkup xml;
    QVERIFY(xml.AddElem("Root"));
    QVERIFY(xml.SetAttrib("name", kGbkChinese));
    QVERIFY(xml.AddChildElem("I", kGbkFaxNumber));
    QVERIFY(xml.Save(m_file));

    const QByteArray bytes = ReadAll(m_path);
    QVERIFY(bytes.startsWith(kBom));
    QVERIFY(bytes.contains(kUtf8Chinese));
    QVERIFY(bytes.contains(kUtf8FaxNumber));
    // The GBK bytes must be gone, so the text was converted rather than copied into the file.
    QVERIFY(!bytes.contains(QByteArray::fromStdString(kGbkChinese)));

    CMarkup back;
    QVERIFY(back.Load(m_file));
    QVERIFY(back.FindElem("Root"));
    QCOMPARE(back.GetAttrib("name"), kGbkChinese);
    QVERIFY(back.FindChildElem("I"));
    QCOMPARE(back.GetChildData(), kGbkFaxNumber);

    // A GBK file name becomes a UTF-8 name on disk.
    const std::string gbkName = GbkCodec::PathToGbk(m_dir.path()) + "/" + kGbkChinese + ".xml";
    // The GBK name reaches disk as the UTF-8 name that the next line looks for.
    QVERIFY(xml.Save(gbkName));
    QVERIFY(QFile::exists(m_dir.path() + "/" + QString::fromUtf8(kUtf8Chinese) + ".xml"));
    QVERIFY(back.Load(gbkName));
    // The folder is shared by all slots, and saveReplacesExistingFile expects it to hold only
    // doc.xml.
    QVERIFY(QFile::remove(m_dir.path() + "/" + QString::fromUtf8(kUtf8Chinese) + ".xml"));
}

// Each value is written both as an attribute and as element text, and must read back byte for
// byte.
void TestCMarkup::markupCharactersStayText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("angle brackets") << QByteArray("<b>bold</b>");
    // This value tries to end the quoted value and add an attribute named evil, which the slot
    // then checks is absent.
    QTest::newRow("closing the attribute") << QByteArray("x\" evil=\"1");
    QTest::newRow("apostrophe") << QByteArray("it's");
    QTest::newRow("ampersand and entity") << QByteArray("A&B &amp; &lt;");
    QTest::newRow("closing the element") << QByteArray("</Root><Root>");
    QTest::newRow("cdata end") << QByteArray("]]>");
    QTest::newRow("gbk with markup") << QByteArray("\xD6\xD0<&>\xCE\xC4");
    QTest::newRow("line breaks and tab") << QByteArray("a\r\nb\tc");
    QTest::newRow("control character") << QByteArray("a\x01z");
}

void TestCMarkup::markupCharactersStayText()
{
    QFETCH(QByteArray, value);
    const std::string text = value.toStdString();
    CMarkup xml;
    QVERIFY(xml.AddElem("Root"));
    QVERIFY(xml.AddChildElem("I"));
    QVERIFY(xml.SetChildAttrib("cont", text));
    QVERIFY(xml.AddChildElem("J", text));
    QVERIFY(xml.Save(m_file));

    CMarkup back;
    QVERIFY2(back.Load(m_file), back.GetError().c_str());
    QCOMPARE(ChildNames(back), (std::vector<std::string>{"I", "J"}));
    back.ResetPos();
    QVERIFY(back.FindElem("Root"));
    QVERIFY(back.FindChildElem("I"));
    QCOMPARE(back.GetChildAttrib("cont"), text);
    QVERIFY(!back.GetChildAttrib("evil").size());
    QVERIFY(back.FindChildElem("J"));
    QCOMPARE(back.GetChildData(), text);
}

// Every file holds the same Chinese text under a different mark and declaration, and each must
// read as kGbkChinese.
void TestCMarkup::readsFileEncodings_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray gbk = QByteArray::fromStdString(kGbkChinese);
    QTest::newRow("utf-8 with bom")
        << kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root v=\"" + kUtf8Chinese + "\"/>";
    QTest::newRow("utf-8 without declaration") << "<Root v=\"" + kUtf8Chinese + "\"/>";
    QTest::newRow("declared GBK") << "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Root v=\"" +
                                         gbk + "\"/>";
    QTest::newRow("declared gb2312, single quotes")
        << "<?xml version='1.0' encoding='gb2312'?><Root v=\"" + gbk + "\"/>";
    QTest::newRow("undeclared GBK") << "<Root v=\"" + gbk + "\"/>";
    // Here the mark and the declaration disagree; the text is still expected to come out the same.
    QTest::newRow("bom with GBK declaration")
        << kBom + "<?xml version=\"1.0\" encoding=\"GBK\"?><Root v=\"" + kUtf8Chinese + "\"/>";
    // Saved by Chinese editors that keep the declaration they found.
    QTest::newRow("declared UTF-8, holds GBK")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root v=\"" + gbk + "\"/>";
    QTest::newRow("bom, then GBK") << kBom + "<Root v=\"" + gbk + "\"/>";
    // As in the row above, the declaration is wrong about the bytes, and the text must still read
    // as kGbkChinese.
    QTest::newRow("declared GBK, holds UTF-8")
        << "<?xml version=\"1.0\" encoding=\"GBK\"?><Root v=\"" + kUtf8Chinese + "\"/>";
}

void TestCMarkup::readsFileEncodings()
{
    QFETCH(QByteArray, file);
    QVERIFY(WriteAll(m_path, file));
    CMarkup xml;
    QVERIFY2(xml.Load(m_file), xml.GetError().c_str());
    QVERIFY(xml.FindElem("Root"));
    QCOMPARE(xml.GetAttrib("v"), kGbkChinese);

    // Written back it is UTF-8 with a mark, and says so if it declares anything.
    QVERIFY(xml.Save(m_file));
    const QByteArray saved = ReadAll(m_path);
    QVERIFY(saved.startsWith(kBom));
    QVERIFY(saved.contains(kUtf8Chinese));
    // Matched in lowercase, so neither a GBK nor a gb2312 declaration may survive the save.
    QVERIFY(!saved.toLower().contains("gb"));
}

void TestCMarkup::gb18030BeyondGbkIsKept()
{
    // 中 and the four-byte GB18030 characters U+3400 and U+20000, which GBK
    // lacks: read as GBK they would come out as "?".
    const QByteArray gb18030 = QByteArray::fromHex("d6d08139ee3995328236");
    // The same three characters as UTF-8, which the saved file must hold unchanged.
    const QByteArray utf8 = QString::fromUcs4(U"\u4e2d\u3400\U00020000").toUtf8();
    QVERIFY(WriteAll(m_path, "<?xml version=\"1.0\" encoding=\"GB18030\"?><Root><A>" + gb18030 +
                                 "</A></Root>"));
    CMarkup xml;
    QVERIFY2(xml.Load(m_file), xml.GetError().c_str());
    QVERIFY(xml.Save(m_file));
    // Found inside A in UTF-8, so a load and save keeps characters that GBK lacks.
    QVERIFY(ReadAll(m_path).contains("<A>" + utf8 + "</A>"));
}

// A settings value as editors and other programs write it: character
// references, a comment or a CDATA section inside; every character, 𠮷
// (beyond GBK) too, comes through the GBK accessor and back to Unicode.
void TestCMarkup::valuesAreAllTheirText_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("value");
    QTest::newRow("comment inside")
        << QStringLiteral("<CompanyName>東方<!-- x -->貿易</CompanyName>").toUtf8()
        << QStringLiteral("東方貿易");
    QTest::newRow("CDATA inside") << QByteArray("<CompanyName>A<![CDATA[<&>]]>B</CompanyName>")
                                  << QStringLiteral("A<&>B");
    QTest::newRow("character references")
        << QByteArray("<CompanyName>&#x6771;&#26041; &amp; Co</CompanyName>")
        << QStringLiteral("東方 & Co");
    QTest::newRow("beyond GBK, as a reference and as text")
        << (QByteArray("<CompanyName>&#x20BB7;") + QStringLiteral("\U00020BB7野家").toUtf8() +
            "</CompanyName>")
        << QStringLiteral("\U00020BB7\U00020BB7野家");
    QTest::newRow("processing instruction and child element")
        << QByteArray("<CompanyName>a<?pi x?>b<I/>c</CompanyName>") << QStringLiteral("abc");
}

void TestCMarkup::valuesAreAllTheirText()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, value);
    QVERIFY(WriteAll(m_path, "<Root>" + element + "</Root>"));
    CMarkup xml;
    QVERIFY2(xml.Load(m_file), xml.GetError().c_str());
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.FindChildElem("CompanyName"));
    // GetChildData from the parent and GetData from inside the element must give the same text.
    QCOMPARE(GbkCodec::ToUnicode(xml.GetChildData()), value);
    QVERIFY(xml.IntoElem());
    QCOMPARE(GbkCodec::ToUnicode(xml.GetData()), value);
}

// Written back, a value is one text: no piece of the old one is left over.
void TestCMarkup::settingAValueReplacesAllItsText()
{
    QVERIFY(WriteAll(
        m_path,
        QStringLiteral("<Root><CompanyName>東方<!-- x -->貿易<I/></CompanyName></Root>").toUtf8()));
    CMarkup xml;
    QVERIFY(xml.Load(m_file));
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.FindChildElem("CompanyName"));
    QVERIFY(xml.SetChildData(GbkCodec::FromUnicode(QStringLiteral("\U00020BB7野家"))));
    QVERIFY(xml.Save(m_file));
    CMarkup back;
    QVERIFY(back.Load(m_file));
    QVERIFY(back.FindElem("Root"));
    QVERIFY(back.FindChildElem("CompanyName"));
    QCOMPARE(GbkCodec::ToUnicode(back.GetChildData()), QStringLiteral("\U00020BB7野家"));
    QVERIFY(ReadAll(m_path).contains(QStringLiteral("\U00020BB7野家").toUtf8()));
    // SetChildData replaces the text, but the element's child element stays.
    QVERIFY(ReadAll(m_path).contains("<I"));
}

void TestCMarkup::errorsNameTheirLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("where");
    // Column 3 is the B of </B>, counting from 1 on a line that starts after \r\n.
    QTest::newRow("mismatched end tag, third line")
        << QByteArray("<Root>\r\n<A>\r\n</B></Root>") << "line 3, column 3";
    QTest::newRow("after Chinese text, columns count characters")
        << "<Root>\n<A v=\"" + kUtf8Chinese + "\" b=1/></Root>"
        << "line 2, column 13";
    // The file ends inside the attribute, so only the line is checked.
    QTest::newRow("GBK file cut on the second line")
        << "<Root>\n<A v=\"" + QByteArray::fromStdString(kGbkChinese) + "\""
        << "line 2";
    QTest::newRow("neither UTF-8 nor GBK") << QByteArray("<Root>\n<A/>\n<B v=\"\xFF\"/></Root>")
                                           << "neither UTF-8 nor GBK text at line 3";
}

void TestCMarkup::errorsNameTheirLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, where);
    QVERIFY(WriteAll(m_path, file));
    CMarkup xml;
    QVERIFY(!xml.Load(m_file));
    QVERIFY2(QString::fromStdString(xml.GetError()).contains(where), xml.GetError().c_str());
    // Emptying the document keeps the reason for whoever reports it.
    xml.Clear();
    // Clear empties the document, but GetError still names the line of the failed load.
    QVERIFY(!xml.FindElem());
    QVERIFY(QString::fromStdString(xml.GetError()).contains(where));
}

void TestCMarkup::refusesBrokenXml_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("unclosed element") << QByteArray("<Root><A></Root>");
    QTest::newRow("cut short") << QByteArray("<Root><A n=\"1\"");
    QTest::newRow("unquoted attribute") << QByteArray("<Root a=1/>");
    QTest::newRow("mismatched end tag") << QByteArray("<Root><A></B></Root>");
    QTest::newRow("two roots cut") << QByteArray("<Root/><Other");
    QTest::newRow("not xml") << QByteArray("hello world");
    // The length is given, so the leading zero byte does not cut the array short.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02<", 4);
}

void TestCMarkup::refusesBrokenXml()
{
    QFETCH(QByteArray, file);
    CMarkup xml;
    // A document is set first, so the slot can show that a failed Load leaves it in place.
    QVERIFY(xml.SetDoc("<Old keep=\"1\"/>"));
    QVERIFY(WriteAll(m_path, file));
    QVERIFY(!xml.Load(m_file));
    QVERIFY(!xml.GetError().empty());
    // The document the caller had is still there.
    xml.ResetPos();
    QVERIFY(xml.FindElem("Old"));
    QCOMPARE(xml.GetAttrib("keep"), std::string("1"));
    // SetDoc refuses the same text that Load refused.
    QVERIFY(!xml.SetDoc(file.toStdString()));
}

void TestCMarkup::missingFileIsReported()
{
    CMarkup xml;
    QVERIFY(!xml.Load(m_file));
    QVERIFY(xml.GetError().find("cannot open") != std::string::npos);
}

void TestCMarkup::documentWithoutRootIsEmpty()
{
    // The stamp list starts from a declaration alone; the feedback queue from nothing.
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Old/>"));
    // SetDoc returns false for a declaration alone, yet leaves an empty document that AddElem can
    // give a root.
    QVERIFY(!xml.SetDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    QVERIFY(!xml.FindElem());
    QVERIFY(xml.AddElem("root"));
    QVERIFY(xml.Save(m_file));
    const QByteArray saved = ReadAll(m_path);
    // The save starts with the mark and then a UTF-8 declaration.
    QVERIFY(saved.startsWith(kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(saved.contains("<root"));

    QVERIFY(!xml.SetDoc(""));
    xml.ResetPos();
    QVERIFY(!xml.FindElem());

    QVERIFY(WriteAll(m_path, QByteArray()));
    // An empty file fails to load, like a document with no root.
    QVERIFY(!xml.Load(m_file));
}

void TestCMarkup::findWalksForwardAtOneLevel()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Root><I n='1'/><X/><I n='2'/></Root>"));
    // A search at the top level looks only at siblings of Root.
    QVERIFY(!xml.FindElem("I")); // the top level holds only Root
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("I"));
    QCOMPARE(xml.GetAttrib("n"), std::string("1"));
    QVERIFY(xml.FindElem("I"));
    QCOMPARE(xml.GetAttrib("n"), std::string("2"));
    QVERIFY(!xml.FindElem("I"));
    QCOMPARE(xml.GetAttrib("n"), std::string("2")); // a failed find moves nothing
    // The main position goes back to before the first element of this level, so an unnamed
    // FindElem takes the first I.
    xml.ResetMainPos();
    QVERIFY(xml.FindElem());
    QCOMPARE(xml.GetTagName(), std::string("I"));
}

void TestCMarkup::childSearchAfterResetLooksUnderRoot()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Root><Contact Name='a'/><Group/></Root>"));
    // With nothing current, the child search first makes Root the main element and then finds its
    // child.
    QVERIFY(xml.FindChildElem("Contact"));
    QCOMPARE(xml.GetTagName(), std::string("Root"));
    QCOMPARE(xml.GetChildAttrib("Name"), std::string("a"));
    // There is only one Contact, and the search goes on after the current child.
    QVERIFY(!xml.FindChildElem("Contact"));
    xml.ResetChildPos();
    QVERIFY(xml.FindChildElem("Contact"));
}

void TestCMarkup::intoAndOutOfElements()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Config><UserLogin/><System CheckTime='5'/></Config>"));
    QVERIFY(!xml.IntoElem());  // nothing current yet
    QVERIFY(!xml.OutOfElem()); // already at the top
    QVERIFY(xml.FindElem("Config"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("System"));
    QVERIFY(xml.IntoElem());
    // Leaving System, where nothing was current, makes System current again with its attributes.
    QVERIFY(xml.OutOfElem());
    QCOMPARE(xml.GetTagName(), std::string("System"));
    QCOMPARE(xml.GetAttrib("CheckTime"), std::string("5"));
    QVERIFY(xml.OutOfElem());
    QCOMPARE(xml.GetTagName(), std::string("Config"));
    QCOMPARE(xml.GetChildTagName(), std::string("System"));
}

void TestCMarkup::addAndInsertPlaceElements()
{
    CMarkup xml;
    BuildAbc(xml);
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.FindChildElem("B"));
    QVERIFY(xml.AddChildElem("AfterB"));
    // After AddChildElem the current child is AfterB, so the insert lands before it: B,
    // BeforeAfterB, AfterB.
    QVERIFY(xml.InsertChildElem("BeforeAfterB"));
    xml.ResetChildPos();
    // With no current child, insert goes to the front and add (two lines on) goes to the end.
    QVERIFY(xml.InsertChildElem("First"));
    xml.ResetChildPos();
    QVERIFY(xml.AddChildElem("Last"));
    QCOMPARE(ChildNames(xml),
             (std::vector<std::string>{"First", "A", "B", "BeforeAfterB", "AfterB", "C", "Last"}));

    // At the main level: after the current element, or at the end of the level.
    xml.ResetPos();
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("A"));
    QVERIFY(xml.AddElem("AfterA"));
    xml.ResetMainPos();
    // Without a current element, add appends End at the end of the level, and insert puts Start
    // first.
    QVERIFY(xml.AddElem("End"));
    xml.ResetMainPos();
    QVERIFY(xml.InsertElem("Start"));
    // ChildNames resets to Root, so this lists Root's children whatever the main position was.
    QCOMPARE(ChildNames(xml),
             (std::vector<std::string>{"Start", "First", "A", "AfterA", "B", "BeforeAfterB",
                                       "AfterB", "C", "Last", "End"}));
}

void TestCMarkup::secondRootAndBadNamesAreRefused()
{
    CMarkup xml;
    QVERIFY(!xml.AddChildElem("I")); // no current element
    QVERIFY(xml.AddElem("Root"));
    xml.ResetPos();
    // A second top-level element is refused and leaves an error.
    QVERIFY(!xml.AddElem("Other"));
    QVERIFY(!xml.GetError().empty());
    QVERIFY(xml.FindElem("Root"));
    // An empty name, a leading digit, a space, '<' and '"' are refused both as element names and
    // as attribute names.
    for (const char* bad : {"", "1abc", "a b", "a<b", "a\"b"})
    {
        QVERIFY2(!xml.AddChildElem(bad), bad);
        QVERIFY2(!xml.SetAttrib(bad, "v"), bad);
    }
    // Hyphen, underscore, dot and digits after the first character are accepted.
    QVERIFY(xml.AddChildElem("ok-name_1.x"));
}

void TestCMarkup::removingChildrenDuringAWalk()
{
    // The walk of the saved accounts removes entries and goes on with the next.
    CMarkup xml;
    QVERIFY(xml.SetDoc("<L><U n='1'/><U n='2'/><U n='3'/><U n='4'/></L>"));
    QVERIFY(xml.FindElem("L"));
    std::vector<std::string> seen;
    while (xml.FindChildElem("U"))
    {
        const std::string n = xml.GetChildAttrib("n");
        seen.push_back(n);
        // After removing the current child, the next find still returns the following sibling, so
        // all four are seen.
        if (n == "1" || n == "3")
            QVERIFY(xml.RemoveChildElem());
    }
    QCOMPARE(seen, (std::vector<std::string>{"1", "2", "3", "4"}));
    xml.ResetChildPos();
    std::vector<std::string> left;
    while (xml.FindChildElem("U"))
        left.push_back(xml.GetChildAttrib("n"));
    QCOMPARE(left, (std::vector<std::string>{"2", "4"}));
}

void TestCMarkup::removeElemMakesPreviousCurrent()
{
    CMarkup xml;
    BuildAbc(xml);
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("B"));
    QVERIFY(xml.RemoveElem());
    // Removing B makes its previous sibling A current.
    QCOMPARE(xml.GetTagName(), std::string("A"));
    QVERIFY(xml.FindElem());
    QCOMPARE(xml.GetTagName(), std::string("C"));
    xml.ResetMainPos();
    QVERIFY(xml.FindElem("A"));
    QVERIFY(xml.RemoveElem());
    // Removing the first element leaves none current, and FindElem goes on with C, the one after
    // B's old place.
    QVERIFY(xml.GetTagName().empty());
    QVERIFY(xml.FindElem());
    QCOMPARE(xml.GetTagName(), std::string("C"));
    // C has no children, so there is no current child to remove.
    QVERIFY(!xml.RemoveChildElem());
}

void TestCMarkup::dataOfElementsAndChildren()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Root><Parameter><covAttaMax>3</covAttaMax><covAttaType>|doc|</covAttaType>"
                       "</Parameter></Root>"));
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("Parameter"));
    std::vector<std::pair<std::string, std::string>> params;
    // An unnamed FindChildElem visits each child in order.
    while (xml.FindChildElem())
        params.emplace_back(xml.GetChildTagName(), xml.GetChildData());
    QCOMPARE(params.size(), size_t(2));
    QCOMPARE(params[0].first, std::string("covAttaMax"));
    QCOMPARE(params[0].second, std::string("3"));
    QCOMPARE(params[1].second, std::string("|doc|"));

    // Acts on the last child found, covAttaType.
    QVERIFY(xml.SetChildData(kGbkChinese));
    QCOMPARE(xml.GetChildData(), kGbkChinese);
    QVERIFY(xml.SetData("x"));
    QCOMPARE(xml.GetData(), std::string("x"));
    // An attribute that is not there reads as an empty string.
    QVERIFY(xml.GetAttrib("missing").empty());
}

void TestCMarkup::savedPositions()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Root><I Seq='10'><People/></I><I Seq='20'/></Root>"));
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.IntoElem());
    while (xml.FindElem("I"))
        QVERIFY(xml.SavePos(xml.GetAttrib("Seq")));
    xml.ResetPos();
    QVERIFY(xml.RestorePos("10"));
    QCOMPARE(xml.GetAttrib("Seq"), std::string("10"));
    // Restoring 10 brings back a main position whose children can be searched.
    QVERIFY(xml.FindChildElem("People"));
    QVERIFY(xml.RestorePos("20"));
    QCOMPARE(xml.GetAttrib("Seq"), std::string("20"));
    // The restored position keeps its depth, so leaving 20 reaches Root.
    QVERIFY(xml.OutOfElem());
    QCOMPARE(xml.GetTagName(), std::string("Root"));
    QVERIFY(!xml.RestorePos("30"));

    // A new document drops every saved name, even one just set.
    QVERIFY(xml.SetDoc("<Root/>")); // a new document forgets them
    QVERIFY(!xml.RestorePos("10"));
}

void TestCMarkup::removedElementForgetsSavedPositions()
{
    CMarkup xml;
    QVERIFY(xml.SetDoc("<Root><I Seq='1'><P/></I><I Seq='2'/></Root>"));
    QVERIFY(xml.FindElem("Root"));
    QVERIFY(xml.SavePos("root"));
    QVERIFY(xml.IntoElem());
    QVERIFY(xml.FindElem("I"));
    QVERIFY(xml.SavePos("1"));
    QVERIFY(xml.FindChildElem("P"));
    QVERIFY(xml.SavePos("inside 1"));
    QVERIFY(xml.FindElem("I"));
    QVERIFY(xml.SavePos("2"));
    QVERIFY(xml.RestorePos("1"));
    // Removing I 1 drops the names saved at it and inside it, and keeps the names of its sibling
    // and its parent.
    QVERIFY(xml.RemoveElem());
    QVERIFY(!xml.RestorePos("1"));
    QVERIFY(!xml.RestorePos("inside 1"));
    QVERIFY(xml.RestorePos("2"));
    QVERIFY(xml.RestorePos("root"));
}

void TestCMarkup::saveOwnerOnly()
{
    CMarkup xml;
    QVERIFY(xml.AddElem("Config"));
    // With umask 022 a plain save would give 0644, and OwnerOnly must still give 0600. The old
    // mask is put back at once, for the slots that follow.
    const mode_t old = umask(022);
    QVERIFY(xml.Save(m_file, CMarkup::FileAccess::OwnerOnly));
    umask(old);
    struct stat st;
    QCOMPARE(stat(m_file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestCMarkup::saveReplacesExistingFile()
{
    // 10000 bytes is far longer than the new document, so any tail left from the old content would
    // show as Q.
    QVERIFY(WriteAll(m_path, QByteArray(10000, 'Q')));
    CMarkup xml;
    QVERIFY(xml.AddElem("Root"));
    QVERIFY(xml.Save(m_file));
    const QByteArray saved = ReadAll(m_path);
    QVERIFY(!saved.contains('Q'));
    QVERIFY(xml.Load(m_file));
    // No temporary files are left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"doc.xml"});
}

void TestCMarkup::saveIntoMissingFolderFails()
{
    CMarkup xml;
    QVERIFY(xml.AddElem("Root"));
    // Only the folder is missing, and the error names the failed creation.
    QVERIFY(!xml.Save(GbkCodec::PathToGbk(m_dir.filePath("no/such/folder/doc.xml"))));
    QVERIFY(xml.GetError().find("cannot create") != std::string::npos);
}

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestCMarkup)
#include "TestCMarkup.moc"
