// The text of a page read with the real Tesseract (Debian's chi_sim and eng
// data): lines drawn at fax resolution come back, Chinese and Latin, and a
// reader without its model reads nothing rather than failing.

#include "PageTextReader.h"

#include <QFont>
#include <QPainter>
#include <QtTest>

namespace
{
// A white fax-width page with the line drawn in black, 12 pt at 204 dpi,
// under a heading, as a fax's line stands among others.
QImage PageWith(const QString& line)
{
    QImage page(1728, 800, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(80, 120, 1600, 80), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("EASTLAKE OFFICE SUPPLY"));
    painter.drawText(QRect(80, 240, 1600, 80), Qt::AlignLeft | Qt::AlignVCenter, line);
    return page;
}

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
    const QString read = WithoutSpaces(m_reader->Read(PageWith(line)));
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
    QCOMPARE(reader.Read(PageWith("text")), std::string());
}

QTEST_MAIN(TestPageTextReader)
#include "TestPageTextReader.moc"
