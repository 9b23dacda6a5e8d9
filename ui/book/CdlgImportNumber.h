#pragma once

#include <QDialog>

class QPushButton;

class Ui_CdlgImportNumber
{
public:
    void setupUi(QDialog* dialog);

    QPushButton* btn_start = nullptr;
    QPushButton* btn_example = nullptr;
};

// How to lay out a spreadsheet of fax numbers, shown before the compose
// window imports one. The run's result is 1 when the user goes on to choose
// the file, 0 when the window was closed. The sample file it offers is
// copied fresh into the program folder and opened with the desktop's program.
class CdlgImportNumber : public QDialog
{
    Q_OBJECT
public:
    explicit CdlgImportNumber(QWidget* parent);

    // Where the sample contact file is put before it is opened: the
    // program folder.
    static QString ExamplePath();

    Ui_CdlgImportNumber ui;

public slots:
    void slot_start();
    void slot_openExample();
};
