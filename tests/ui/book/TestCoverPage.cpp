// Cover pages: compose records stored as rows, each row's cover drawn in
// front of its image, and the text on the page read back against a
// reference drawing of what each field should say; wrapping of the note,
// page counts, damaged templates, drafts and faxes sent on.

#include "ComposeFixture.h"

#include "CjkFont.h"
#include "ConversionFixtures.h"
#include "CoverPanel.h"
#include "CoverSheet.h"
#include "FaxImageFile.h"
#include "FaxNumberList.h"
#include "FaxTiff.h"
#include "SendControl.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ConversionFixtures;

namespace
{
const QString kTemplates = QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/");

// The text drawn as a reference: with the CJK font at the box's place on a
// page of square 204 dpi dots, then brought to the fax's 196 rows per inch.
QImage ReferenceOf(const QString& text, const QRect& box, double points, bool bold)
{
    static const QString family =
        QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QString::fromStdString(CjkFont::SubstituteFile())))
            .value(0);
    const double stretch = FaxTiff::kXDpi / FaxTiff::kYDpi;
    QImage square(FaxTiff::kPageWidth, int(FaxTiff::kA4Rows * stretch), QImage::Format_Grayscale8);
    square.fill(Qt::white);
    QPainter painter(&square);
    QFont font(family);
    font.setPixelSize(int(points / 72 * FaxTiff::kXDpi + 0.5));
    font.setBold(bold);
    painter.setFont(font);
    const QRect squareBox(box.left(), int(box.top() * stretch), box.width() + 40,
                          int(box.height() * stretch) + 20);
    painter.drawText(squareBox, Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return square.scaled(FaxTiff::kPageWidth, FaxTiff::kA4Rows, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

// How alike the field's box on the page is to the text drawn there.
double FieldLikeness(const QImage& page, const CoverTemplate& cover, const QString& field,
                     const QString& text)
{
    const QRect box = cover.FieldBox(field);
    return GlyphLikeness(page, ReferenceOf(text, box, 13, false), box.adjusted(0, 0, 0, 8));
}

// Ink of the page inside the rectangle, in dots.
int InkIn(const QImage& page, const QRect& area)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    int ink = 0;
    const QRect inside = area & grey.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += grey.constScanLine(y)[x] < 128 ? 1 : 0;
    return ink;
}

QString CoveredOf(ComposeFixture& f, const FAX_INFO_CREATE& row, int* pages)
{
    const std::string image = f.db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE);
    const std::string out = image + ".covered.tif";
    QString error;
    QString warning;
    if (!CoverSheet::Prepend(row, image, out, pages, &error, &warning))
        return QString();
    return GbkCodec::PathFromGbk(out);
}

void SetSenderDetails()
{
    GetConfig()->SetString(CONFIG_COMPANY_NAME,
                           GbkCodec::FromUnicode(QStringLiteral("华南贸易公司")));
    CoverSheet::SetSender(QStringLiteral("王工 Wang"), QStringLiteral("0755-26881234"));
}
} // namespace

class TestCoverPage : public QObject
{
    Q_OBJECT

private slots:
    void init() { CoverSheet::SetTemplateFolder(kTemplates); }
    void coverTextReadsBack_data();
    void coverTextReadsBack();
    void seventyNumbersGetTheirRowsCover();
    void longNoteWrapsInsideItsBox();
    void everyCharacterIsDrawn_data();
    void everyCharacterIsDrawn();
    void coverIsDrawnAlikeEachTime();
    void damagedTemplateFallsBackToPlain_data();
    void damagedTemplateFallsBackToPlain();
    void draftKeepsCoverAndNote();
    void faxSentOnGetsNoSecondCover();
    void previewFollowsTheWindow();
};

void TestCoverPage::coverTextReadsBack_data()
{
    QTest::addColumn<QString>("called");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("to");
    QTest::newRow("one named recipient")
        << QStringLiteral("张经理<075588123456>;") << QStringLiteral("2024年第三季度报价")
        << QStringLiteral("请查收报价 Price list") << QStringLiteral("张经理 <075588123456>");
    QTest::newRow("a number alone")
        << QStringLiteral("<02087654321>;") << QStringLiteral("Contract v2 合同")
        << QStringLiteral("") << QStringLiteral("02087654321");
    QTest::newRow("three recipients")
        << QStringLiteral("李小姐<02087654321>;<01065432198>;王<075512345678>;")
        << QStringLiteral("展会邀请函") << QStringLiteral("第一行\n第二行 second line")
        << QStringLiteral("多个收件人 (3 个号码)");
}

// Every field of the page says what the record and the settings say, and
// the page count counts the cover.
void TestCoverPage::coverTextReadsBack()
{
    QFETCH(QString, called);
    QFETCH(QString, subject);
    QFETCH(QString, note);
    QFETCH(QString, to);
    ComposeFixture f;
    SetSenderDetails();
    STU_dlgCreateData d;
    d.strCalled = called;
    d.lstNumber = SplitFaxNumbers(called);
    d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
    d.strSubject = subject;
    d.strCoverName = QStringLiteral("plain");
    d.strCoverNote = note;
    d.nTimeFix = int(QDateTime(QDate(2026, 3, 9), QTime(14, 30)).toSecsSinceEpoch());
    QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 1);
    const FAX_INFO_CREATE row = f.Stored().front();
    int pages = 0;
    const QString covered = CoveredOf(f, row, &pages);
    QVERIFY(!covered.isEmpty());
    QCOMPARE(pages, 3);
    QCOMPARE(FaxImageFile::CountPages(covered), 3);

    const QImage page = ReadPageImage(covered, 0);
    QCOMPARE(page.size(), QSize(FaxTiff::kPageWidth, FaxTiff::kA4Rows));
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("plain"), &warning);
    QVERIFY(warning.isEmpty());
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("to"), to},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("company"), QStringLiteral("华南贸易公司")},
        {QStringLiteral("sender"), QStringLiteral("王工 Wang")},
        {QStringLiteral("phone"), QStringLiteral("0755-26881234")},
        {QStringLiteral("account"), QStringLiteral("demo")},
        {QStringLiteral("date"), QStringLiteral("2026-03-09 14:30")},
        {QStringLiteral("pages"), QStringLiteral("3")},
    };
    for (const auto& field : fields)
    {
        const double likeness = FieldLikeness(page, cover, field.first, field.second);
        QVERIFY2(likeness > 0.9, qPrintable(QStringLiteral("%1 does not read \"%2\" (%3)")
                                                .arg(field.first, field.second)
                                                .arg(likeness)));
    }
    // A reference of another text does not pass for it: another page count,
    // another account, the subject lost, the subject in the recipient's box.
    for (const auto& wrong : {qMakePair(QStringLiteral("pages"), QStringLiteral("4")),
                              qMakePair(QStringLiteral("account"), QStringLiteral("guest")),
                              qMakePair(QStringLiteral("subject"), QStringLiteral("无主题")),
                              qMakePair(QStringLiteral("to"), subject)})
    {
        const double likeness = FieldLikeness(page, cover, wrong.first, wrong.second);
        QVERIFY2(likeness < 0.9,
                 qPrintable(QStringLiteral("%1 %2").arg(wrong.second).arg(likeness)));
    }
    const QRect noteBox = cover.FieldBox(QStringLiteral("note"));
    if (note.isEmpty())
        QCOMPARE(InkIn(page, noteBox), 0);
    else
        QVERIFY(FieldLikeness(page, cover, QStringLiteral("note"), note) > 0.8);
    // The fax's own pages follow the cover unchanged.
    QCOMPARE(
        ReadPageImage(covered, 1),
        ReadPageImage(GbkCodec::PathFromGbk(f.db->GetFaxFilePath(row.fax_seq_id, POOL_CREATE)), 0));
}

// 70 numbers are three rows (32, 32, 6); each row's cover counts its own
// numbers, and a last row of one number names it.
void TestCoverPage::seventyNumbersGetTheirRowsCover()
{
    ComposeFixture f;
    for (int count : {70, 65})
    {
        STU_dlgCreateData d;
        d.strCalled = ComposeFixture::Recipients(count - 1) + QStringLiteral("赵总<01099887766>;");
        d.lstNumber = SplitFaxNumbers(d.strCalled);
        d.lstAccessory = QStringList{f.File(QStringLiteral("a.pdf"))};
        d.strCoverName = QStringLiteral("business");
        QCOMPARE(f.Save(d, LOCAL_BOX_WAIT_SEND).size(), 3);
    }
    const std::vector<FAX_INFO_CREATE> rows = f.Stored();
    QCOMPARE(rows.size(), size_t(6));
    const QStringList expected = {
        QStringLiteral("多个收件人 (32 个号码)"), QStringLiteral("多个收件人 (32 个号码)"),
        QStringLiteral("多个收件人 (6 个号码)"),  QStringLiteral("多个收件人 (32 个号码)"),
        QStringLiteral("多个收件人 (32 个号码)"), QStringLiteral("赵总 <01099887766>"),
    };
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("business"), &warning);
    QVERIFY(warning.isEmpty());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        QCOMPARE(GbkCodec::ToUnicode(rows[i].cover_to), expected[int(i)]);
        int pages = 0;
        const QImage page = ReadPageImage(CoveredOf(f, rows[i], &pages), 0);
        QCOMPARE(pages, 3);
        const QRect box = cover.FieldBox(QStringLiteral("to"));
        const double right = GlyphLikeness(page, ReferenceOf(expected[int(i)], box, 12, false),
                                           box.adjusted(0, 0, 0, 8));
        QVERIFY2(right > 0.8, qPrintable(QStringLiteral("row %1: %2").arg(i).arg(right)));
        const QString other = i == 2 ? expected[0] : expected[2];
        QVERIFY(GlyphLikeness(page, ReferenceOf(other, box, 12, false), box.adjusted(0, 0, 0, 8)) <
                right);
    }
}

// A note far longer than its box fills the box and stops at its edges.
void TestCoverPage::longNoteWrapsInsideItsBox()
{
    QString note;
    for (int i = 0; i < 60; ++i)
        note += QStringLiteral("第%1段说明 paragraph with Latin words that wrap, 中文也要换行。")
                    .arg(i);
    note += QStringLiteral("\nLAST-LINE-NEVER-SHOWN");
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("plain"), &warning);
    CoverSheet::Content content;
    content.note = note;
    const QImage page = cover.Render(CoverSheet::Fields(content));
    const QRect box = cover.FieldBox(QStringLiteral("note"));
    // Ink reaches the last lines of the box, and none lies below or beside it.
    QVERIFY(InkIn(page, QRect(box.left(), box.bottom() - 80, box.width(), 80)) > 200);
    QCOMPARE(InkIn(page, QRect(0, box.bottom() + 1, page.width(), page.height())), 0);
    QCOMPARE(InkIn(page, QRect(box.right() + 1, box.top(), page.width(), box.height())), 0);
    // Every line is used across: the text wraps at the box, not before.
    QVERIFY(InkIn(page, QRect(box.right() - 120, box.top(), 120, box.height())) > 500);
}

void TestCoverPage::everyCharacterIsDrawn_data()
{
    AddTextCharacterRows();
}

// Every character of a field prints: in the cover's font, or in another
// installed font that draws it where that one draws nothing, or as a box
// that the log names when no installed font has it.
void TestCoverPage::everyCharacterIsDrawn()
{
    QFETCH(int, index);
    const TextCharacter& row = kTextCharacters[index];
    const QString character = QString::fromUtf8(row.character);
    const char32_t c = character.toUcs4().value(0);
    const QString unfit = UnfitOnThisMachine(row);
    if (!unfit.isEmpty())
        QSKIP(qPrintable(unfit));
    if (row.inNoFont)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("no installed font has .*" +
                                                QRegularExpression::escape(CodePointName(c))));
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("plain"), &warning);
    CoverSheet::Content content;
    content.subject = QStringLiteral("H ") + character + QStringLiteral(" H");
    const QImage page = cover.Render(CoverSheet::Fields(content))
                            .copy(cover.FieldBox(QStringLiteral("subject")))
                            .convertToFormat(QImage::Format_RGB32);
    const std::vector<QPair<int, int>> bands = InkBands(page);
    QCOMPARE(int(bands.size()), 1);
    QVERIFY2(InkBetweenOuterPieces(page, bands[0].first, bands[0].second),
             qPrintable(CodePointName(c) + " printed blank"));
}

// Drawing a cover page and making it bilevel stays well under 30 ms.
// The fonts found for the first page are kept for the next: a page drawn
// again is the same A4 fax page. (What drawing one costs is measured in
// bench/platform/BenchCoverPage.)
void TestCoverPage::coverIsDrawnAlikeEachTime()
{
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("business"), &warning);
    QCOMPARE(warning, QString());
    CoverSheet::Content content;
    content.to = QStringLiteral("张经理 <075588123456>");
    content.subject = QStringLiteral("2024年第三季度报价 Quotation 25℃");
    content.note = QStringLiteral("请查收。Please find the price list attached.\n谢谢!");
    content.pages = 4;
    const QImage first = cover.Render(CoverSheet::Fields(content));
    QCOMPARE(first.size(), QSize(FaxTiff::kPageWidth, FaxTiff::kA4Rows));
    QCOMPARE(first.format(), QImage::Format_Mono);
    QVERIFY(InkIn(first, cover.FieldBox(QStringLiteral("subject"))) > 0);
    QCOMPARE(cover.Render(CoverSheet::Fields(content)), first);
}

void TestCoverPage::damagedTemplateFallsBackToPlain_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << QByteArray("<cover title=\"x\"><text x=\"1\"") << "XML";
    QTest::newRow("no title") << QByteArray(
                                     "<cover><line x1=\"1\" y1=\"1\" x2=\"9\" y2=\"1\"/></cover>")
                              << "title";
    QTest::newRow("box off the page")
        << QByteArray("<cover title=\"x\"><text x=\"200\" y=\"10\" w=\"50\" h=\"8\" "
                      "size=\"12\">{to}</text></cover>")
        << "w";
    QTest::newRow("unknown field")
        << QByteArray("<cover title=\"x\"><text x=\"10\" y=\"10\" w=\"50\" h=\"8\" "
                      "size=\"12\">{fax}</text></cover>")
        << "{fax}";
    QTest::newRow("logo outside the folder")
        << QByteArray("<cover title=\"x\"><logo file=\"../logo.png\" x=\"1\" y=\"1\" w=\"9\" "
                      "h=\"9\"/></cover>")
        << "file";
    QTest::newRow("missing logo") << QByteArray("<cover title=\"x\"><logo file=\"none.png\" "
                                                "x=\"1\" y=\"1\" w=\"9\" h=\"9\"/></cover>")
                                  << "none.png";
    QTest::newRow("unknown element")
        << QByteArray("<cover title=\"x\"><circle/></cover>") << "circle";
}

// A damaged template says what is wrong with it, and the plain page is
// drawn in its place: in the compose window's preview and when sending.
void TestCoverPage::damagedTemplateFallsBackToPlain()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("mine.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size());
    file.close();
    CoverSheet::SetTemplateFolder(folder.path() + QLatin1Char('/'));
    QString warning;
    const CoverTemplate cover = CoverSheet::TemplateNamed(QStringLiteral("mine"), &warning);
    QVERIFY2(warning.contains(QStringLiteral("mine")) && warning.contains(reason),
             qPrintable(warning));
    QVERIFY(cover.IsValid());
    QCOMPARE(cover.Title(), QStringLiteral("普通"));
    QVERIFY(!cover.FieldBox(QStringLiteral("note")).isEmpty());

    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    CoverPanel* panel = window->ui.coverPanel;
    panel->combo_Cover->setCurrentIndex(panel->combo_Cover->findData(QStringLiteral("mine")));
    QVERIFY(panel->Warning().contains(reason));
    QVERIFY(!panel->PreviewImage().isNull());
    window->close();
}

// A draft keeps its cover choice and note; opened again, the window shows
// them, and stored again they are still there.
void TestCoverPage::draftKeepsCoverAndNote()
{
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("张经理<075588123456>;"));
    ComposeFixture::Attach(window, {f.File(QStringLiteral("a.pdf"))});
    CoverPanel* panel = window->ui.coverPanel;
    QCOMPARE(panel->CoverName(), QString()); // none unless chosen
    panel->combo_Cover->setCurrentIndex(panel->combo_Cover->findData(QStringLiteral("urgent")));
    panel->edt_CoverNote->setPlainText(QStringLiteral("今天下班前回复\nReply today"));
    QPointer<CdlgCreateFax> closing(window);
    window->Ctl_SaveSketch();
    QVERIFY(ComposeFixture::Closed(closing));
    FAX_INFO_CREATE row = f.Stored().front();
    QCOMPARE(GbkCodec::ToUnicode(row.cover_name), QStringLiteral("urgent"));
    QCOMPARE(GbkCodec::ToUnicode(row.cover_note), QStringLiteral("今天下班前回复\nReply today"));
    QCOMPARE(GbkCodec::ToUnicode(row.cover_to), QStringLiteral("张经理 <075588123456>"));

    f.client.control->Sending()->OpenStoredFax(CObjFaxInfoDB::ToPoolSeq(row.fax_seq_id, POOL_CREATE));
    CdlgCreateFax* again = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* compose = qobject_cast<CdlgCreateFax*>(top); compose && compose->isVisible())
            again = compose;
    QVERIFY(again != nullptr);
    QCOMPARE(again->ui.coverPanel->CoverName(), QStringLiteral("urgent"));
    QCOMPARE(again->ui.coverPanel->Note(), QStringLiteral("今天下班前回复\nReply today"));
    QCOMPARE(again->ui.edt_AddressSum->toPlainText(), QStringLiteral("张经理<075588123456>;"));
    QPointer<CdlgCreateFax> second(again);
    again->Ctl_WaitSend();
    QVERIFY(ComposeFixture::Closed(second));
    row = f.Stored().front();
    QCOMPARE(GbkCodec::ToUnicode(row.cover_name), QStringLiteral("urgent"));
    QCOMPARE(GbkCodec::ToUnicode(row.cover_to), QStringLiteral("张经理 <075588123456>"));
    QCOMPARE(int(row.Flags), int(LOCAL_BOX_WAIT_SEND));
}

// A received or sent fax sent on carries its own cover: the window offers
// none, and the stored row has none.
void TestCoverPage::faxSentOnGetsNoSecondCover()
{
    ComposeFixture f;
    STU_dlgCreateData d;
    d.nPoolType = POOL_SEND;
    d.uLocalSeq = 42;
    d.strCoverName = QStringLiteral("plain");
    CdlgCreateFax* window = f.Open(d);
    CoverPanel* panel = window->ui.coverPanel;
    QVERIFY(!panel->combo_Cover->isEnabled());
    QCOMPARE(panel->CoverName(), QString());
    QVERIFY(panel->PreviewImage().isNull());
    window->close();
}

// The preview is the cover of the first row as the window stands.
void TestCoverPage::previewFollowsTheWindow()
{
    ComposeFixture f;
    CdlgCreateFax* window = f.Open();
    CoverPanel* panel = window->ui.coverPanel;
    QVERIFY(panel->PreviewImage().isNull());
    QVERIFY(!panel->edt_CoverNote->isEnabled());
    panel->combo_Cover->setCurrentIndex(panel->combo_Cover->findData(QStringLiteral("plain")));
    QVERIFY(panel->edt_CoverNote->isEnabled());
    const QImage empty = panel->PreviewImage();
    QVERIFY(!empty.isNull());
    window->ui.edt_AddressSum->setPlainText(QStringLiteral("张经理<075588123456>;"));
    window->ui.edt_Theme->setText(QStringLiteral("报价"));
    panel->RedrawNow();
    QVERIFY(panel->PreviewImage() != empty);
    QCOMPARE(panel->PreviewImage().height(), 228);
    window->close();
}

QTEST_MAIN(TestCoverPage)
#include "TestCoverPage.moc"
