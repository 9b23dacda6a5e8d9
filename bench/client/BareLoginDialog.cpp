// The anchor of the client's start: a plain Qt program that shows a small
// login dialog (two fields and two buttons, the same widgets the client's
// first window has) and says "shown" once the dialog is up. It links Qt
// Widgets alone, as the least a Qt dialog program loads.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto* form = new QFormLayout(&dialog);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("账号"), new QLineEdit);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    dialog.show();
    QTimer::singleShot(0,
                       [&]
                       {
                           std::printf("shown\n");
                           std::fflush(stdout);
                           app.quit();
                       });
    return app.exec();
}
