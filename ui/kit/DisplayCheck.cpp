#include "DisplayCheck.h"

#include "BoundedCall.h"

#include <QByteArray>
#include <QList>
#include <QTextStream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace
{
using Answer = DisplayCheck::Answer;

Answer Usable()
{
    Answer answer;
    answer.usable = true;
    return answer;
}

Answer Unusable(const QString& zh, const QString& en)
{
    Answer answer;
    answer.reasonZh = zh;
    answer.reasonEn = en;
    return answer;
}

// Whether the X server of display completes a connection's set-up. The
// connection waits for the server's answer; a forwarded display whose far
// end never answers is given up after ms, and the connection left waiting
// ends on its own (or with the program, which ends soon after).
bool XServerAnswers(const QByteArray& display, int ms)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const bool ended = BoundedCall::Run(
        [answered, display]
        {
            xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
            *answered = xcb_connection_has_error(connection) == 0;
            xcb_disconnect(connection);
        },
        std::chrono::milliseconds(ms));
    return ended && *answered;
}

// Whether a Wayland compositor listens on the socket WAYLAND_DISPLAY names:
// a path, or a name in XDG_RUNTIME_DIR. A local connect does not wait.
bool WaylandAnswers(const QByteArray& name)
{
    QByteArray path = name;
    if (!path.startsWith('/'))
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return false;
    const bool answered =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
        errno == EAGAIN; // listening, its queue full for the moment
    ::close(socket);
    return answered;
}

Answer AskX(int answerMs)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return Unusable(QStringLiteral("没有设置 DISPLAY"), QStringLiteral("DISPLAY is not set"));
    if (XServerAnswers(display, answerMs))
        return Usable();
    const QString shown = QString::fromLocal8Bit(display);
    return Unusable(QStringLiteral("显示 DISPLAY=%1 没有应答").arg(shown),
                    QStringLiteral("the display DISPLAY=%1 does not answer").arg(shown));
}

Answer AskWayland()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return Unusable(QStringLiteral("没有设置 WAYLAND_DISPLAY"),
                        QStringLiteral("WAYLAND_DISPLAY is not set"));
    if (WaylandAnswers(name))
        return Usable();
    const QString shown = QString::fromLocal8Bit(name);
    return Unusable(QStringLiteral("显示 WAYLAND_DISPLAY=%1 没有应答").arg(shown),
                    QStringLiteral("the display WAYLAND_DISPLAY=%1 does not answer").arg(shown));
}

// Without a platform chosen, Qt takes the X server, or the Wayland one a
// Wayland session names: either display will do.
Answer AskEither(int answerMs)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return Unusable(QStringLiteral("没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）"),
                        QStringLiteral("there is no display (neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set)"));
    Answer x;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
    {
        x = AskX(answerMs);
        if (x.usable)
            return x;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    {
        const Answer wayland = AskWayland();
        if (wayland.usable || x.reasonZh.isEmpty())
            return wayland;
    }
    return x;
}

// One platform of QT_QPA_PLATFORM ("xcb", "wayland-egl", "offscreen:..."):
// those of a display server must reach it; the others need none.
Answer AskPlatform(const QByteArray& platform, int answerMs)
{
    const QByteArray name = platform.split(':').first().trimmed().toLower();
    if (name.isEmpty())
        return AskEither(answerMs);
    if (name == "xcb")
        return AskX(answerMs);
    if (name.startsWith("wayland"))
        return AskWayland();
    return Usable();
}
} // namespace

DisplayCheck::Answer DisplayCheck::Ask(int answerMs)
{
    // Qt tries the platforms of a list in turn: one that works will do.
    Answer first;
    const QList<QByteArray> platforms = qgetenv("QT_QPA_PLATFORM").split(';');
    for (int i = 0; i < platforms.size(); ++i)
    {
        const Answer answer = AskPlatform(platforms.at(i), answerMs);
        if (answer.usable)
            return answer;
        if (i == 0)
            first = answer;
    }
    return first;
}

QString DisplayCheck::NeedsDesktopText(const QString& program, const Answer& answer)
{
    return QStringLiteral("%1 需要图形桌面：%2。请在桌面会话中启动它。\n"
                          "%1 needs a desktop: %3. Start it in a desktop session.\n")
        .arg(program, answer.reasonZh, answer.reasonEn);
}

bool DisplayCheck::Require(const QString& program)
{
    const Answer answer = Ask();
    if (answer.usable)
        return true;
    QTextStream err(stderr);
    err.setCodec("UTF-8");
    err << NeedsDesktopText(program, answer);
    return false;
}
