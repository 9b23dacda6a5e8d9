#pragma once

// A converter for tests of the code that reaches the conversion wrapper
// through the core's seam: it writes the scripted bytes to the target (or
// fails with the scripted code and text) and remembers what it was given.
// Installed for the object's lifetime.

#include "GbkCodec.h"
#include "IDocConverter.h"

#include <QByteArray>
#include <QFile>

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
    std::string error; // GBK
    int calls = 0;
    std::vector<std::string> files;

private:
    class Converter : public IDocConverter
    {
    public:
        explicit Converter(FakeDocConverter& script) : m_script(script) {}
        int Convert(const std::vector<std::string>& files, const std::string& target) override
        {
            ++m_script.calls;
            m_script.files = files;
            if (m_script.result == 0)
            {
                QFile out(GbkCodec::PathFromGbk(target));
                if (out.open(QIODevice::WriteOnly))
                    out.write(m_script.image);
            }
            return m_script.result;
        }
        std::string TakeErrorText() override { return m_script.error; }

    private:
        FakeDocConverter& m_script;
    };
};
