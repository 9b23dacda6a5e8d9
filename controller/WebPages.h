#pragma once

#include <QString>

// The service's web site: the registration and password pages of the login
// dialog, the home page of the help menu, the client's download page.
inline const QString WEB_SITE_HOST = QStringLiteral("www.marovia.cn");

inline QString WebPageUrl(const QString& page)
{
    return QStringLiteral("http://%1/%2").arg(WEB_SITE_HOST, page);
}
