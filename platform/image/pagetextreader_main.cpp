// tessary-page-text-reader: reads the text of fax pages with Tesseract for the
// client's search, one request at a time on standard input, each answer on
// standard output (PageTextReaderProtocol). A process of its own, so that the
// client needs no OpenMP limit of its own and a page that crashes Tesseract
// takes only this reader with it. Started by the client with
// OMP_THREAD_LIMIT=1; it lowers its own priority to the least.
//
//   tessary-page-text-reader [--languages chi_sim+eng]
#include "FaxImageFile.h"
#include "FaxPageBounds.h"
#include "PageTextReader.h"
#include "PageTextReaderProtocol.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/resource.h>

namespace
{
void TakeTheLeastPriority()
{
    setpriority(PRIO_PROCESS, 0, 19);
    sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
}

void Send(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::string Languages(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--languages") == 0)
            return argv[i + 1];
    return "chi_sim+eng";
}

// One image stays open across its pages.
class Pages
{
public:
    QByteArray Answer(PageTextReader& reader, const QString& image, int page)
    {
        if (image != m_image || !m_file.IsOpen())
        {
            m_file.Close();
            m_image = image;
            if (!m_file.Open(image))
                return PageTextReaderProtocol::Failure(
                    QStringLiteral("%1: no fax image").arg(image));
        }
        if (page > m_file.PageCount())
            return PageTextReaderProtocol::Failure(
                QStringLiteral("%1 has no page %2").arg(image).arg(page));
        // A page larger than one read whole (a scan at 600 dpi) is read at
        // the size a program keeping a page holds it, still some 200 dpi.
        const FaxPageInfo info = m_file.PageInfo(page - 1);
        const QSize stored(info.width, info.height);
        const bool whole = FaxPageBounds::Holds(info.width, info.height, info.bilevel);
        const FaxImagePage read =
            whole ? m_file.ReadPage(page - 1)
                  : m_file.ReadPageScaled(page - 1, FaxPageBounds::HeldSize(stored, info.bilevel));
        if (!read.IsValid())
            return PageTextReaderProtocol::Failure(
                QStringLiteral("page %1 of %2: %3")
                    .arg(page)
                    .arg(image, m_file.PageProblemText(page - 1, !whole)));
        const int statedDpi = info.xDpi > 0 ? info.xDpi : 204;
        const int dpi = std::max(1, int(statedDpi * double(read.image.width()) / info.width));
        return PageTextReaderProtocol::Text(
            QByteArray::fromStdString(reader.Read(read.image, dpi)));
    }

private:
    QString m_image;
    FaxImageFile m_file;
};
} // namespace

int main(int argc, char** argv)
{
    TakeTheLeastPriority();
    const std::string languages = Languages(argc, argv);
    PageTextReader reader(languages);
    if (!reader.IsReady())
    {
        Send(PageTextReaderProtocol::Failure(
            QStringLiteral("no Tesseract model %1").arg(QString::fromStdString(languages))));
        return 1;
    }
    Send(PageTextReaderProtocol::Ready());
    Pages pages;
    std::string line;
    while (std::getline(std::cin, line))
    {
        QString image;
        int page = 0;
        if (!PageTextReaderProtocol::ParseRequest(QByteArray::fromStdString(line), &image, &page))
            Send(PageTextReaderProtocol::Failure(QStringLiteral("not a request")));
        else
            Send(pages.Answer(reader, image, page));
    }
    return 0;
}
