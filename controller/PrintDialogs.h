#pragma once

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

// The one way the fax client asks the user where and how to print.
class PrintDialogs
{
public:
    static PrintDialogs& Instance();

    // Runs the print dialog on the printer; true when the user accepted it.
    bool Ask(QPrinter* printer, QWidget* parent);

    // Null restores the real dialog.
    void SetAnswerer(IPrintDialogAnswerer* answerer) { m_pAnswerer = answerer; }

private:
    IPrintDialogAnswerer* m_pAnswerer = nullptr;
};
