/*
 * Counts an attachment's pages on the worker thread and reports the result through checked(). The
 * outcome lives in a shared pointer held by both lambdas: the work fills it and the second lambda
 * reads it to emit.
 */
#include "AttachmentCheck.h"

#include "CObjDocConvert.h"
#include "CRenderlo.h"

#include <memory>

namespace
{
struct Outcome
{
    int pages = 0;
    QString refusal;
};
} // namespace

AttachmentCheck::AttachmentCheck(QObject* parent) : QObject(parent) {}

void AttachmentCheck::Check(const QString& path)
{
    auto outcome = std::make_shared<Outcome>();
    const std::atomic<bool>* stop = m_worker.CancelFlag();
    m_worker.Run(
        [path, outcome, stop]
        {
            RenderloOptions options;
            options.stop = stop;
            CRenderlo renderlo;
            // If the agent cannot start, pages stay 0 and the refusal comes from RefusalOf alone.
            if (renderlo.InitAgent(CObjDocConvert::kPrinterName, options) == RENDERLO_OK)
                outcome->pages = renderlo.InspectDoc(path, &outcome->refusal);
            else
                outcome->refusal = CRenderlo::RefusalOf(path);
        },
        [this, path, outcome] { emit checked(path, outcome->pages, outcome->refusal); });
}
