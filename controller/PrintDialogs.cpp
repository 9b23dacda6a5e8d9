/*
 * Asks the user about printing through one shared instance; a set answerer stands in for the real
 * dialog.
 */
#include "PrintDialogs.h"

#include <QPrintDialog>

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
