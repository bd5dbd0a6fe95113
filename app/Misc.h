// Hands a file, a folder or a web address to the desktop's default
// application, as one argument and never through a command shell.
#pragma once

#include <QString>
#include <QUrl>

class TMisc {
public:
    // Paths become file URLs; only http and https addresses are passed on.
    static void Open(const QString& sCommand);
    // The URL Open hands to the desktop; empty for anything it refuses.
    static QUrl UrlFor(const QString& sCommand);
};
