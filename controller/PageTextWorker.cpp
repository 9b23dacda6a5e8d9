#include "PageTextWorker.h"

#include "FaxImageFile.h"
#include "PageTextReader.h"

PageTextWorker::PageTextWorker(const QString& languages) : m_languages(languages) {}

PageTextWorker::~PageTextWorker() = default;

void PageTextWorker::SetPaused(bool paused)
{
    QMutexLocker lock(&m_mutex);
    m_paused = paused;
    m_resumed.wakeAll();
}

void PageTextWorker::CancelHandedOver()
{
    ++m_ticket;
    QMutexLocker lock(&m_mutex);
    m_resumed.wakeAll();
}

void PageTextWorker::Stop()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    ++m_ticket;
    m_resumed.wakeAll();
}

bool PageTextWorker::WaitForTurn(int ticket)
{
    QMutexLocker lock(&m_mutex);
    while (m_paused && !m_stopped && ticket == m_ticket.load())
        m_resumed.wait(&m_mutex);
    return !m_stopped && ticket == m_ticket.load();
}

bool PageTextWorker::ReaderReady()
{
    if (!m_reader && !m_readerFailed)
    {
        m_reader = std::make_unique<PageTextReader>(m_languages.toStdString());
        m_readerFailed = !m_reader->IsReady();
    }
    return !m_readerFailed;
}

void PageTextWorker::ReadFax(int pool, uint localId, const QString& image, int firstPage,
                             int ticket)
{
    FaxImageFile file;
    if (WaitForTurn(ticket) && ReaderReady() && file.Open(image))
    {
        for (int page = std::max(firstPage, 1); page <= file.PageCount(); ++page)
        {
            if (!WaitForTurn(ticket))
                break;
            const FaxImagePage read = file.ReadPage(page - 1);
            const int dpi = read.info.xDpi > 0 ? read.info.xDpi : 204;
            const std::string text =
                read.IsValid() ? m_reader->Read(read.image, dpi) : std::string();
            emit pageRead(pool, localId, page, QString::fromStdString(text), ticket);
        }
    }
    emit faxDone(pool, localId);
}
