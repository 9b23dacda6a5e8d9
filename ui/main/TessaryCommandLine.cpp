/*
 * Runs the fax client's command-line mode. Run parses the arguments into Options, then prints the
 * help, lists a box or copies a fax image. List and Fetch both find the account's data folder
 * through UserDir and open its store read-only before reading anything. Results go to the out
 * stream and problems to the err stream, and each path returns one of the exit codes the help text
 * names.
 */
#include "TessaryCommandLine.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "FaxBoxListing.h"
#include "FileCopy.h"
#include "GbkCodec.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace
{
// IsCommand matches only the first argument against these, so "-startup" or no argument at all
// leaves the normal client start.
const QStringList kCommands{QStringLiteral("--help"), QStringLiteral("-h"),
                            QStringLiteral("--list"), QStringLiteral("--fetch")};

// Zero stands for no time and prints "-"; any other value is taken as seconds since the epoch and
// printed as ISO 8601 text.
QString TimeText(uint32_t seconds)
{
    return seconds == 0 ? QStringLiteral("-")
                        : QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate);
}

// A non-empty caller wins over the number list; otherwise the numbers are joined by commas, so two
// numbers give "a,b" and none gives "-". Stored text is GBK and is converted here.
QString NumbersText(const FaxBoxListing::Row& row)
{
    if (!row.caller.empty())
        return GbkCodec::ToUnicode(row.caller);
    QStringList numbers;
    for (const FaxBoxListing::Number& number : row.numbers)
        numbers << GbkCodec::ToUnicode(number.number);
    return numbers.isEmpty() ? QStringLiteral("-") : numbers.join(QLatin1Char(','));
}

// In JSON a caller becomes the first entry of "numbers", carrying the row's state and no error
// field; each further number carries its own state and error code.
QJsonObject RowJson(const FaxBoxListing::Row& row)
{
    QJsonArray numbers;
    if (!row.caller.empty())
        numbers.append(QJsonObject{{"number", GbkCodec::ToUnicode(row.caller)},
                                   {"state", QString::fromStdString(row.state)}});
    for (const FaxBoxListing::Number& number : row.numbers)
        numbers.append(QJsonObject{{"number", GbkCodec::ToUnicode(number.number)},
                                   {"state", QString::fromStdString(number.state)},
                                   {"error", number.errorCode}});
    return QJsonObject{{"id", qint64(row.listId)},
                       {"numbers", numbers},
                       {"time", TimeText(row.time)},
                       {"pages", row.pages},
                       {"state", QString::fromStdString(row.state)},
                       {"subject", GbkCodec::ToUnicode(row.subject)}};
}
} // namespace

bool TessaryCommandLine::IsCommand(const QStringList& arguments)
{
    // Index 1 is the first argument after the program name; with no argument the answer is false.
    return arguments.size() > 1 && kCommands.contains(arguments.at(1));
}

TessaryCommandLine::TessaryCommandLine(QTextStream& out, QTextStream& err) : m_out(out), m_err(err)
{
}

QString TessaryCommandLine::HelpText()
{
    const QString boxes = QString::fromStdString(
        []
        {
            std::string names;
            for (const std::string& name : FaxBoxListing::ShortNames())
                names += (names.empty() ? "" : ", ") + name;
            return names;
        }());
    // %1 is filled with FaxBoxListing's short box names joined by ", ", shown under the box names
    // listed above.
    return QStringLiteral(
               "用法 Usage:\n"
               "  Tessary [-startup]\n"
               "      打开传真客户端（-startup：最小化启动）。\n"
               "      Open the fax client (-startup: start minimised).\n"
               "  Tessary --list BOX [--json] [--user ACCOUNT]\n"
               "      列出本机传真箱中的传真：编号、号码、时间、页数、状态。\n"
               "      List the faxes of a box from the local store: id, numbers, time,\n"
               "      pages, state.\n"
               "      BOX: 收件箱 草稿箱 待发件箱 已发送箱 正在发送 发送成功 发送失败 回收箱\n"
               "           %1\n"
               "  Tessary --fetch ID --out FILE [--user ACCOUNT]\n"
               "      把传真图像保存到文件。\n"
               "      Save the image of a fax into FILE.\n"
               "  Tessary --help\n"
               "      显示本帮助。 Show this help.\n"
               "\n"
               "  --user ACCOUNT  使用该账号的数据（默认：最近保存的账号）。\n"
               "                  Use this account's data (default: the newest saved account).\n"
               "\n"
               "退出码 Exit codes: 0 成功 done; 1 失败 failed; 2 用法错误 usage;\n"
               "  3 没有保存的账号 no saved account.\n")
        .arg(boxes);
}

int TessaryCommandLine::Usage(const QString& problem)
{
    // The problem, a blank line, then the whole help go to the error stream; returning the usage
    // code lets callers return this call directly.
    m_err << problem << "\n\n" << HelpText();
    m_err.flush();
    return kUsage;
}

bool TessaryCommandLine::Parse(const QStringList& arguments, Options* options)
{
    // value() yields an empty string when there is no first argument; "-h" is folded into "--help"
    // so later checks compare one spelling.
    options->command = arguments.value(1);
    if (options->command == QLatin1String("-h"))
        options->command = QStringLiteral("--help");
    QString positional; // the box of --list, the id of --fetch
    // From index 2 on come options and at most one positional, which after the loop becomes the
    // box for --list and the id for any other command; empty when none was given, which List and
    // Fetch report.
    for (int i = 2; i < arguments.size(); ++i)
    {
        const QString& argument = arguments.at(i);
        // Both options take the following argument as their value and skip it; a missing value is
        // a usage error.
        if (argument == QLatin1String("--out") || argument == QLatin1String("--user"))
        {
            if (i + 1 >= arguments.size())
            {
                Usage(QStringLiteral("%1 需要一个值 needs a value").arg(argument));
                return false;
            }
            (argument == QLatin1String("--out") ? options->out : options->user) = arguments.at(++i);
        }
        else if (argument == QLatin1String("--json") && options->command == QLatin1String("--list"))
            options->json = true;
        else if (!argument.startsWith(QLatin1Char('-')) && positional.isEmpty() &&
                 options->command != QLatin1String("--help"))
            positional = argument;
        else
        {
            // Reached by --json outside --list, any other dash argument, a second positional, or
            // any positional after --help; "--list BOX extra" fails on "extra".
            Usage(QStringLiteral("未知的参数 Unknown argument: %1").arg(argument));
            return false;
        }
    }
    (options->command == QLatin1String("--list") ? options->box : options->id) = positional;
    return true;
}

int TessaryCommandLine::Run(const QStringList& arguments)
{
    Options options;
    // Parse has printed its problem already, so only the code is returned here.
    if (!Parse(arguments, &options))
        return kUsage;
    if (options.command == QLatin1String("--help"))
    {
        m_out << HelpText();
        m_out.flush();
        return kOk;
    }
    if (options.command == QLatin1String("--list"))
        return List(options);
    // Any command other than help and list reaches Fetch.
    return Fetch(options);
}

// An empty account means the first saved user's name. The result is empty, with a message on err,
// when there is no name or it cannot name a folder; callers turn empty into kNoAccount.
std::string TessaryCommandLine::UserDir(const QString& account)
{
    std::string name = GbkCodec::FromUnicode(account);
    if (name.empty())
    {
        const std::vector<StuLoginUser> saved = CObjConfig::ReadSavedUsers();
        if (!saved.empty())
            name = saved.front().Name;
    }
    if (name.empty())
    {
        m_err << QStringLiteral("没有保存的账号，请先登录一次，或用 --user 指定账号。\n"
                                "No saved account: log in once, or name one with --user.\n");
        return std::string();
    }
    // The name becomes a folder name, so it is checked before UserDirOf joins it into a path.
    if (!CObjCurrentUser::IsSafeAccountName(name))
    {
        m_err << QStringLiteral(
            "账号名不能用作文件夹名。 The account name cannot name a folder.\n");
        return std::string();
    }
    return CObjCurrentUser::UserDirOf(name);
}

int TessaryCommandLine::List(const Options& options)
{
    FaxBoxListing::Box box;
    // The box is checked before the account, so a usage error is reported ahead of a missing
    // account.
    if (options.box.isEmpty())
        return Usage(QStringLiteral("--list 需要传真箱的名字 needs the name of a box"));
    if (!FaxBoxListing::FindBox(options.box.toStdString(), &box))
        return Usage(QStringLiteral("没有这个传真箱 No such box: %1").arg(options.box));
    const std::string userDir = UserDir(options.user);
    if (userDir.empty())
        return kNoAccount;
    // A store that does not open means the account has no local data here, which is reported as
    // kNoAccount as well.
    CObjFaxInfoDB store(userDir, CObjFaxInfoDB::Access::ReadOnly);
    if (!store.IsOpen())
    {
        m_err << QStringLiteral("该账号在本机没有传真数据。 The account has no fax store here: ")
              << GbkCodec::PathFromGbk(userDir) << '\n';
        return kNoAccount;
    }
    const std::vector<FaxBoxListing::Row> rows = FaxBoxListing::List(store, box);
    // JSON is one indented array; plain output is one tab-separated line per row (id, numbers,
    // time, pages, state), so the subject appears only in JSON.
    if (options.json)
    {
        QJsonArray list;
        for (const FaxBoxListing::Row& row : rows)
            list.append(RowJson(row));
        m_out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    else
        for (const FaxBoxListing::Row& row : rows)
            m_out << row.listId << '\t' << NumbersText(row) << '\t' << TimeText(row.time) << '\t'
                  << row.pages << '\t' << QString::fromStdString(row.state) << '\n';
    m_out.flush();
    return kOk;
}

int TessaryCommandLine::Fetch(const Options& options)
{
    bool isNumber = false;
    // toUInt fails on empty, signed or non-digit text such as "-3" or "12a"; a bad id and a
    // missing --out get the same usage message.
    const uint id = options.id.toUInt(&isNumber);
    if (!isNumber || options.out.isEmpty())
        return Usage(
            QStringLiteral("--fetch 需要传真编号和 --out 文件 needs a fax id and --out FILE"));
    const std::string userDir = UserDir(options.user);
    if (userDir.empty())
        return kNoAccount;
    CObjFaxInfoDB store(userDir, CObjFaxInfoDB::Access::ReadOnly);
    if (!store.IsOpen())
    {
        m_err << QStringLiteral("该账号在本机没有传真数据。 The account has no fax store here.\n");
        return kNoAccount;
    }
    // An empty path means the store knows no fax with this id; a path whose file is absent means
    // the image is known but not yet downloaded.
    const QString image = GbkCodec::PathFromGbk(FaxBoxListing::ImagePath(store, id));
    if (image.isEmpty())
    {
        m_err << QStringLiteral("没有编号为 ") << id
              << QStringLiteral(" 的传真。 No fax has the id ") << id << ".\n";
        return kFailed;
    }
    if (!QFileInfo(image).isFile())
    {
        m_err << QStringLiteral("传真 ") << id
              << QStringLiteral(" 的图像还没有下载到本机，请在客户端中打开它。\n")
              << "The image of fax " << id
              << " is not on this machine yet: open it in the client.\n";
        return kFailed;
    }
    // Any result other than Ok counts as a write failure.
    if (FileCopy::Replace(image, options.out) != FileCopy::Result::Ok)
    {
        m_err << QStringLiteral("无法写入 Cannot write ") << options.out << '\n';
        return kFailed;
    }
    return kOk;
}
