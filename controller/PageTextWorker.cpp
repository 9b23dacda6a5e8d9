#include "PageTextWorker.h"

#include "FaxImageFile.h"
#include "GbkCodec.h"
#include "PageTextReaderProcess.h"
#include "WriteLog.h"

PageTextWorker::PageTextWorker(const QString& program, const QStringList& arguments)
    : m_program(program), m_arguments(arguments)
{
}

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
    m_stopping = true;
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
    if (m_readerFailed)
        return false;
    if (!m_reader)
    {
        m_reader = std::make_unique<PageTextReaderProcess>(m_program, m_arguments);
        if (m_pageLimitMs > 0)
            m_reader->SetPageTimeLimit(m_pageLimitMs);
        m_reader->SetStopFlag(&m_stopping);
    }
    QString error;
    if (m_reader->Start(&error))
    {
        m_readerPid = m_reader->ProcessId();
        return true;
    }
    // Without its program or its model no page can be read this session:
    // the faxes stay unread, found by their other fields.
    m_readerFailed = true;
    m_readerPid = 0;
    WriteLog(2, "page reading off: %s", GbkCodec::FromUnicode(error).c_str());
    return false;
}

bool PageTextWorker::ReadPage(int pool, uint localId, const QString& image, int page, int ticket)
{
    if (!ReaderReady())
        return false;
    const PageTextReaderProcess::Result result = m_reader->Read(image, page);
    m_readerPid = m_reader->ProcessId();
    if (m_stopping)
        return false; // the page is read again at the next start
    if (result.read)
        emit pageRead(pool, localId, page, result.text, ticket);
    else
    {
        WriteLog(2, "page not read: %s", GbkCodec::FromUnicode(result.failure).c_str());
        emit pageFailed(pool, localId, page, result.failure, ticket);
    }
    return true;
}

void PageTextWorker::ReadFax(int pool, uint localId, const QString& image, int firstPage,
                             int ticket)
{
    const int first = std::max(firstPage, 1);
    const int pages = WaitForTurn(ticket) ? FaxImageFile::CountPages(image) : 0;
    const int pagesLeft = std::max(pages - first + 1, 0);
    // A fax with pages left is counted once a reader runs: without one it
    // stays unread, and the status shows no pages that will not come.
    if (pagesLeft == 0 || ReaderReady())
    {
        emit faxCounted(pool, localId, pagesLeft, ticket);
        for (int page = first; page <= pages; ++page)
            if (!WaitForTurn(ticket) || !ReadPage(pool, localId, image, page, ticket))
                break;
    }
    emit faxDone(pool, localId);
}

void PageTextWorker::StopReader()
{
    if (m_reader)
        m_reader->Stop();
    m_readerPid = 0;
}
