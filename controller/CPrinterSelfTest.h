#pragma once

#include "CRenderlo.h"
#include "PrintSpooler.h"

#include <QString>
#include <QTemporaryDir>
#include <string>

// The self-test of the virtual printer: converts the sample spreadsheet and
// judges the result by its size. The background form decides, once, whether
// this machine converts documents itself or leaves it to the server; the
// synchronous form answers the options dialog. Its files live in a
// temporary folder, removed when it is done.
class CPrinterSelfTest
{
public:
    // Sizes in KiB (length / 1024, rounded down) a good printout of the
    // sample has: the background test refuses anything above the first, the
    // synchronous check wants something within the second.
    static constexpr int kBackgroundMaxKiB = 30;
    static constexpr int kCheckMinKiB = 1;
    static constexpr int kCheckMaxKiB = 29;

    CPrinterSelfTest();

    // The background test: 0 when the sample converted well, else a failure
    // code.
    int RunInBackground() const;

    // The synchronous check: true when the sample converted well.
    bool CheckNow() const;

    // Seams for tests: the sample (a compiled-in resource in the client), the
    // converter's tools and the print system.
    void SetSample(const QString& path) { m_sample = path; }
    void SetAgentOptions(const RenderloOptions& options) { m_agentOptions = options; }
    void SetSpooler(const PrintSpooler& spooler) { m_spooler = spooler; }

private:
    // The path of the sample's copy in work (GBK); empty when not copied.
    std::string CopySample(const QTemporaryDir& work) const;

    QString m_sample;
    RenderloOptions m_agentOptions;
    PrintSpooler m_spooler;
};
