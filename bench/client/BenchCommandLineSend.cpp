// `Tessary --send` with no client running, against the demo fax server
// (tessary-demo-server on 127.0.0.1, its own process) and a fresh HOME, a
// fresh program folder and a fresh server each repetition:
//   SendWithNoClient     `Tessary --send --to N --wait file.pdf`, from the
//                        command's start until the server has the fax
//                        uploaded (the command starts the client, which
//                        logs in with the saved account, converts, stores
//                        and uploads)
// Anchor in the same run, what a user does by hand for the same fax:
//   StartClientLoggedIn  the client started as --send starts it (minimised,
//                        logging in with the saved account), from its start
//                        until the server has accepted its login
//   ConvertByHand        the same PDF converted by the client's converter
//                        in a process of its own (this program again, with
//                        --convert), from that process's start to its end:
//                        Ghostscript started cold, as a user's conversion
//                        would start it
// The anchor is the sum of the two medians; the ratio is the send's median
// over it (goal: within 1.5x).
//   SendWithClientRunning  the same `--send --wait` while the client runs
//                        and is logged in (started and logged in before the
//                        clock starts), until the server has the fax
// Anchor: PlainGhostscript, one plain gs on the same PDF with the
// converter's options, started for it (goal: within 1.0x: handing the fax
// over, storing and uploading it cost no more than gs's start saved by the
// client's kept Ghostscript).
// Every benchmark runs once a round, five rounds, each beside the others:
// medians with the fastest and slowest round beside them. Sizes:
// SEND_PDF_PAGES (10).
// The last lines are "RATIO name value", "MS name value" and the figures
// table's rows ("FIGURE ...") for scripts.
// Run: build/bench/BenchCommandLineSend
#include "CObjDocConvert.h"
#include "Constants.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "GhostscriptAnchor.h"
#include "ProcessList.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr int kTimeoutMs = 120000;
const int kPages = qEnvironmentVariableIntValue("SEND_PDF_PAGES") > 0
                       ? qEnvironmentVariableIntValue("SEND_PDF_PAGES")
                       : 10;

QString BinDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin") + '/';
}

struct Files
{
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("offer.pdf"));
    bool ready = ConversionFixtures::MakePdf(pdf, kPages);

    static Files& Get()
    {
        static Files files;
        return files;
    }
};

// A user who has never run the client: a HOME of its own, a copy of the
// programs as scripts/run makes it, and a demo server that gave the
// program folder its demo account (saved, password and all) and whose
// address is in "ip.txt". Everything ends with it.
class FreshUser
{
public:
    bool Prepare()
    {
        m_programs = m_root.filePath(QStringLiteral("programs")) + '/';
        m_home = m_root.filePath(QStringLiteral("home"));
        if (!QDir().mkpath(m_programs) || !QDir().mkpath(m_home) || !CopyPrograms())
            return false;
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(BinDir() + QStringLiteral("tessary-demo-server"),
                       {QStringLiteral("--seed"), m_programs, QStringLiteral("0")});
        const QString port = WaitForLine(QStringLiteral("tessary-demo-server on 127.0.0.1:"));
        if (port.isEmpty())
            return false;
        QFile ip(m_programs + QString::fromLatin1(FILE_SERVER_ADDRESS));
        return ip.open(QIODevice::WriteOnly) &&
               ip.write(QStringLiteral("127.0.0.1:%1\n").arg(port.section(',', 0, 0)).toUtf8()) > 0;
    }

    ~FreshUser()
    {
        // The client the command started is no child of this program.
        ProcessList::TerminateByName(m_programs, QStringLiteral("Tessary"));
        m_server.kill();
        m_server.waitForFinished(10000);
    }

    // Starts the program folder's Tessary with arguments, detached from
    // this program's output.
    void Start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(m_programs);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(m_programs + QStringLiteral("Tessary"), arguments);
    }

    // The rest of the server's first output line starting with prefix;
    // empty when none came in time.
    QString WaitForLine(const QString& prefix)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!deadline.hasExpired())
        {
            while (m_server.canReadLine())
            {
                const QString line = QString::fromUtf8(m_server.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line.mid(prefix.size()) + QLatin1Char(' ');
            }
            if (m_server.state() == QProcess::NotRunning)
                return QString();
            m_server.waitForReadyRead(50);
        }
        return QString();
    }

private:
    bool CopyPrograms() const
    {
        for (const QFileInfo& file :
             QDir(BinDir()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        {
            if (file.fileName() == QLatin1String("tessary-demo-server") ||
                file.fileName() == QLatin1String("demo-faxes"))
                continue;
            if (QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("-a"), file.absoluteFilePath(), m_programs}) != 0)
                return false;
        }
        return true;
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no keyring of the real user
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    QTemporaryDir m_root;
    QString m_programs;
    QString m_home;
    QProcess m_server;
};

// `--send --wait` of the PDF for user, timed from the command's start until
// the server has the fax uploaded; false when it never was.
bool TimeSend(benchmark::State& state, FreshUser& user)
{
    QProcess send;
    QElapsedTimer clock;
    clock.start();
    user.Start(send, {QStringLiteral("--send"), QStringLiteral("--to"),
                      QStringLiteral("075588000001"), QStringLiteral("--wait"), Files::Get().pdf});
    const bool uploaded = !user.WaitForLine(QStringLiteral("upload: fax ")).isEmpty();
    state.SetIterationTime(clock.elapsed() / 1000.0);
    send.kill(); // --wait would follow the demo's slow states to their end
    send.waitForFinished(10000);
    if (!uploaded)
        state.SkipWithError("the fax was not uploaded");
    return uploaded;
}

void SendWithNoClient(benchmark::State& state)
{
    for (auto _ : state)
    {
        FreshUser user;
        if (!Files::Get().ready || !user.Prepare())
        {
            state.SkipWithError("no demo server or program folder");
            return;
        }
        if (!TimeSend(state, user))
            return;
    }
}

void StartClientLoggedIn(benchmark::State& state)
{
    for (auto _ : state)
    {
        FreshUser user;
        if (!user.Prepare())
        {
            state.SkipWithError("no demo server or program folder");
            return;
        }
        QProcess client;
        QElapsedTimer clock;
        clock.start();
        user.Start(client, {QStringLiteral("-startup"), QStringLiteral("-for-command-line")});
        const bool loggedIn =
            user.WaitForLine(QStringLiteral("login demo: ")).startsWith("accepted");
        state.SetIterationTime(clock.elapsed() / 1000.0);
        client.kill();
        client.waitForFinished(10000);
        if (!loggedIn)
        {
            state.SkipWithError("the client did not log in");
            return;
        }
    }
}

void SendWithClientRunning(benchmark::State& state)
{
    for (auto _ : state)
    {
        FreshUser user;
        QProcess client;
        const bool ready = Files::Get().ready && user.Prepare();
        if (ready)
            user.Start(client, {QStringLiteral("-startup"), QStringLiteral("-for-command-line")});
        if (!ready || !user.WaitForLine(QStringLiteral("login demo: ")).startsWith("accepted"))
        {
            state.SkipWithError("the client did not start and log in");
            return;
        }
        const bool sent = TimeSend(state, user);
        client.kill();
        client.waitForFinished(10000);
        if (!sent)
            return;
    }
}

void PlainGhostscript(benchmark::State& state)
{
    QTemporaryDir out;
    const std::vector<std::string> args = GhostscriptAnchor::Args(
        QFile::encodeName(Files::Get().pdf).toStdString(),
        QFile::encodeName(out.filePath(QStringLiteral("plain.tif"))).toStdString());
    for (auto _ : state)
    {
        QElapsedTimer clock;
        clock.start();
        const bool ok = GhostscriptAnchor::Run(args, kTimeoutMs);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        if (!ok)
        {
            state.SkipWithError("gs failed");
            return;
        }
    }
}

void ConvertByHand(benchmark::State& state)
{
    QTemporaryDir out;
    for (auto _ : state)
    {
        QProcess convert;
        QElapsedTimer clock;
        clock.start();
        convert.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--convert"), Files::Get().pdf, out.filePath("fax.tif")});
        const bool ended = convert.waitForFinished(kTimeoutMs);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        if (!ended || convert.exitCode() != 0)
        {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
}

// The child of ConvertByHand: the document made into a fax image as the
// client makes an attachment into one.
int Convert(const QString& document, const QString& target)
{
    CObjDocConvert convert(GbkCodec::PathToGbk(QFileInfo(target).absolutePath() + '/'));
    return convert.Convert({GbkCodec::PathToGbk(document)}, GbkCodec::PathToGbk(target)) == 0 ? 0
                                                                                              : 1;
}

#define SEND_BENCHMARK(name)                                                                       \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(Repeated)

SEND_BENCHMARK(SendWithNoClient);
SEND_BENCHMARK(StartClientLoggedIn);
SEND_BENCHMARK(ConvertByHand);
SEND_BENCHMARK(SendWithClientRunning);
SEND_BENCHMARK(PlainGhostscript);
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--convert")
        return Convert(app.arguments().at(2), app.arguments().at(3));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    const RatioReporter::Spread send = reporter.SpreadOf("SendWithNoClient");
    const RatioReporter::Spread start = reporter.SpreadOf("StartClientLoggedIn");
    const RatioReporter::Spread convert = reporter.SpreadOf("ConvertByHand");
    if (send.median > 0 && start.median > 0 && convert.median > 0)
    {
        const double anchor = start.median + convert.median;
        const double ratio = send.median / anchor;
        const std::string what = "--send of a " + std::to_string(kPages) +
                                 "-page PDF, cold: no client running, until uploaded";
        char ratioText[32];
        std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        reporter.RawRow(what, RatioReporter::Text(send),
                        "client started and logged in " + RatioReporter::Text(start) +
                            " + the PDF converted by hand " + RatioReporter::Text(convert) + " = " +
                            RatioReporter::Ms(anchor),
                        ratioText, RatioReporter::Goal::AtMost(1.5).Verdict(ratio, send.median));
        reporter.AddFigure("MS", "send_with_no_client", send.median);
        reporter.AddFigure("RATIO", "send_vs_start_and_convert", ratio);
        std::printf("\nanchor: the client started as --send starts it, until logged in, plus the "
                    "same PDF converted by the client's converter in a process of its own\n");
    }
    reporter.Row("--send of a " + std::to_string(kPages) +
                     "-page PDF, client running and logged in (its Ghostscript kept), until "
                     "uploaded",
                 "SendWithClientRunning", "one plain gs on the PDF, the converter's options",
                 "PlainGhostscript", "send_client_running_vs_plain_gs",
                 RatioReporter::Goal::AtMost(1.0));
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
