/*
 * Builds the request for the version page. The fixed identity strings become a query string, an
 * MD5 token over four of them plus an empty info value is added at its end, and VersionPageUrl
 * joins the server base, the page name and that query into one address.
 */
#include "VersionPage.h"

#include <QCryptographicHash>

const char* const AppBuildId = "20231003";
const char* const AppVersion = "19.61";
const char* const AppInitials = "Velk";
const char* const AppUid = "p4361229";
const char* const AppOs = "Mac";
const char* const AppRt = "r0p0";
const char* const AppReleaseDate = "2023-10-03";

namespace {
const char* const VersionPageName = "vercheck2023.php";
} // namespace

QString MakeVersionToken(const QString& appname, const QString& uid, const QString& os, const QString& rt,
                         const QString& info)
{
    // The values are joined with no separator, so ("ab", "c") and ("a", "bc") give the same
    // digest.
    const QByteArray text = (appname + uid + os + rt + info).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

QString VersionPageQuery()
{
    const QString appname = QString::fromLatin1(AppInitials);
    const QString uid = QString::fromLatin1(AppUid);
    const QString os = QString::fromLatin1(AppOs);
    const QString rt = QString::fromLatin1(AppRt);
    // info is empty in both the query and the token, so it adds nothing to the digest.
    const QString info;
    // The values are plain ASCII and go out as they stand; the doubled "&"
    // before "os" is part of the request the server expects.
    return QStringLiteral("?appid=") + QLatin1String(AppBuildId) + QStringLiteral("&appver=") +
           QLatin1String(AppVersion) + QStringLiteral("&appname=") + appname + QStringLiteral("&uid=") + uid +
           QStringLiteral("&&os=") + os + QStringLiteral("&rt=") + rt + QStringLiteral("&info=") + info +
           QStringLiteral("&token=") + MakeVersionToken(appname, uid, os, rt, info);
}

QUrl VersionPageUrl(const QUrl& serverBase)
{
    if (serverBase.isEmpty())
        return QUrl();
    // The base is joined as text, so it must end in "/" for the page name to land under it;
    // StrictMode makes a malformed result an invalid QUrl instead of a corrected one.
    return QUrl(serverBase.toString(QUrl::FullyEncoded) + QLatin1String(VersionPageName) + VersionPageQuery(),
                QUrl::StrictMode);
}
