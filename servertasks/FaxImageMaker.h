#pragma once

#include "CoverSheet.h"
#include "WorkerThread.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDocConverter;

// Makes a created fax's image ready without holding up the windows: on a
// worker thread it converts the attachments into the image (when asked)
// and writes the cover page followed by the image into a file beside it
// (when asked). The worker touches only its own converter, the attachments
// (read), the image and the covered file: no store, hub, settings or
// window; what the store needs is read before and written after, on the
// thread that made this object. The outcome comes back by a queued signal
// (done). Deleting the object cancels a conversion under way and waits for
// the thread, up to the worker's deadline; the signals stop then.
class FaxImageMaker : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        std::vector<std::string> attachments; // converted into image; none: image is there
        std::string image;                    // local code page
        bool cover = false;
        CoverSheet::Page coverPage;
        std::string covered; // the cover and the image, when cover
    };
    struct Outcome
    {
        bool ok = false;
        std::string error; // GBK, when not ok
        int imagePages = 0;
        int coveredPages = 0;
    };
    enum class Step
    {
        Converting,
        MergingCover,
    };

    explicit FaxImageMaker(Job job, QObject* parent = nullptr);
    ~FaxImageMaker() override;

    void Start();
    // From the GUI thread: a conversion under way stops (the outcome then
    // fails with the converter's cancel text).
    void Cancel();
    const Outcome& Result() const { return m_outcome; }
    const Job& Work() const { return m_job; }

signals:
    // Emitted on the worker thread as each step begins.
    void stepStarted(FaxImageMaker::Step step);
    // The conversion's progress (ConvertProgress), from the converting
    // threads: the name is a file-system path's last part.
    void progress(int document, int documents, const QString& name, int pagesDone, int page,
                  int pages);
    // On this object's thread, once the worker has ended.
    void done();

private:
    static Outcome Make(const Job& job, IDocConverter* converter,
                        const std::function<void(Step)>& stepStarted);

    Job m_job;
    Outcome m_outcome;
    std::shared_ptr<IDocConverter> m_converter;
    WorkerThread m_worker{QStringLiteral("FaxImage")}; // last: goes first
};
