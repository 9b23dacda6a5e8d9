#pragma once

// efax calling the modem receiver through the second emulated modem: the
// pages it sends and the program itself, as the tests of the receiver start
// it.

#include "EfaxLine.h"
#include "EmulatedModem.h"
#include "FakeFaxImage.h"
#include "ModemFixture.h"
#include "PtyModemPort.h"
#include "TiffFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace EfaxCaller
{
// The sent pages, F a fine page, S a standard one: a file a page for efax
// (uncompressed, its directory before the page: efax reads a page's data to
// the end of its file), and the same pages in one G3 file to compare with.
inline QStringList WritePages(const QString& resolutions, const QDir& folder,
                              const QString& sendFile)
{
    QStringList files;
    QVector<TiffFixture::Page> pages;
    for (int index = 0; index < resolutions.size(); ++index)
    {
        const int yDpi = resolutions[index] == QLatin1Char('F') ? 196 : 98;
        const QString file = folder.filePath(QStringLiteral("page%1.tif").arg(index + 1));
        QFile page(file);
        if (!page.open(QIODevice::WriteOnly) ||
            page.write(FakeFaxImage::Make(1, 5 + index, yDpi)) < 0)
            return {};
        page.close();
        files << file;
        TiffFixture::Page same = TiffFixture::Fax(204, yDpi);
        same.ink = TiffFixture::ReadPages(file).value(0);
        same.width = same.ink.width();
        same.height = same.ink.height();
        pages.append(same);
    }
    return TiffFixture::Write(sendFile, pages) ? files : QStringList();
}

// The receiver's side of the line efax calls on: the emulated modems that
// keep real time, the answering one as the receiver's port, the hub, and
// the pages efax is to send (files for efax, and sendFile to compare with).
struct Line
{
    EmulatedModem modem{EmulatedModem::Pace::RealTime};
    PtyModemPort::DeviceFolder devices;
    ModemFixture f;
    PtyModemPort::LogOnFailure log;
    QStringList pageFiles;

    // resolutions: F a fine page, S a standard one.
    bool SetUp(const QString& resolutions)
    {
        f.sendFile = f.folder.FilePath(QStringLiteral("send.tif"));
        pageFiles = WritePages(resolutions, QFileInfo(f.sendFile).dir(), f.sendFile);
        return modem.IsOpen() && devices.Link(modem.SlavePath()) &&
               pageFiles.size() == resolutions.size();
    }
};

// efax sends pageFiles from the caller modem of modem, offering bitRate.
inline void Start(QProcess& efax, const EmulatedModem& modem, int bitRate,
                  const QStringList& pageFiles)
{
    efax.setProcessChannelMode(QProcess::MergedChannels);
    efax.start(QStringLiteral("efax"),
               QStringList{QStringLiteral("-d"), QString::fromStdString(modem.CallerModemPath()),
                           QStringLiteral("-o1"), QStringLiteral("-c"),
                           EfaxLine::Capabilities(bitRate), QStringLiteral("-l"),
                           QStringLiteral("0755 5550100"), QStringLiteral("-v"),
                           QStringLiteral("ewin"), QStringLiteral("-t"), QStringLiteral("12345")} +
                   pageFiles);
}
} // namespace EfaxCaller
