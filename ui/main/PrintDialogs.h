#pragma once

#include <functional>

class QPrinter;
class QWidget;

// What a test puts in place of the print dialog: it sets the printer up
// (a PDF file, say) and answers as the user would.
class IPrintDialogAnswerer
{
public:
    virtual ~IPrintDialogAnswerer() = default;
    // True for a dialog the user accepted.
    virtual bool Accept(QPrinter* printer) = 0;
};

// The one way the fax client asks the user where and how to print, and
// shows what would be printed.
class PrintDialogs
{
public:
    static PrintDialogs& Instance();

    // Runs the print dialog on the printer; true when the user accepted it.
    bool Ask(QPrinter* printer, QWidget* parent);
    // Runs the print preview, its pages drawn by paint, until it is closed.
    static void Preview(QPrinter* printer, const std::function<void(QPrinter*)>& paint,
                        QWidget* parent);

    // Null restores the real dialog.
    void SetAnswerer(IPrintDialogAnswerer* answerer) { m_pAnswerer = answerer; }

private:
    IPrintDialogAnswerer* m_pAnswerer = nullptr;
};
