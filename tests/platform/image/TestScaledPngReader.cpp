/*
 * Tests the row-by-row scaled PNG reader. It saves one drawn picture as PNG in four pixel layouts,
 * reads each back through ScaledPngReader::Read at a smaller size, and measures the mean channel
 * difference from Qt's whole read scaled smoothly. It also checks that the transparent corner
 * survives and that the resolution stays square. A truncated file, a file that is not a PNG and a
 * missing file must each give a null image. An interlaced file may be refused, but if read it must
 * have the asked size.
 */
#include "ScaledPngReader.h"

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

// The row-by-row scaled PNG reader against Qt's reader and smooth scaling of
// the whole picture: the same picture, within rounding.
class TestScaledPngReader : public QObject
{
    Q_OBJECT
private slots:
    void matchesWholeReadScaled_data();
    void matchesWholeReadScaled();
    void refusesWhatItCannotRead();

private:
    // Holds the PNG files written by both slots.
    QTemporaryDir m_dir;
};

// Bars, a gradient and a transparent corner, in the given layout.
static QImage Picture(QImage::Format format)
{
    // The picture is drawn once in ARGB32 and then converted, so each layout carries the same
    // content.
    QImage picture(800, 600, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // These are 12-pixel dark bars every 40 rows, 15 bars over the 600 rows, which give sharp
    // edges to scale.
    for (int y = 0; y < picture.height(); y += 40)
        painter.fillRect(0, y, picture.width(), 12, QColor(20, 20, 20));
    QLinearGradient gradient(0, 0, 800, 0);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    painter.fillRect(100, 300, 600, 200, gradient);
    // Source mode writes the transparent colour instead of blending it. Blending fully transparent
    // paint over white would leave the corner white.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 200, 100, Qt::transparent);
    painter.end();
    return picture.convertToFormat(format);
}

// The mean difference of the channels, premultiplied, over the pictures.
static double MeanDifference(const QImage& a, const QImage& b)
{
    // Comparing premultiplied values means the colour under a fully transparent pixel adds nothing
    // to the difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
        {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                          qAlpha(p) - qAlpha(q)})
                sum += std::abs(d);
        }
    // The sum is divided by four channels times the pixel count, so the result is a mean on the 0
    // to 255 scale.
    return sum / (4.0 * x.width() * x.height());
}

void TestScaledPngReader::matchesWholeReadScaled_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::newRow("RGBA, a quarter") << int(QImage::Format_ARGB32) << 200;
    // 800 / 216 is about 3.7, a factor that does not divide evenly, and the height becomes 216 ×
    // 600 / 800 = 162.
    QTest::newRow("RGB, by 3.7") << int(QImage::Format_RGB32) << 216;
    QTest::newRow("grey, half") << int(QImage::Format_Grayscale8) << 400;
    QTest::newRow("palette, a quarter") << int(QImage::Format_Indexed8) << 200;
}

void TestScaledPngReader::matchesWholeReadScaled()
{
    QFETCH(int, format);
    QFETCH(int, width);
    const QString path = m_dir.filePath(QStringLiteral("p%1.png").arg(format));
    QImage picture = Picture(QImage::Format(format));
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(11811);
    QVERIFY(picture.save(path, "PNG"));
    // The height keeps the 4:3 shape, so a width of 200 gives 150.
    const QSize size(width, width * 600 / 800);
    const QImage scaled = ScaledPngReader::Read(path, size);
    QCOMPARE(scaled.size(), size);
    const QImage reference =
        QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Box averaging and Qt's smooth scaling differ a little at edges only.
    const double difference = MeanDifference(scaled, reference);
    QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
    // The transparent corner stays so; without alpha it is black.
    QCOMPARE(qAlpha(scaled.pixel(10, 10)), qAlpha(reference.pixel(10, 10)));
    QCOMPARE(scaled.dotsPerMeterX(), scaled.dotsPerMeterY());
}

void TestScaledPngReader::refusesWhatItCannotRead()
{
    const QString interlaced = m_dir.filePath(QStringLiteral("interlaced.png"));
    {
        QImageWriter writer(interlaced, "png");
        // Progressive scan writing makes Qt save the PNG interlaced.
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(Picture(QImage::Format_RGB32)));
    }
    const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
    QVERIFY(Picture(QImage::Format_RGB32).save(cut, "PNG"));
    QFile file(cut);
    // Cutting the file to half its size leaves a valid header with its image data cut off.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2));
    file.close();
    const QString text = m_dir.filePath(QStringLiteral("text.png"));
    QFile notPng(text);
    QVERIFY(notPng.open(QIODevice::WriteOnly) && notPng.write("not a picture") > 0);
    notPng.close();
    for (const QString& path : {cut, text, m_dir.filePath(QStringLiteral("missing.png"))})
        QVERIFY2(ScaledPngReader::Read(path, QSize(100, 75)).isNull(), qPrintable(path));
    QVERIFY(ScaledPngReader::Read(cut, QSize()).isNull());
    // Interlaced rows come in passes: left to Qt's reader.
    const QImage image = ScaledPngReader::Read(interlaced, QSize(100, 75));
    // The interlaced file may either be refused or read, and a picture that is read must have the
    // asked size.
    QVERIFY(image.isNull() || image.size() == QSize(100, 75));
}

QTEST_GUILESS_MAIN(TestScaledPngReader)
#include "TestScaledPngReader.moc"
