/*
 * Shows the import picture in an application-modal window that deletes itself when closed; the
 * caller keeps no handle to it.
 */
#include "ImportTip.h"

#include "CentreOnDesktop.h"

#include <QLabel>
#include <QPixmap>

void ImportTip::Show()
{
    auto* tip = new QLabel();
    tip->setPixmap(QPixmap(QStringLiteral(":/png_book/Resources/png_book/book_Excel.png")));
    tip->adjustSize();
    CentreOnDesktop(tip);
    // Drops the minimise, maximise and close buttons and asks for a fixed-size frame.
    tip->setWindowFlags(
        (tip->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                Qt::WindowCloseButtonHint)) |
        Qt::MSWindowsFixedSizeDialogHint);
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setWindowTitle(QStringLiteral("导入提示"));
    tip->setWindowModality(Qt::ApplicationModal);
    tip->show();
}
