/*
 * Runs the program's command-line commands. `--list`, `--search` and `--fetch` read the account's
 * fax store on this machine, opened read-only. `--send`, and `--fetch` of an image missing here,
 * talk to a running client over a local channel. `Run` fills `Options` through `Parse` and
 * dispatches on the command. The reading commands resolve the account folder through `UserDir` and
 * `OpenStore`, ask the store for damage again after reading, and print tab-separated rows or
 * indented JSON on `m_out`, with every complaint on `m_err`. `Send` builds a list of `key=value`
 * lines, `HandOver` delivers it (starting a minimised client when none listens) and `Follow` polls
 * the returned ticket until the command can answer. Each path ends in one of the exit codes the
 * help text lists.
 */
#include "TessaryCommandLine.h"

#include "AppDir.h"
#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "Charset.h"
#include "Constants.h"
#include "DemoSession.h"
#include "DisplayCheck.h"
#include "FaxBoxListing.h"
#include "FaxSearch.h"
#include "FileCopy.h"
#include "GbkCodec.h"
#include "InstanceChannel.h"
#include "ProgramRunner.h"
#include "TessaryStartup.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <memory>

namespace
{
// The words that make `IsCommand` true; any other first argument is left to the caller. `-h` is
// later renamed `--help` by `Parse`.
const QStringList kCommands{QStringLiteral("--help"), QStringLiteral("-h"),
                            QStringLiteral("--list"), QStringLiteral("--fetch"),
                            QStringLiteral("--send"), QStringLiteral("--search")};
// A client started for the command line has this long to log in.
constexpr int kStartWaitMs = 90000;
// Pause between status polls in `AskStatus`, `Follow` and `FetchThroughClient`, so a long wait
// asks about four times a second.
constexpr int kPollMs = 250;
// A client just started comes up quickly: asked often.
constexpr int kStartPollMs = 50;
// How long one request waits for a connection or an answer, when a quick reply is expected.
constexpr int kAnswerWaitMs = 1000;
// How long a download through the client may take.
constexpr int kFetchWaitMs = 120000;

// Scripts read the command line's rows: their time is ISO 8601, not the
// form the windows show (FaxTime).
QString TimeText(uint32_t seconds)
{
    // Zero stands for no time and prints as "-". Any other count of seconds is shown in local time
    // in ISO form, such as `yyyy-MM-ddTHH:mm:ss`, so sorting the text sorts the times.
    return seconds == 0 ? QStringLiteral("-")
                        : QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate);
}

// One text column of numbers for a listing row. When `caller` is set it alone is shown, and the
// row's `numbers` are ignored.
QString NumbersText(const FaxBoxListing::Row& row)
{
    if (!row.caller.empty())
        return GbkCodec::ToUnicode(row.caller);
    QStringList numbers;
    for (const FaxBoxListing::Number& number : row.numbers)
        numbers << GbkCodec::ToUnicode(number.number);
    // Numbers "123" and "456" give "123,456"; a row with neither a caller nor numbers gives "-",
    // so the tab-separated columns never go empty.
    return numbers.isEmpty() ? QStringLiteral("-") : numbers.join(QLatin1Char(','));
}

QJsonObject RowJson(const FaxBoxListing::Row& row)
{
    QJsonArray numbers;
    // The caller, when present, comes first in the array and carries the row's own state, without
    // an error field. Each listed number carries its own state and error code.
    if (!row.caller.empty())
        numbers.append(QJsonObject{{"number", GbkCodec::ToUnicode(row.caller)},
                                   {"state", QString::fromStdString(row.state)}});
    for (const FaxBoxListing::Number& number : row.numbers)
        numbers.append(QJsonObject{{"number", GbkCodec::ToUnicode(number.number)},
                                   {"state", QString::fromStdString(number.state)},
                                   {"error", number.errorCode}});
    // `listId` is widened to `qint64` so the JSON number keeps its full range.
    return QJsonObject{{"id", qint64(row.listId)},
                       {"numbers", numbers},
                       {"time", TimeText(row.time)},
                       {"pages", row.pages},
                       {"state", QString::fromStdString(row.state)},
                       {"subject", GbkCodec::ToUnicode(row.subject)}};
}
// Numbers come from `FaxSearch::NumbersOf`, so search output shows them as the search itself sees
// them, each converted from GBK.
QStringList HitNumbers(const FAX_INFO_LOCAL& fax)
{
    QStringList numbers;
    for (const std::string& number : FaxSearch::NumbersOf(fax))
        numbers << GbkCodec::ToUnicode(number);
    return numbers;
}

QJsonObject HitJson(const FaxSearch::Hit& hit)
{
    // Same fields as the plain search output, with `numbers` kept as an array instead of joined
    // with commas.
    return QJsonObject{{"id", qint64(hit.listId)},
                       {"box", QString::fromStdString(FaxBoxListing::ShortName(hit.box))},
                       {"numbers", QJsonArray::fromStringList(HitNumbers(hit.fax))},
                       {"time", TimeText(hit.fax.time_up)},
                       {"pages", hit.fax.fax_pages},
                       {"subject", GbkCodec::ToUnicode(hit.fax.fax_subject)}};
}

// Whether a client listens on the channel: its socket takes a connection
// even while the client is too busy to answer. No socket, or one nobody
// listens on (a client that died): none.
bool ClientListens(const QString& channel)
{
    // An empty path means the channel has no usable socket location; a missing file means no
    // client ever listened or its socket is gone.
    const QString path = InstanceChannel::SocketPathFor(channel);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QLocalSocket socket;
    // A connect that succeeds within `kAnswerWaitMs` counts as listening; the socket is closed
    // when it leaves scope, without sending anything.
    socket.connectToServer(path);
    return socket.waitForConnected(kAnswerWaitMs);
}

// A message of the client's windows on one line: a box breaks its text
// where a script reading lines would lose the reason ("转换失败[9],原因如下:"
// with the reason two lines further).
QString OneLine(const QString& message)
{
    // "a\n\nb" becomes "a b": empty pieces are dropped, so blank lines leave no double spaces.
    return message.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}
} // namespace

bool TessaryCommandLine::IsCommand(const QStringList& arguments)
{
    // `arguments.at(0)` is the program itself, so a command needs at least two entries, and only
    // the first argument after the program decides.
    return arguments.size() > 1 && kCommands.contains(arguments.at(1));
}

TessaryCommandLine::TessaryCommandLine(QTextStream& out, QTextStream& err) : m_out(out), m_err(err)
{
}

QString TessaryCommandLine::HelpText()
{
    // Box short names are joined with ", " (three names a, b, c give "a, b, c") and fill the `%1`
    // under the `--list` entry.
    const QString boxes = QString::fromStdString(
        []
        {
            std::string names;
            for (const std::string& name : FaxBoxListing::ShortNames())
                names += (names.empty() ? "" : ", ") + name;
            return names;
        }());
    // Printed on standard output by `--help` and on standard error after every usage problem
    // through `Usage`.
    return QStringLiteral(
               "用法 Usage (安装后的命令 as installed: tessary; 源码构建 as built: "
               "build/bin/Tessary):\n"
               "  tessary [-startup]\n"
               "      打开传真客户端（-startup：最小化启动）。\n"
               "      Open the fax client (-startup: start minimised).\n"
               "  tessary --demo\n"
               "      试用：在本机空闲端口启动演示服务器，客户端用演示账号 demo（密码\n"
               "      每次启动随机生成并已保存）登录；数据和设置放在\n"
               "      ~/.local/share/tessary/demo，不读写真实账号的任何数据。\n"
               "      Try the client: a demo fax server starts on a free local port and\n"
               "      the client logs in to its account demo (a password made for each\n"
               "      start, saved for the login dialog); its data\n"
               "      and settings stay in ~/.local/share/tessary/demo, nothing of the\n"
               "      real account is read or written.\n"
               "  tessary --demo --list|--search|--fetch|--send ...\n"
               "      命令作用于演示客户端的数据；--send 交给演示客户端（没有运行时启动它\n"
               "      和演示服务器）。 The command acts on the demo client's data; --send\n"
               "      hands the fax to the demo client (started, with its server, when none\n"
               "      runs).\n"
               "  tessary --list BOX [--json] [--user ACCOUNT]\n"
               "      列出本机传真箱中的传真：编号、号码、时间、页数、状态。\n"
               "      List the faxes of a box from the local store: id, numbers, time,\n"
               "      pages, state.\n"
               "      BOX: 收件箱 草稿箱 待发件箱 已发送箱 正在发送 发送成功 发送失败 群发 营销\n"
               "           回收箱\n"
               "           %1\n"
               "  tessary --search WORDS... [--box BOX] [--json] [--user ACCOUNT]\n"
               "      在所有传真箱中查找：号码（任何写法）、联系人、主题、页面上的文字；\n"
               "      输出编号、所在箱、号码、时间、页数、主题，最新的在前。\n"
               "      Search every box by number (in any form), contact, subject and the\n"
               "      text on the pages; prints id, box, numbers, time, pages, subject,\n"
               "      newest first.\n"
               "  tessary --fetch ID [--out FILE] [--text] [--user ACCOUNT]\n"
               "      把传真图像保存到文件（不在本机时由正在运行的客户端下载）；--text：\n"
               "      输出从各页识别出的文字（UTF-8，每页前一行“--- 第 N 页 ---”），\n"
               "      尚未识别的页在标准错误中列出。--out 和 --text 至少给一个。\n"
               "      Save the image of a fax into FILE (downloaded by the running client\n"
               "      when it is not on this machine); --text: print the text read off its\n"
               "      pages (UTF-8, each page after a line \"--- 第 N 页 ---\"); pages not\n"
               "      read yet are named on standard error. Give --out, --text or both.\n"
               "  tessary --send --to NUMBER [--to NUMBER...] [--subject TEXT] [--wait] [--modem]\n"
               "          FILE...\n"
               "      把文件作为传真交给正在运行的客户端发送（没有运行时用保存的账号\n"
               "      最小化启动它），与撰写窗口的“发送”相同。--wait：等待每个号码的\n"
               "      结果，每个号码输出一行（号码、状态、原因）。\n"
               "      Hand the files as one fax to the running client (started minimised\n"
               "      with the saved account when none runs), stored as the compose\n"
               "      window's 发送 does. --wait: wait for every number's end and print\n"
               "      one line per number (number, state, reason).\n"
               "      不带 --wait 时，在文件已读取、页数已计算并符合页数上限、传真已存入\n"
               "      待发件箱之后才返回 0；此后客户端退出也不会丢失这份传真，客户端下次\n"
               "      登录时会自动发送它。\n"
               "      Without --wait it answers 0 only once the files were read, their\n"
               "      pages counted within the page limit and the fax stored in the\n"
               "      outbox; a client ended after that loses nothing: its next login\n"
               "      sends the fax.\n"
               "      --modem：通过本机调制解调器发送（选项设置中配置的调制解调器），不经过\n"
               "      服务器。 --modem: send through the local fax modem (the one set in the\n"
               "      options) instead of the service.\n"
               "  tessary --help\n"
               "      显示本帮助。 Show this help.\n"
               "\n"
               "  --user ACCOUNT  使用该账号的数据（默认：最近保存的账号）。\n"
               "                  Use this account's data (default: the newest saved account).\n"
               "\n"
               "退出码 Exit codes: 0 成功 done (--send: 已存入待发件箱 stored in the outbox;\n"
               "  --send --wait: 全部号码发送成功 sent to every number);\n"
               "  1 失败 failed (--send --wait: 有号码发送失败 some numbers failed);\n"
               "  2 用法错误 usage; 3 未登录或没有保存的账号 not logged in / no saved account;\n"
               "  4 附件被拒绝 an attachment was refused; 5 无法联系客户端 the client could not\n"
               "  be reached; 6 传真数据文件或地址簿数据文件已损坏 the fax store or the address\n"
               "  book is damaged (客户端下次启动时修复 the client mends it at its next start).\n")
        .arg(boxes);
}

QString TessaryCommandLine::UnknownArgument(const QString& argument)
{
    return QStringLiteral("未知的参数 Unknown argument: %1").arg(argument);
}

int TessaryCommandLine::Usage(const QString& problem)
{
    // The problem comes first, then a blank line, then the full help. The flush makes sure it
    // appears before the process returns the exit code.
    m_err << problem << "\n\n" << HelpText();
    m_err.flush();
    return kUsage;
}

bool TessaryCommandLine::Parse(const QStringList& arguments, Options* options)
{
    // A missing command gives an empty string from `value`. `-h` is folded into `--help` so every
    // later test names only one spelling.
    options->command = arguments.value(1);
    if (options->command == QLatin1String("-h"))
        options->command = QStringLiteral("--help");
    // At most one positional word is taken. After the loop it becomes `box` for `--list` and `id`
    // for any other command; it stays empty when none was given, which `List` and `Fetch` then
    // report as a usage error.
    QString positional; // the box of --list, the id of --fetch
    for (int i = 2; i < arguments.size(); ++i)
    {
        const QString& argument = arguments.at(i);
        const bool sending = options->command == QLatin1String("--send");
        const bool searching = options->command == QLatin1String("--search");
        // Which options take the next argument depends on the command. `--send` takes `--to` and
        // `--subject`, `--search` takes `--box` and `--user`, and every other command takes
        // `--out` and `--user`. An option outside its command's list falls through to the
        // unknown-argument error.
        const QStringList valued = sending     ? QStringList{"--to", "--subject"}
                                   : searching ? QStringList{"--box", "--user"}
                                               : QStringList{"--out", "--user"};
        if (valued.contains(argument))
        {
            // An option at the very end with no value is a usage error rather than being taken as
            // empty.
            if (i + 1 >= arguments.size())
            {
                Usage(QStringLiteral("%1 需要一个值 needs a value").arg(argument));
                return false;
            }
            // The pre-increment consumes the value, so `--subject --wait` makes "--wait" the
            // subject instead of a flag.
            const QString value = arguments.at(++i);
            // `--to` may repeat and adds a number each time. `--box` sets the box. The remaining
            // valued options pick their field by name, so `--user` lands in `user` for every
            // command that accepts it.
            if (argument == QLatin1String("--to"))
                options->numbers << value;
            else if (argument == QLatin1String("--box"))
                options->box = value;
            else
                (argument == QLatin1String("--out")       ? options->out
                 : argument == QLatin1String("--subject") ? options->subject
                                                          : options->user) = value;
        }
        else if (argument == QLatin1String("--wait") && sending)
            options->wait = true;
        else if (argument == QLatin1String("--modem") && sending)
            options->modem = true;
        else if (argument == QLatin1String("--text") &&
                 options->command == QLatin1String("--fetch"))
            options->text = true;
        else if (sending && !argument.startsWith(QLatin1Char('-')))
            options->files << argument;
        else if (argument == QLatin1String("--json") &&
                 (options->command == QLatin1String("--list") || searching))
            options->json = true;
        else if (searching && !argument.startsWith(QLatin1Char('-')))
            options->words << argument;
        else if (!argument.startsWith(QLatin1Char('-')) && positional.isEmpty() &&
                 options->command != QLatin1String("--help"))
            positional = argument;
        else
        {
            // Anything left over is refused, for example a second positional word such as `--fetch
            // 12 13`, or any extra word after `--help`.
            Usage(UnknownArgument(argument));
            return false;
        }
    }
    (options->command == QLatin1String("--list") ? options->box : options->id) = positional;
    return true;
}

int TessaryCommandLine::Run(const QStringList& arguments)
{
    Options options;
    // `Parse` has already printed the problem and the help through `Usage`.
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
    if (options.command == QLatin1String("--send"))
        return Send(options);
    if (options.command == QLatin1String("--search"))
        return Search(options);
    // Any command other than the four tested above reaches `Fetch`; after `IsCommand` that can
    // only be `--fetch`.
    return Fetch(options);
}

std::string TessaryCommandLine::UserDir(const QString& account)
{
    // The account name is held in GBK, as the stores name their folders. No `--user` leaves it
    // empty and falls back to the first saved account.
    std::string name = GbkCodec::FromUnicode(account);
    if (name.empty())
    {
        const std::vector<StuLoginUser> saved = SavedUsers();
        if (!saved.empty())
            name = saved.front().Name;
    }
    if (name.empty())
    {
        m_err << QStringLiteral("没有保存的账号，请先登录一次，或用 --user 指定账号。\n"
                                "No saved account: log in once, or name one with --user.\n");
        return std::string();
    }
    // The name becomes a folder name, so one that `IsSafeAccountName` rejects is refused before
    // any path is built from it.
    if (!CObjCurrentUser::IsSafeAccountName(name))
    {
        m_err << QStringLiteral(
            "账号名不能用作文件夹名。 The account name cannot name a folder.\n");
        return std::string();
    }
    // An empty result from this method always means the reason was already printed; `OpenStore`
    // turns it into `kNoAccount`.
    return CObjCurrentUser::UserDirOf(name);
}

// Read here, a broken "Config.xml" is moved aside here: the user hears of it
// as the client would tell it, with the saved accounts gone.
std::vector<StuLoginUser> TessaryCommandLine::SavedUsers()
{
    std::string setAside;
    // `ReadSavedUsers` fills `setAside` only when it moved an unreadable settings file away; the
    // list is then empty.
    std::vector<StuLoginUser> saved = CObjConfig::ReadSavedUsers(&setAside);
    // The notice is printed in both the client's own wording and English, with the path of the
    // kept copy.
    if (!setAside.empty())
    {
        m_err << GbkCodec::ToUnicode(CObjConfig::SetAsideNotice(setAside)) << '\n'
              << QStringLiteral("The settings file could not be read; it is kept as it was as "
                                "%1. The saved logins and settings are back to their defaults: "
                                "log in again.\n")
                     .arg(GbkCodec::PathFromGbk(setAside));
        m_err.flush();
    }
    return saved;
}

std::unique_ptr<CObjFaxInfoDB> TessaryCommandLine::OpenStore(const QString& account, int* failure)
{
    *failure = kNoAccount;
    // `failure` is preset to `kNoAccount`, so every `nullptr` return except damage exits with code
    // 3, including a missing store.
    const std::string userDir = UserDir(account);
    if (userDir.empty())
        return nullptr;
    // Read-only, because the running client may have the same store open and write to it.
    auto store = std::make_unique<CObjFaxInfoDB>(userDir, CObjFaxInfoDB::Access::ReadOnly);
    // Damage found while opening is reported with exit code 6 instead of reading on.
    if (store->GetDamage().found)
    {
        // A list read from it would stop at the damage and look complete.
        *failure = DamagedStore(store->GetDamage().path);
        return nullptr;
    }
    // A store that opened cleanly is handed to the caller, who owns it and closes it when the
    // pointer leaves scope.
    if (store->IsOpen())
        return store;
    m_err << QStringLiteral("该账号在本机没有传真数据。 The account has no fax store here: ")
          << GbkCodec::PathFromGbk(userDir) << '\n';
    return nullptr;
}

// Nothing is mended here: the running client may hold the store. Its next
// start sets the file aside and keeps every row that can be read.
int TessaryCommandLine::DamagedStore(const std::string& path)
{
    // The path decides which store is blamed, since `Search` also reports damage to the address
    // book through here.
    if (IsAddressBookPath(path))
        m_err << QStringLiteral("地址簿数据文件已损坏，客户端下次启动时会原样保存它，并用能读出的"
                                "联系人建立新的地址簿。\nThe address book is damaged; the client "
                                "sets it aside at its next start and keeps every contact that can "
                                "be read: ");
    else
        m_err << QStringLiteral("传真数据文件已损坏，客户端下次启动时会原样保存它，并用能读出的"
                                "传真建立新的数据文件。\nThe fax store is damaged; the client sets "
                                "it aside at its next start and keeps every fax that can be "
                                "read: ");
    m_err << GbkCodec::PathFromGbk(path) << '\n';
    m_err.flush();
    // `kDamagedStore` is exit code 6 in the help text.
    return kDamagedStore;
}

int TessaryCommandLine::List(const Options& options)
{
    FaxBoxListing::Boxes boxes;
    // The box is the positional word of `--list`; none given is a usage error, checked before any
    // store is opened.
    if (options.box.isEmpty())
        return Usage(QStringLiteral("--list 需要传真箱的名字 needs the name of a box"));
    // `FindBox` may resolve one name to several boxes, which `FaxBoxListing::List` reads together.
    if (!FaxBoxListing::FindBox(options.box.toStdString(), &boxes))
        return Usage(QStringLiteral("没有这个传真箱 No such box: %1").arg(options.box));
    int failure = kOk;
    const std::unique_ptr<CObjFaxInfoDB> opened = OpenStore(options.user, &failure);
    if (opened == nullptr)
        return failure;
    CObjFaxInfoDB& store = *opened;
    // All rows are collected before any output, so a damage check can still suppress the whole
    // list.
    const std::vector<FaxBoxListing::Row> rows = FaxBoxListing::List(store, boxes);
    // Damage met while reading is checked before printing: a cut-short list is never shown as if
    // it were whole.
    if (store.DamageMet())
        return DamagedStore(store.GetDamage().path);
    // JSON prints one indented array of `RowJson` objects. Otherwise each row is one line of id,
    // numbers, time, pages and state, separated by tabs.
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

int TessaryCommandLine::Search(const Options& options)
{
    // The words are required, while `--box` is optional: without it the search covers every box.
    if (options.words.isEmpty())
        return Usage(QStringLiteral("--search 需要要查找的词 needs the words to find"));
    FaxBoxListing::Boxes boxes;
    // An unknown box name is refused before the store is opened, as in `List`.
    if (!options.box.isEmpty() && !FaxBoxListing::FindBox(options.box.toStdString(), &boxes))
        return Usage(QStringLiteral("没有这个传真箱 No such box: %1").arg(options.box));
    int failure = kOk;
    const std::unique_ptr<CObjFaxInfoDB> opened = OpenStore(options.user, &failure);
    if (opened == nullptr)
        return failure;
    CObjFaxInfoDB& store = *opened;
    FaxSearch::Query query;
    // Separate arguments are joined with spaces into one query string, so `--search 123 invoice`
    // searches for "123 invoice".
    query.words = options.words.join(QLatin1Char(' ')).toStdString();
    // The address book is opened read-only from the same user folder, so numbers can be found by a
    // contact's name.
    const auto book = std::make_shared<CObjAddressBookDB>(
        store.GetUserDir() + DIR_DATA + FILE_ADDRESS_BOOK_DB, CObjAddressBookDB::Access::ReadOnly);
    // An address book damaged at opening stops the search with exit code 6, just as a damaged fax
    // store does.
    if (book->GetDamage().found)
        return DamagedStore(book->GetPath());
    FaxSearch::NamedNumbers names;
    // The lambda holds the `shared_ptr`, so the book stays open for as long as `names` may call
    // it. A book that did not open leaves `names` empty.
    if (book->IsOpen())
        names = [book](const std::string& utf8Word) { return book->FaxNumbersNamed(utf8Word); };
    std::vector<FaxSearch::Hit> hits;
    // Without a box, one run covers the whole store; otherwise one run per resolved box, with the
    // hits appended in box order.
    if (boxes.empty())
        hits = FaxSearch::Run(store, query, names);
    for (FaxBoxCatalogue::Box box : boxes)
    {
        query.box = box;
        for (FaxSearch::Hit& hit : FaxSearch::Run(store, query, names))
            hits.push_back(std::move(hit));
    }
    // Both stores are asked after all the runs, so damage met midway stops the command before
    // partial results are printed.
    if (store.DamageMet())
        return DamagedStore(store.GetDamage().path);
    if (book->DamageMet())
        return DamagedStore(book->GetPath());
    // Newest `time_up` comes first. `stable_sort` keeps hits with equal times in the order the
    // runs produced them.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.fax.time_up > b.fax.time_up; });
    if (options.json)
    {
        QJsonArray list;
        for (const FaxSearch::Hit& hit : hits)
            list.append(HitJson(hit));
        m_out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    else
        for (const FaxSearch::Hit& hit : hits)
            m_out << hit.listId << '\t' << QString::fromStdString(FaxBoxListing::ShortName(hit.box))
                  << '\t' << HitNumbers(hit.fax).join(QLatin1Char(',')) << '\t'
                  << TimeText(hit.fax.time_up) << '\t' << hit.fax.fax_pages << '\t'
                  << GbkCodec::ToUnicode(hit.fax.fax_subject) << '\n';
    m_out.flush();
    return kOk;
}

int TessaryCommandLine::Fetch(const Options& options)
{
    bool isNumber = false;
    // An empty id fails `toUInt` as well, so `isNumber` alone tells whether a usable id was given.
    const uint id = options.id.toUInt(&isNumber);
    // A given but non-numeric id, such as "abc", gets its own message. A missing id falls through
    // to the general one below.
    if (!options.id.isEmpty() && !isNumber)
        return Usage(
            QStringLiteral("传真编号应是数字: %1 The fax id must be a number: %1").arg(options.id));
    // Besides the id, at least one of `--out` and `--text` is required, since `--fetch 12` alone
    // would do nothing.
    if (!isNumber || (options.out.isEmpty() && !options.text))
        return Usage(QStringLiteral("--fetch 需要传真编号和 --out 文件或 --text "
                                    "needs a fax id and --out FILE or --text"));
    int failure = kOk;
    const std::unique_ptr<CObjFaxInfoDB> opened = OpenStore(options.user, &failure);
    if (opened == nullptr)
        return failure;
    CObjFaxInfoDB& store = *opened;
    FAX_INFO_LOCAL fax;
    // Damage is checked before `found`, so a lookup cut short by damage is not reported as a
    // missing fax.
    const bool found = FaxBoxListing::Find(store, id, &fax);
    if (store.DamageMet())
        return DamagedStore(store.GetDamage().path);
    if (!found)
    {
        m_err << QStringLiteral("没有编号为 ") << id
              << QStringLiteral(" 的传真。 No fax has the id ") << id << ".\n";
        return kFailed;
    }
    // Text is printed before the image is fetched. `PrintPageText` returns false only when it met
    // damage, so that path exits with code 6.
    if (options.text && !PrintPageText(store, id, fax))
        return DamagedStore(store.GetDamage().path);
    // Without `--out` the command ends after the text with code 0, even when no page had been read
    // yet.
    return options.out.isEmpty() ? kOk : FetchImage(store, id, options.out);
}

int TessaryCommandLine::FetchImage(CObjFaxInfoDB& store, uint id, const QString& out)
{
    // Where the store keeps the fax image on this machine, converted from a GBK path.
    const QString image = GbkCodec::PathFromGbk(FaxBoxListing::ImagePath(store, id));
    // Only when no file exists there is the running client asked to download it; its answer is the
    // path of the downloaded file.
    const QString source = QFileInfo(image).isFile() ? image : FetchThroughClient(id);
    // An empty source means `FetchThroughClient` failed and left its exit code in
    // `m_nFetchFailure`.
    if (source.isEmpty())
        return m_nFetchFailure;
    // `FileCopy::Replace` writes the image over `out` whether or not that file already exists.
    if (FileCopy::Replace(source, out) != FileCopy::Result::Ok)
    {
        m_err << QStringLiteral("无法写入 Cannot write ") << out << '\n';
        return kFailed;
    }
    return kOk;
}

bool TessaryCommandLine::PrintPageText(CObjFaxInfoDB& store, uint id, const FAX_INFO_LOCAL& fax)
{
    // The fax id carries its pool. The index is asked with the pool and the sequence inside it,
    // for as many pages as the fax record counts.
    const int pool = CObjFaxInfoDB::PoolOfSeq(id);
    const std::vector<FaxSearchIndex::PageText> pages =
        store.SearchIndex().PagesOf(pool, CObjFaxInfoDB::FromPoolSeq(id, pool), int(fax.fax_pages));
    if (store.DamageMet())
        return false;
    // When no page at all has text yet, one line says so and the method still succeeds; only
    // damage counts as failure.
    if (!FaxSearchIndex::AnyRead(pages))
    {
        m_err << QStringLiteral("传真 %1 的页面还没有识别出文字。 No text has been read off the "
                                "pages of fax %1 yet.\n")
                     .arg(id);
        m_err.flush();
        return true;
    }
    for (const FaxSearchIndex::PageText& page : pages)
    {
        // Each unread page is named on standard error and skipped, so standard output holds only
        // text that was read, each page under its header.
        if (!page.read)
        {
            m_err << QStringLiteral("第 %1 页的文字尚未识别。 The text of page %1 has not been "
                                    "read yet.\n")
                         .arg(page.page);
            continue;
        }
        const QString text = QString::fromStdString(page.utf8);
        m_out << QStringLiteral("--- 第 %1 页 ---\n").arg(page.page) << text;
        // A page's text that does not end in a newline gets one, so the next page's header starts
        // on its own line. An empty text leaves just the header.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            m_out << '\n';
    }
    m_out.flush();
    m_err.flush();
    return true;
}

int TessaryCommandLine::Send(const Options& options)
{
    // Numbers and files are checked before the client is contacted, so a usage error never starts
    // a client.
    if (options.numbers.isEmpty())
        return Usage(QStringLiteral("--send 需要 --to 号码 needs --to NUMBER"));
    if (options.files.isEmpty())
        return Usage(QStringLiteral("--send 需要要发送的文件 needs the files to send"));
    // The request is a list of `key=value` lines. For example, `--to 123 --to 456 a.pdf` gives
    // "to=123", "to=456" and "file=" followed by the absolute path of a.pdf.
    QStringList request;
    for (const QString& number : options.numbers)
        request << QStringLiteral("to=") + number;
    if (!options.subject.isEmpty())
        request << QStringLiteral("subject=") + options.subject;
    if (options.modem)
        request << QStringLiteral("line=modem");
    // Every file must be a readable regular file here. The first that is not ends the command with
    // exit code 4, before anything is sent.
    for (const QString& file : options.files)
    {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
        {
            m_err << file
                  << QStringLiteral(": 文件不存在或不能读取 no such file, or not readable\n");
            m_err.flush();
            return kAttachmentRefused;
        }
        // The client runs elsewhere: it gets the full path.
        request << QStringLiteral("file=") + info.absoluteFilePath();
    }
    QString ticket;
    // On success `ticket` holds the client's name for this request, which `Follow` uses to ask for
    // its status.
    const int handed = HandOver(request, &ticket);
    if (handed != kOk)
        return handed;
    // `Follow` returns 0 once the fax is queued, unless `--wait` makes it wait for every number's
    // end.
    return Follow(ticket, options.wait);
}

// Named as the client names its own: after the program folder, the demo's
// after its data folder.
QString TessaryCommandLine::ClientChannel() const
{
    return TessaryStartup::ChannelName(GbkCodec::PathFromGbk(m_bDemo ? GetDataDir() : GetAppDir()));
}

// Minimised, logging in with the saved account; its output is not this
// command's (a script reading it would wait for the client to end).
bool TessaryCommandLine::StartClient(const QString& appDir) const
{
    // `kForCommandLine` is passed along to the client at its start; the demo option goes first
    // when this command runs for the demo.
    QStringList arguments{QStringLiteral("-startup"), TessaryStartup::kForCommandLine};
    if (m_bDemo)
        arguments.prepend(DemoSession::kOption);
    // The client is started detached from the program folder, so it outlives this command.
    return ProgramRunner::StartDetached(appDir + QStringLiteral("Tessary"), arguments, appDir,
                                        ProgramRunner::Streams::Discarded);
}

int TessaryCommandLine::HandOver(const QStringList& request, QString* ticket)
{
    const QString appDir = GbkCodec::PathFromGbk(GetAppDir());
    const QString channel = ClientChannel();
    // Where the client's socket would lie must be the user's alone: else no
    // client listens there, and one started for this request would not
    // either.
    QString unsafe;
    // `SocketPathFor` returns empty and names the problem in `unsafe` when the socket's place is
    // not the user's alone. The command then gives up with code 5 without starting anything.
    if (InstanceChannel::SocketPathFor(channel, &unsafe).isEmpty())
    {
        m_err << QStringLiteral("无法联系客户端 The client could not be reached: ") << unsafe
              << '\n';
        m_err.flush();
        return kNoClient;
    }
    // No socket: no client to wait for; it is started at once. A client
    // that listens is given time to answer: asked again, a busy one would
    // take the fax twice.
    InstanceChannel::Delivery delivery;
    // A client that listens gets a single request with the long `kStartWaitMs` wait instead of
    // repeated short ones.
    const bool running = ClientListens(channel);
    if (running)
        delivery = InstanceChannel::Send(channel, QStringLiteral("send"), request, kStartWaitMs);
    if (!running)
    {
        // A saved account's digest may live in the desktop's keyring. The
        // demo client gives its folder the demo account as it starts.
        if (!m_bDemo && SavedUsers().empty())
        {
            // Without a saved account a started client could not log in, so the command stops at
            // once with code 3 instead of waiting the full 90 s. The demo skips this check.
            m_err << QStringLiteral("客户端没有运行，也没有保存的账号。\n"
                                    "The client is not running and no account is saved.\n");
            m_err.flush();
            return kNoAccount;
        }
        // The client it would start shows windows: without a display it
        // ends at once, and the hand-over would wait for it in vain.
        const DisplayCheck::Answer display = DisplayCheck::Ask();
        // Without a usable display the command ends with code 5 and the explanation from
        // `DisplayCheck`.
        if (!display.usable)
        {
            m_err << DisplayCheck::NeedsDesktopText(QStringLiteral("Tessary"), display) << '\n';
            m_err.flush();
            return kNoClient;
        }
        // A failure to start the program at all is also exit code 5.
        if (!StartClient(appDir))
        {
            m_err << QStringLiteral("无法启动客户端 Cannot start the client\n");
            m_err.flush();
            return kNoClient;
        }
        // Until it has logged in it answers "not logged in".
        QDeadlineTimer deadline(kStartWaitMs);
        // Polled every 50 ms with a 1 s answer wait, for up to 90 s. A client not yet listening or
        // not yet logged in (answering `kNoAccount`) is asked again. Any other answer ends the
        // loop; for example, one that logs in after 5 s is met by the first ask after that.
        do
        {
            QThread::msleep(kStartPollMs);
            delivery =
                InstanceChannel::Send(channel, QStringLiteral("send"), request, kAnswerWaitMs);
        } while ((!delivery.delivered || delivery.reply.code == kNoAccount) &&
                 !deadline.hasExpired());
    }
    // Still undelivered after the wait, or the one request to a listening client failed: exit code
    // 5, with the channel's error.
    if (!delivery.delivered)
    {
        m_err << QStringLiteral("无法联系客户端 The client could not be reached: ")
              << delivery.error << '\n';
        m_err.flush();
        return kNoClient;
    }
    // The client's refusal is passed on as its text and its own code, which becomes this command's
    // exit code.
    if (delivery.reply.code != kOk)
    {
        m_err << delivery.reply.text << '\n';
        m_err.flush();
        return delivery.reply.code;
    }
    *ticket = delivery.reply.text;
    // The reply text of an accepted request is its ticket.
    return kOk;
}

// The request's status; a client too busy to answer in time is asked again
// for as long as it listens. Not delivered: the client is gone.
InstanceChannel::Delivery TessaryCommandLine::AskStatus(const QString& ticket)
{
    const QString channel = ClientChannel();
    // No overall deadline here: the loop ends once the client answers or stops listening, pausing
    // 250 ms between attempts.
    for (;;)
    {
        // No wait is passed, so `InstanceChannel::Send` uses its own default.
        InstanceChannel::Delivery delivery =
            InstanceChannel::Send(channel, QStringLiteral("send-status"), {ticket});
        // When no client listens any more, the last undelivered result is returned, and `Follow`
        // reports it as exit code 5.
        if (delivery.delivered || !ClientListens(channel))
            return delivery;
        QThread::msleep(kPollMs);
    }
}

int TessaryCommandLine::Follow(const QString& ticket, bool wait)
{
    // The last stage reported on standard error, so a stage that repeats across polls is printed
    // only once.
    QString lastStage;
    for (;;)
    {
        const InstanceChannel::Delivery delivery = AskStatus(ticket);
        // An undelivered request or a non-OK reply both end with code 5. The message shows the
        // client's text when it answered, and the channel error otherwise.
        if (!delivery.delivered || delivery.reply.code != kOk)
        {
            m_err << QStringLiteral("无法联系客户端 The client could not be reached: ")
                  << (delivery.delivered ? delivery.reply.text : delivery.error) << '\n';
            m_err.flush();
            return kNoClient;
        }
        // The status reply is a JSON object. Text that does not parse gives an empty object, whose
        // empty stage matches no case, so polling goes on.
        const QJsonObject status = QJsonDocument::fromJson(delivery.reply.text.toUtf8()).object();
        const QString stage = status.value(QStringLiteral("stage")).toString();
        // A refusal prints each of the client's messages on one line and exits with the client's
        // `exit` value, or `kFailed` when that is missing.
        if (stage == QLatin1String("refused"))
        {
            for (const QJsonValue message : status.value(QStringLiteral("messages")).toArray())
                m_err << OneLine(message.toString()) << '\n';
            m_err.flush();
            // `toInt(kFailed)` also gives `kFailed` when `exit` is present but not a number.
            return status.value(QStringLiteral("exit")).toInt(kFailed);
        }
        // Only "converting" and "queued" are reported as stages. Any other stage that is not a
        // refusal is polled again without output.
        const bool taken = stage == QLatin1String("converting") || stage == QLatin1String("queued");
        // Taken is told only once the fax is stored in the outbox: its
        // documents read and counted against the page limit, so a refusal
        // comes as a refusal, and a client killed afterwards loses nothing.
        if (stage == QLatin1String("queued") && !wait)
        {
            m_out << QStringLiteral(
                         "传真已存入待发件箱并排队发送（编号 %1）：%2。 The fax is stored in "
                         "the outbox and queued for sending (ticket %1): %2.\n")
                         .arg(ticket, stage);
            m_out.flush();
            return kOk;
        }
        // Waiting: each stage the fax passes is told once, on standard error.
        if (stage != lastStage && taken)
        {
            // Each newly reached stage goes to standard error as ticket, a tab and the stage,
            // keeping standard output for the per-number result lines.
            m_err << ticket << '\t' << stage << '\n';
            m_err.flush();
            lastStage = stage;
        }
        // With `--wait`, only a queued status marked `final` ends the wait; until then the loop
        // keeps polling every 250 ms.
        if (stage == QLatin1String("queued") && status.value(QStringLiteral("final")).toBool())
        {
            bool failed = false;
            // One line per number: number, state and reason, separated by tabs, with the reason
            // flattened by `OneLine`.
            for (const QJsonValue value : status.value(QStringLiteral("numbers")).toArray())
            {
                const QJsonObject number = value.toObject();
                const QString state = number.value(QStringLiteral("state")).toString();
                // Any state other than "sent" marks failure, but every number is still printed.
                // States "sent" and "failed" together give exit code 1.
                failed = failed || state != QLatin1String("sent");
                m_out << number.value(QStringLiteral("number")).toString() << '\t' << state << '\t'
                      << OneLine(number.value(QStringLiteral("reason")).toString()) << '\n';
            }
            m_out.flush();
            return failed ? kFailed : kOk;
        }
        // Polling has no deadline of its own; it ends only through a client answer or through
        // `AskStatus` finding the client gone.
        QThread::msleep(kPollMs);
    }
}

// The running client downloads the image; without one it cannot be had.
QString TessaryCommandLine::FetchThroughClient(uint id)
{
    const QString channel = ClientChannel();
    // The whole download through the client may take up to 120 s, counted from the first request.
    QDeadlineTimer deadline(kFetchWaitMs);
    for (;;)
    {
        // A client that runs answers at once.
        const InstanceChannel::Delivery delivery = InstanceChannel::Send(
            channel, QStringLiteral("fetch"), {QString::number(id)}, kAnswerWaitMs);
        // An undelivered request means no client can download the image, so the answer is code 5
        // at once, without retrying.
        if (!delivery.delivered)
        {
            m_err << QStringLiteral("传真 %1 的图像不在本机，且无法联系客户端下载它。\n"
                                    "The image of fax %1 is not on this machine, and the client "
                                    "could not be reached to download it: ")
                         .arg(id)
                  << delivery.error << '\n';
            m_nFetchFailure = kNoClient;
            return QString();
        }
        // On success the reply text is the path of the downloaded image, which `FetchImage` copies
        // to `--out`.
        if (delivery.reply.code == kOk)
            return delivery.reply.text;
        // `kFailed` is retried every 250 ms until the deadline. Any other code, or `kFailed` after
        // 120 s, ends the fetch with the client's text and code.
        if (delivery.reply.code != kFailed || deadline.hasExpired())
        {
            m_err << delivery.reply.text << '\n';
            m_nFetchFailure = delivery.reply.code == kFailed ? kFailed : delivery.reply.code;
            return QString();
        }
        // The pause keeps the retries to about four requests a second.
        QThread::msleep(kPollMs);
    }
}
