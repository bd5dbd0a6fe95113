// The program's version, and the request for the maker's version page that
// the start window shows: "vercheck2023.php" at the root of the maker's
// server with the program's identity in its query and a token over it.
#pragma once

#include <QString>
#include <QUrl>

// The identity the request carries; the version also shows in the start and
// about windows.
extern const char* const AppBuildId;     // appid
extern const char* const AppVersion;     // appver
extern const char* const AppInitials;    // appname
extern const char* const AppUid;         // uid
extern const char* const AppOs;          // os
extern const char* const AppRt;          // rt
extern const char* const AppReleaseDate; // shown beside the version

// The lowercase hexadecimal MD5 digest of the five values joined without
// separators.
QString MakeVersionToken(const QString& appname, const QString& uid, const QString& os, const QString& rt,
                         const QString& info);

// The query of the request, from "?appid=" to the token, keys in their fixed
// order (the empty parameter before "os" included).
QString VersionPageQuery();
// The page's address on the server whose base is given (an address ending
// in "/"); empty for an empty base.
QUrl VersionPageUrl(const QUrl& serverBase);
