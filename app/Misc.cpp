#include "Misc.h"

#include <QDesktopServices>

QUrl TMisc::UrlFor(const QString& sCommand)
{
    if (sCommand.isEmpty())
        return QUrl();
    const QUrl asUrl(sCommand, QUrl::StrictMode);
    const QString scheme = asUrl.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return asUrl.isValid() && !asUrl.host().isEmpty() ? asUrl : QUrl();
    // Anything else with a scheme (mailto:, file:, javascript:, ...) is not
    // ours to open; a plain path is a local file or folder.
    if (!scheme.isEmpty() && scheme.size() > 1)
        return QUrl();
    return QUrl::fromLocalFile(sCommand);
}

void TMisc::Open(const QString& sCommand)
{
    const QUrl url = UrlFor(sCommand);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}
