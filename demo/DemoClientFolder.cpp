#include "DemoClientFolder.h"

#include "AppDir.h"
#include "CObjAddressBookDB.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "Constants.h"
#include "DemoAddressBook.h"
#include "FakeFaxDemo.h"
#include "GbkCodec.h"

#include <QDir>

int DemoClientFolder::Seed(const QString& folder, const QByteArray& password, QString* error)
{
    if (!QDir(folder).exists())
    {
        *error = QStringLiteral("no such folder: ") + folder;
        return -1;
    }
    // The folder stands for the client's program folder: its data and
    // settings lie in it, as they do beside programs the user may write to.
    SetAppDirOverride(GbkCodec::PathToGbk(QDir(folder).absolutePath()));
    CObjCurrentUser user;
    user.SetAccount(FakeFaxDemo::kAccount);
    if (!user.CreateUserDirs())
    {
        *error = QStringLiteral("cannot make the user folder in ") + folder;
        return -1;
    }
    user.OnLogin(true);
    const std::string userDir = user.GetUserDir();
    // The password is new each run: the saved one of an earlier run would
    // no longer log in.
    GetConfig()->SaveLoginUser(FakeFaxDemo::kAccount,
                               FakeFaxDemo::PasswordDigest(password).toStdString());
    CObjAddressBookDB book(userDir + DIR_DATA + FILE_ADDRESS_BOOK_DB);
    return DemoAddressBook::Fill(book);
}

QString DemoClientFolder::NextFaxIdFile(const QString& folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("Data/DemoServerNextFaxId.txt"));
}
