// The text of a page read with the real Tesseract (Debian's chi_sim and eng
// data): lines drawn at fax resolution come back, Chinese and Latin, and a
// reader without its model reads nothing rather than failing.

#include "PageTextReader.h"
#include "TextPage.h"

#include <QtTest>

namespace
{
QString WithoutSpaces(const std::string& utf8)
{
    return QString::fromStdString(utf8).remove(QRegularExpression(QStringLiteral("\\s")));
}
} // namespace

class TestPageTextReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheDrawnLine_data();
    void readsTheDrawnLine();
    void nullPageReadsNothing();
    void missingModelReadsNothing();

private:
    std::unique_ptr<PageTextReader> m_reader;
};

void TestPageTextReader::initTestCase()
{
    m_reader = std::make_unique<PageTextReader>();
    QVERIFY(m_reader->IsReady());
}

void TestPageTextReader::readsTheDrawnLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Latin") << "Quarterly invoice for March";
    QTest::newRow("Chinese") << QStringLiteral("合同第三条违约金");
    QTest::newRow("number with dashes") << "Fax 0755-8812 3456";
    QTest::newRow("mixed") << QStringLiteral("报价单 Quotation 2024");
}

void TestPageTextReader::readsTheDrawnLine()
{
    QFETCH(QString, line);
    const QString read = WithoutSpaces(m_reader->Read(TextPage(line)));
    QVERIFY2(read.contains(QString(line).remove(' ')), qPrintable(read));
}

void TestPageTextReader::nullPageReadsNothing()
{
    QCOMPARE(m_reader->Read(QImage()), std::string());
}

void TestPageTextReader::missingModelReadsNothing()
{
    PageTextReader reader("no_such_language");
    QVERIFY(!reader.IsReady());
    QCOMPARE(reader.Read(TextPage("text")), std::string());
}

QTEST_MAIN(TestPageTextReader)
#include "TestPageTextReader.moc"
