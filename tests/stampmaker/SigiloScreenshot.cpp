// Shows the stamp maker's window in a given state, for screenshots: the
// program itself takes no arguments, so this helper answers the open dialog
// with a generated picture and triggers the window's own actions.
//   SigiloScreenshot [red] [open] [cut] [big] [colour=N] [dialog] ...
// ("red" before "open": a red seal photographed on paper.)
#include "FileDialogs.h"
#include "QtChineseTranslation.h"
#include "ScriptedFileDialogs.h"
#include "Sigilor.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

namespace
{
QImage SealPicture(bool red)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(red ? QColor(245, 242, 236) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(red ? QColor(214, 38, 45) : QColor(30, 30, 30), 8));
    painter.drawEllipse(QPointF(200, 150), 120, 120);
    painter.setPen(QPen(red ? QColor(200, 60, 60) : QColor(90, 90, 90), 3));
    painter.drawEllipse(QPointF(200, 150), 100, 100);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(red ? QColor(214, 38, 45) : QColor(20, 20, 20));
    painter.drawText(QRectF(80, 70, 240, 160), Qt::AlignCenter, QStringLiteral("样例\n印章"));
    painter.fillRect(QRect(20, 250, 360, 30), QColor(200, 200, 200));
    return image;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtChineseTranslation::Install(); // as Sigilo's main does
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("seal.png"));
    SealPicture(app.arguments().contains(QStringLiteral("red"))).save(picture);

    ScriptedFileDialogs dialogs;
    Sigilor window;
    window.show();
    window.setWindowTitle(QStringLiteral("图片印章处理"));
    for (const QString& step : app.arguments().mid(1))
    {
        if (step == QLatin1String("open"))
        {
            dialogs.AnswerNext(picture);
            window.findChild<QAction*>(QStringLiteral("action_open"))->trigger();
        }
        else if (step == QLatin1String("dialog"))
        {
            // The real open dialog, as the user meets it.
            FileDialogs::Instance().SetAnswerer(nullptr);
            QAction* open = window.findChild<QAction*>(QStringLiteral("action_open"));
            QTimer::singleShot(0, open, &QAction::trigger);
        }
        else if (step.startsWith(QLatin1String("colour=")))
        {
            window.findChild<QSlider*>(QStringLiteral("horizontalSlider"))
                ->setValue(step.mid(7).toInt());
        }
        else if (QAction* action = window.findChild<QAction*>(QStringLiteral("action_") + step))
        {
            action->trigger();
        }
    }
    return app.exec();
}
