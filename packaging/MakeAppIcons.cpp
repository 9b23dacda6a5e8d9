// Draws the programs' own window icons at the sizes of the desktop's icon
// theme: MakeAppIcons OUTDIR TESSARY_PNG SIGILO_PNG writes
// OUTDIR/<size>x<size>/apps/{tessary,pictavo,sigilo}.png.
#include "EditorResources.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

namespace
{
// Each size in this list gets its own folder, from 16x16 to 256x256, and all three icons are
// written into each.
const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool SaveAt(const QString& outDir, int size, const QString& name, const QImage& image)
{
    // With OUTDIR "icons" and size 48 the folder is "icons/48x48/apps"; mkpath makes any missing
    // parents and also succeeds when the folder already exists.
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
    if (!QDir().mkpath(folder))
        return false;
    return image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

QImage Scaled(const QImage& picture, int size)
{
    // Converting to ARGB32 first keeps transparency through the smooth scaling; a non-square
    // picture keeps its shape and comes out shorter than size on one side.
    return picture.convertToFormat(QImage::Format_ARGB32)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

int main(int argc, char* argv[])
{
    // Set before QGuiApplication is made, so icons can be drawn and saved without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: MakeAppIcons OUTDIR TESSARY_PNG SIGILO_PNG\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QImage tessary(QString::fromLocal8Bit(argv[2]));
    const QImage sigilo(QString::fromLocal8Bit(argv[3]));
    if (tessary.isNull() || sigilo.isNull())
    {
        std::fprintf(stderr, "MakeAppIcons: a program icon cannot be read\n");
        return 1;
    }
    // The first size whose icons cannot be written stops the run, and the icons already written
    // stay.
    for (const int size : kSizes)
    {
        // Pictavo's icon is drawn, so it is sharp at every size.
        if (!SaveAt(outDir, size, QStringLiteral("tessary"), Scaled(tessary, size)) ||
            !SaveAt(outDir, size, QStringLiteral("pictavo"), EditorResources::AppIcon(size)) ||
            !SaveAt(outDir, size, QStringLiteral("sigilo"), Scaled(sigilo, size)))
        {
            std::fprintf(stderr, "MakeAppIcons: cannot write the %dx%d icons\n", size, size);
            return 1;
        }
    }
    return 0;
}
