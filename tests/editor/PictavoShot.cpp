#include "AppDir.h"
#include "CMainFrame.h"
#include "CPictavoApp.h"
#include "CPictavoView.h"
#include "CTrueColorToolBar.h"
#include "GbkCodec.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

// For looking at the editor by hand: starts it on a fax with a program folder
// of one's choosing, places the first stored stamp and selects it, as a user
// would with the stamp button and two clicks.
// With --manager the stamp manager opens on top, with --menu the stamp
// drop-down, with --recent the file menu and its recent-file list.
//   PictavoShot PROGRAM_FOLDER FAX_FILE [MODE] [--manager | --menu | --recent]
namespace
{
void PlaceStamp(CPictavoApp& pictavo, bool manager, bool menu)
{
    CPictavoView* view = pictavo.GetView();
    const QPoint at = view->GetCenterOffset() + QPoint(480, 300);
    view->OnStampButton();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 30));
    if (manager)
        view->OnStampManage();
    if (menu)
        pictavo.GetMainFrame()->GetToolBar()->OnDropDown(ID_STAMP)->popup(
            view->mapToGlobal(QPoint(200, 0)));
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    QStringList args = QApplication::arguments().mid(1);
    const bool manager = args.removeAll(QStringLiteral("--manager")) > 0;
    const bool menu = args.removeAll(QStringLiteral("--menu")) > 0;
    const bool recent = args.removeAll(QStringLiteral("--recent")) > 0;
    if (args.size() < 2)
        return 2;
    SetAppDirOverride(GbkCodec::PathToGbk(args[0]));
    CPictavoApp pictavo;
    if (!pictavo.InitInstance(args.mid(1)))
        return 1;
    if (recent)
        QTimer::singleShot(500,
                           [&pictavo]
                           {
                               CMainFrame* frame = pictavo.GetMainFrame();
                               auto* file =
                                   qobject_cast<QMenu*>(frame->MenuItem(ID_FILE_NEW)->parent());
                               file->popup(frame->mapToGlobal(QPoint(10, 30)));
                           });
    else
        QTimer::singleShot(500, [&pictavo, manager, menu] { PlaceStamp(pictavo, manager, menu); });
    return app.exec();
}
