/*
 * Print questions go through one shared instance: Ask uses a test's answerer when one is set,
 * otherwise a modal print dialog; Preview runs a modal preview whose pages the caller's paint
 * function draws.
 */
#include "PrintDialogs.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

PrintDialogs& PrintDialogs::Instance()
{
    static PrintDialogs dialogs;
    return dialogs;
}

bool PrintDialogs::Ask(QPrinter* printer, QWidget* parent)
{
    if (m_pAnswerer != nullptr)
        return m_pAnswerer->Accept(printer);
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void PrintDialogs::Preview(QPrinter* printer, const std::function<void(QPrinter*)>& paint,
                           QWidget* parent)
{
    QPrintPreviewDialog preview(printer, parent,
                                Qt::Dialog | Qt::WindowMinimizeButtonHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The preview is the connection's context, so the connection ends with it.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, paint);
    preview.exec();
}
