#include "NewFaxSave.h"

#include "BackgroundThread.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "GbkCodec.h"
#include "IDocConverter.h"
#include "LocalText.h"

#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace
{
struct Outcome
{
    bool ok = false;
    std::string error; // GBK
};
} // namespace

NewFaxSave::NewFaxSave(const STU_dlgCreateData& data, CLIB_LOCAL_BOX_TYPE box, QObject* parent)
    : QObject(parent), m_data(data), m_box(box)
{
}

// A save still converting at exit is cancelled and waited for: its thread
// must not outlive the objects it was given.
NewFaxSave::~NewFaxSave()
{
    if (m_pThread == nullptr)
        return;
    if (m_converter)
        m_converter->Cancel();
    m_pThread->wait();
    delete m_pThread;
}

void NewFaxSave::Start()
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (db == nullptr)
    {
        QTimer::singleShot(0, this, [this] { Finish(std::string(), QStringLiteral(" ")); });
        return;
    }
    CObjControl::DropOldTimedSend(m_data);
    const uint32_t firstId =
        CObjControl::IsEditingDraft(m_data) ? m_data.uLocalSeq : db->NextCreateSeq();
    const FAX_INFO_CREATE row = CObjControl::NewFaxRow(m_data, m_box, firstId);
    const FirstFaxImage found = CObjControl::Instance()->FindFirstImg(m_data, row);
    // Without a conversion the rows are stored at once.
    if (found.needsConversion)
        Convert(row.attachments);
    else
        Finish(found.path, QString());
}

void NewFaxSave::Convert(const std::vector<std::string>& attachments)
{
    m_work = std::make_unique<QTemporaryDir>();
    if (m_work->isValid())
        m_converter = MakeDocConverter(GbkCodec::PathToGbk(m_work->path()) + '/');
    if (!m_converter)
    {
        QTimer::singleShot(
            0, this, [this] { Finish(std::string(), QStringLiteral("没有可用的文档转换程序")); });
        return;
    }
    // Told from the converting threads; queued to this object's thread.
    m_converter->SetProgress(
        [this](const ConvertProgress& at) {
            emit progress(at.document, at.documents, GbkCodec::PathFromGbk(at.name), at.pagesDone,
                          at.page, at.pages);
        });
    const std::string image = GbkCodec::PathToGbk(m_work->path()) + "/fax.tif";
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<IDocConverter> converter = m_converter;
    m_pThread = QThread::create(
        [converter, attachments, image, outcome]
        {
            BackgroundThread::YieldToWindows();
            outcome->ok = CObjMain::ConvertWith(converter.get(), attachments, image, &outcome->error);
        });
    connect(m_pThread, &QThread::finished, this,
            [this, image, outcome]
            {
                m_pThread->deleteLater();
                m_pThread = nullptr;
                Finish(outcome->ok ? image : std::string(),
                       outcome->ok ? QString() : GbkCodec::ToUnicode(outcome->error));
            });
    m_pThread->start();
}

void NewFaxSave::Cancel()
{
    m_bCancelled = true;
    if (m_converter)
        m_converter->Cancel();
}

// The rows are stored under the ids free now: another window may have
// stored its fax while this one converted.
void NewFaxSave::Finish(const std::string& image, const QString& failure)
{
    QList<uint> ids;
    QString reason;
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (!m_bCancelled && db != nullptr)
    {
        const uint32_t firstId =
            CObjControl::IsEditingDraft(m_data) ? m_data.uLocalSeq : db->NextCreateSeq();
        const bool failed = image.empty() && !failure.isEmpty();
        ids = CObjControl::Instance()->StoreNewFax(m_data, m_box, firstId, image,
                                                   failed ? failure : QString(), &reason);
    }
    m_work.reset(); // the converted image was copied to each row
    emit done(ids, m_bCancelled ? QString() : reason);
    deleteLater();
}
