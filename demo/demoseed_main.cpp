// demoseed FOLDER: prepares a program folder of the fax client for the demo
// account, as a user who has logged in before would have it: the account
// saved in the login dialog (with its password digest, as the client saves
// it) and an address book with contacts. What is there already stays.

#include "AppDir.h"
#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "Constants.h"
#include "DemoAddressBook.h"
#include "FakeFaxDemo.h"
#include "GbkCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || !QDir(args[1]).exists())
    {
        err << "usage: demoseed PROGRAM_FOLDER" << Qt::endl;
        return 2;
    }
    SetAppDirOverride(GbkCodec::PathToGbk(QDir(args[1]).absolutePath()));

    CObjCurrentUser user;
    user.SetAccount(FakeFaxDemo::kAccount);
    if (!user.CreateUserDirs())
    {
        err << "demoseed: cannot make the user folder in " << args[1] << Qt::endl;
        return 1;
    }
    user.OnLogin(true);
    const std::string userDir = user.GetUserDir();
    if (GetConfig()->GetSavedUsers().empty())
        GetConfig()->SaveLoginUser(
            FakeFaxDemo::kAccount,
            FakeFaxDemo::PasswordDigest(FakeFaxDemo::kPassword).toStdString());
    CObjAddressBookDB book(userDir + DIR_DATA + FILE_ADDRESS_BOOK_DB);
    const int added = DemoAddressBook::Fill(book);
    QTextStream(stdout) << "demoseed: " << added << " contacts added" << Qt::endl;
    return 0;
}
