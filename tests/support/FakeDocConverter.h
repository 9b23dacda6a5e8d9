#pragma once

// A converter for tests of the code that reaches the conversion wrapper
// through the core's seam: it writes the scripted bytes to the target (or
// fails with the scripted code and text) and remembers what it was given.
// Installed for the object's lifetime.

#include "GbkCodec.h"
#include "IDocConverter.h"
#include "WholeFaxMark.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <atomic>

#include <memory>
#include <string>
#include <vector>

class FakeDocConverter
{
public:
    FakeDocConverter()
    {
        SetDocConverterFactory([this](const std::string&)
                               { return std::make_unique<Converter>(*this); });
    }
    ~FakeDocConverter() { SetDocConverterFactory(nullptr); }
    FakeDocConverter(const FakeDocConverter&) = delete;
    FakeDocConverter& operator=(const FakeDocConverter&) = delete;

    int result = 0;
    QByteArray image;  // written to the target on result 0
    // The image marked as a fax the converter vouches for, as the real
    // converter marks what it writes (WholeFaxMark).
    bool markImage = false;
    std::string error; // GBK
    int calls = 0;
    std::vector<std::string> files;
    // A slow converter: it takes this long, unless cancelled first.
    int delayMs = 0;
    // Pages 1 to progressPages of the first file reported as converted,
    // from the converting thread, before the result.
    int progressPages = 0;
    std::atomic<Qt::HANDLE> thread{nullptr}; // the thread of the last Convert
    std::atomic<bool> converting{false};

private:
    class Converter : public IDocConverter
    {
    public:
        explicit Converter(FakeDocConverter& script) : m_script(script) {}
        int Convert(const std::vector<std::string>& files, const std::string& target) override
        {
            ++m_script.calls;
            m_script.files = files;
            m_script.thread = QThread::currentThreadId();
            m_script.converting = true;
            for (int page = 1; page <= m_script.progressPages && m_progress; ++page)
                m_progress({1, int(files.size()), BaseName(files.front()), page - 1, page,
                            m_script.progressPages});
            for (int waited = 0; waited < m_script.delayMs && !m_bCancelled; waited += 10)
                QThread::msleep(10);
            m_script.converting = false;
            if (m_bCancelled)
                return kCancelled;
            if (m_script.result == 0)
            {
                QFile out(GbkCodec::PathFromGbk(target));
                if (out.open(QIODevice::WriteOnly))
                    out.write(m_script.image);
                out.close();
                if (m_script.markImage)
                    WholeFaxMark::Put(QFile::encodeName(out.fileName()).toStdString());
            }
            return m_script.result;
        }
        std::string TakeErrorText() override { return m_script.error; }
        void Cancel() override { m_bCancelled = true; }
        void SetProgress(std::function<void(const ConvertProgress&)> progress) override
        {
            m_progress = std::move(progress);
        }

    private:
        static std::string BaseName(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        std::function<void(const ConvertProgress&)> m_progress;
        FakeDocConverter& m_script;
        std::atomic<bool> m_bCancelled{false};
    };
};
