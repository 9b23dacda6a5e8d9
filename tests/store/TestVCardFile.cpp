// vCard files as phones, Thunderbird and Evolution write them, read into
// contacts; the client's own export read back.

#include "VCardFile.h"

#include <QTextCodec>
#include <QtTest>

namespace
{
// The fields of a card on one line, for comparing.
QString Fields(const VCardContact& c)
{
    // Joins the compared fields with | in the order given in the read_data column comment; line is
    // not among them.
    return QStringList{c.name,  c.fax,   c.faxKind, c.mobile,   c.phone,    c.company, c.department,
                       c.title, c.email, c.address, c.postCode, c.homepage, c.note}
        .join(QLatin1Char('|'));
}

QByteArray Card(const QByteArray& lines)
{
    // Wraps property lines in a version 3.0 card with CRLF line ends.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

// Text as a Windows program saves it in that Unicode form: the byte-order
// mark, then the characters.
QByteArray Marked(const char* codec, const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // IgnoreHeader keeps the codec from adding a byte-order mark of its own, so the mark prepended
    // below is the only one.
    QTextCodec::ConverterState noMark(QTextCodec::IgnoreHeader);
    // FF FE marks little-endian and FE FF big-endian; any codec name other than UTF-16LE gets the
    // big-endian mark.
    const QByteArray mark = QByteArray(codec) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
    return mark +
           QTextCodec::codecForName(codec)->fromUnicode(text.constData(), text.size(), &noMark);
}

// The same without the mark, as some phones and exporters write it.
QByteArray Unmarked(const char* codec, const QByteArray& utf8)
{
    // Both marks are two bytes long, so dropping two bytes leaves only the encoded text.
    return Marked(codec, utf8).mid(2);
}
} // namespace

class TestVCardFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        // name|fax|faxKind|mobile|phone|company|department|title|email|
        // address|postCode|homepage|note, one per card
        QTest::addColumn<QStringList>("cards");
        // The work fax is taken as the fax even though the home fax comes first; the work voice
        // number becomes the phone and the cell number the mobile.
        QTest::newRow("work fax before home fax, voice and mobile")
            << Card("FN:甲\r\nTEL;TYPE=CELL:139\r\nTEL;TYPE=WORK,VOICE:020-1\r\n"
                    "TEL;TYPE=HOME,FAX:020-2\r\nTEL;TYPE=WORK;TYPE=FAX:020-3\r\n")
            << QStringList{"甲|020-3|work,fax|139|020-1||||||||"};
        // The home fax is chosen as the fax, and the home voice number becomes the phone.
        QTest::newRow("home fax before a voice number")
            << Card("FN:乙\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=HOME,FAX:2\r\n")
            << QStringList{"乙|2|home,fax||1||||||||"};
        // With no fax at all, the work number fills the fax field along with its kind, and the
        // cell number still goes to mobile.
        QTest::newRow("no fax: the work number, the mobile kept")
            << Card("FN:丙\r\nTEL;TYPE=CELL:139\r\nTEL;TYPE=WORK:020\r\n")
            << QStringList{"丙|020|work|139|||||||||"};
        // A mobile number alone is also used as the fax, with kind cell.
        QTest::newRow("a mobile alone")
            << Card("FN:丁\r\nTEL;TYPE=CELL:139\r\n") << QStringList{"丁|139|cell|139|||||||||"};
        // A line that starts with a tab continues the previous one, so Long and Name join with
        // nothing between them; LF alone ends lines here.
        QTest::newRow("folded with a tab, LF line ends")
            << QByteArray("BEGIN:VCARD\nFN:Long\n\tName\nTEL:1\nEND:VCARD\n")
            << QStringList{"LongName|1|||||||||||"};
        // An escaped ; stays inside the company, the unescaped ; separates company from
        // department, and \n in the note becomes a line break.
        QTest::newRow("escapes and structured values")
            << Card("FN:戊\r\nORG:A\\;B;Dept\r\nNOTE:a\\,b\\;c\\nd\\\\e\r\nTEL:1\r\n")
            << QStringList{"戊|1||||A;B|Dept||||||a,b;c\nd\\e"};
        // N holds family;given and is read as given name then family name; the item1. and item2.
        // group prefixes and lower-case names are accepted.
        QTest::newRow("N in western order, groups and lower case")
            << QByteArray("begin:vcard\r\nitem1.n:Berg;Anna;;;\r\nitem1.tel;type=fax:1\r\n"
                          "item2.url:https://berg.example\r\nend:vcard\r\n")
            << QStringList{"Anna Berg|1|fax|||||||||https://berg.example|"};
        // The quoted-printable bytes are decoded and then read with the named GBK charset.
        QTest::newRow("quoted-printable GBK")
            << Card("FN;CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:=D5=C5=C8=FD\r\nTEL:1\r\n")
            << QStringList{"张三|1|||||||||||"};
        // The non-empty ADR parts are joined with spaces, except the postcode, which goes to its
        // own field.
        QTest::newRow("address, title, e-mail")
            << Card("FN:己\r\nTITLE:经理\r\nEMAIL;TYPE=INTERNET:j@example.com\r\n"
                    "ADR;TYPE=WORK:;;天河路1号;广州;广东;510000;中国\r\nTEL:1\r\n")
            << QStringList{"己|1||||||经理|j@example.com|天河路1号 广州 广东 中国|510000||"};
        // The photo's folded continuation line is skipped along with it, so TEL is still read.
        QTest::newRow("a photo is passed over") << Card("FN:庚\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/"
                                                        "4AAQSkZJRgABAQ\r\n AAAQABAAD\r\nTEL:1\r\n")
                                                << QStringList{"庚|1|||||||||||"};
        // A card with no END line is still returned.
        QTest::newRow("two cards, the last one cut short")
            << Card("FN:一\r\nTEL:1\r\n") + "BEGIN:VCARD\r\nFN:二\r\nTEL:2\r\n"
            << QStringList{"一|1|||||||||||", "二|2|||||||||||"};
        // Properties outside BEGIN:VCARD give no card.
        QTest::newRow("no card") << QByteArray("FN:x\r\nTEL:1\r\n") << QStringList();
        // Saved by Windows: the lines are split once the text is decoded.
        const QByteArray two = Card("FN:陈一\r\nTEL;TYPE=WORK,FAX:020-1\r\n") +
                               Card("FN:Lee\r\nORG:乙;部\r\nTEL;TYPE=FAX:2\r\n");
        const QStringList twoRead{"陈一|020-1|work,fax||||||||||", "Lee|2|fax|||乙|部||||||"};
        QTest::newRow("UTF-16LE with its mark") << Marked("UTF-16LE", two) << twoRead;
        QTest::newRow("UTF-16BE with its mark") << Marked("UTF-16BE", two) << twoRead;
        QTest::newRow("UTF-16LE without a mark") << Unmarked("UTF-16LE", two) << twoRead;
        QTest::newRow("UTF-16BE without a mark") << Unmarked("UTF-16BE", two) << twoRead;
        // The UTF-8 mark before BEGIN must not cost the first card.
        QTest::newRow("UTF-8 with its mark: the first card kept")
            << QByteArray("\xEF\xBB\xBF") + two << twoRead;
        // An older phone of Taiwan writes Big5 and names no charset: each
        // short name is valid GB18030 too, the file as a whole is Big5.
        QTest::newRow("Big5 without a charset")
            << QTextCodec::codecForName("Big5")->fromUnicode(QString::fromUtf8(
                   Card("FN:陳志明\r\nORG:台灣電子股份有限公司\r\nTEL;FAX:02-1\r\n") +
                   Card("FN:林美玲\r\nTEL;FAX:02-2\r\n") + Card("FN:黃國華\r\nTEL;FAX:07-3\r\n")))
            << QStringList{"陳志明|02-1|fax|||台灣電子股份有限公司|||||||",
                           "林美玲|02-2|fax||||||||||", "黃國華|07-3|fax||||||||||"};
    }

    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, cards);
        QStringList read;
        // Flattens each card with Fields, so the whole result can be compared as one string list.
        for (const VCardContact& card : VCardFile::Read(text))
            read << Fields(card);
        QCOMPARE(read, cards);
    }

    void writeReadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("note");
        QTest::newRow("plain") << "张三"
                               << "甲公司"
                               << "";
        // Separators and backslashes must be escaped on write and unescaped on read to come back
        // unchanged.
        QTest::newRow("separators and line breaks") << "王,五;六"
                                                    << "A;B\\C"
                                                    << "第一行\n第二行, 还有;分号";
        // 40 characters of three bytes: folded, never inside a character.
        QTest::newRow("long note") << "李四"
                                   << "" << QString(40, QChar(0x6C49)) + "end";
    }

    void writeReadsBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, company);
        QFETCH(QString, note);
        VCardContact card;
        card.name = name;
        card.fax = "02012345678";
        card.faxKind = "work,fax";
        card.mobile = "13800000001";
        card.phone = "02012345679";
        card.company = company;
        card.note = note;
        // Write returns the whole file for the list of contacts, which here holds one.
        const QByteArray text = VCardFile::Write({card});
        // Splitting on LF leaves the CR at the end of each piece.
        for (const QByteArray& line : text.split('\n'))
        {
            QVERIFY2(line.size() <= 76, line.constData()); // 75 and the CR
            QTextCodec::ConverterState state;
            // A line folded inside a multi-byte character would show up here as invalid
            // characters.
            QTextCodec::codecForName("UTF-8")->toUnicode(line.constData(), line.size(), &state);
            QCOMPARE(state.invalidChars, 0);
        }
        // Reading the written text must give back one contact with every compared field equal.
        const QList<VCardContact> read = VCardFile::Read(text);
        QCOMPARE(read.size(), 1);
        card.line = 1;
        QCOMPARE(Fields(read.first()), Fields(card));
        // The writer's own output is recognised as a vCard.
        QVERIFY(VCardFile::LooksLikeVCard(text));
    }

    // A file is taken for a vCard by its first bytes, whatever its name.
    void looksLikeVCard_data()
    {
        // head is the start of a file, and vcard says whether it should be taken for a vCard.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("vcard");
        const QByteArray card = Card("FN:x\r\n");
        QTest::newRow("UTF-8") << card << true;
        // A mark and a blank line before BEGIN still count as a vCard.
        QTest::newRow("UTF-8 with its mark, blank line first")
            << QByteArray("\xEF\xBB\xBF\r\n") + card << true;
        QTest::newRow("UTF-16LE with its mark") << Marked("UTF-16LE", card) << true;
        QTest::newRow("UTF-16BE with its mark") << Marked("UTF-16BE", card) << true;
        QTest::newRow("cut in a character") << Marked("UTF-16LE", card).left(511) << true;
        // UTF-16 without a mark is recognised from the bytes alone, in either byte order.
        QTest::newRow("UTF-16LE without a mark") << Unmarked("UTF-16LE", card) << true;
        QTest::newRow("UTF-16BE without a mark") << Unmarked("UTF-16BE", card) << true;
        // CSV text is not taken for a vCard, whether in UTF-8 or in UTF-16 with or without a mark.
        QTest::newRow("a CSV") << QByteArray("姓名,传真\r\n") << false;
        QTest::newRow("UTF-16 CSV") << Marked("UTF-16LE", "姓名,传真\r\n") << false;
        QTest::newRow("UTF-16 CSV without a mark")
            << Unmarked("UTF-16BE", "姓名,传真\r\n") << false;
    }

    void looksLikeVCard()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, vcard);
        QCOMPARE(VCardFile::LooksLikeVCard(head), vcard);
    }
};

QTEST_MAIN(TestVCardFile)
#include "TestVCardFile.moc"
