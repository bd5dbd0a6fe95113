/*
 * Reads the maker's addresses from an INI settings file and checks them before use.
 * MakerServerFrom turns ServerAddress into a base URL or a problem text for the user, and File
 * builds paths below that base. VisitMakerHomePage opens HomePage only when it is an http or https
 * address with a host. Every call reads the file again through ReadSettings, and nothing is kept
 * between calls.
 */
#include "MakerSite.h"

#include "IniText.h"
#include "MessageDialogs.h"
#include "Misc.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const char* const SettingsName = "CorvalinPryx/installation.ini";
const char* const SettingsSection = "Maker";
// Far more than two addresses need.
const qint64 MaxSettingsBytes = 64 * 1024;

TIniText ReadSettings()
{
    TIniText ini;
    // The byte limit is passed so that the settings file is read only up to that size.
    ini.LoadFile(InstallationSettingsFile(), MaxSettingsBytes);
    return ini;
}

} // namespace

QString InstallationSettingsFile()
{
    const QString name = QString::fromLatin1(SettingsName);
    // The search covers the user's configuration folder before the system's and returns the first
    // existing file.
    const QString found = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, name);
    if (!found.isEmpty())
        return found;
    // When no file exists, the user's own path is returned, so the messages name where to create
    // it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(name);
}

QUrl TMakerServer::File(const QString& path) const
{
    if (!Available())
        return QUrl();
    QUrl url = Base;
    // Decoded mode: a "?", "#" or blank in a file name is encoded, so a name
    // never changes the address's structure.
    url.setPath(Base.path(QUrl::FullyDecoded) + path, QUrl::DecodedMode);
    return url;
}

TMakerServer MakerServerFrom(const QString& address)
{
    TMakerServer server;
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        server.Problem = QStringLiteral("This installation has no server address (ServerAddress in the section "
                                        "[Maker] of %1).")
                             .arg(InstallationSettingsFile());
        return server;
    }
    // Strict mode rejects malformed text instead of repairing it.
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Rejects other schemes, a missing host, a query, a fragment or user information, so the base
    // is a plain folder address.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        server.Problem = QStringLiteral("The server address \"%1\" in %2 is not an http or https address of a "
                                        "folder.")
                             .arg(text, InstallationSettingsFile());
        return server;
    }
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    server.Base = url;
    return server;
}

TMakerServer MakerServer()
{
    return MakerServerFrom(
        ReadSettings().ReadString(QString::fromLatin1(SettingsSection), QStringLiteral("ServerAddress"), QString()));
}

QString MakerHomePage()
{
    return ReadSettings()
        .ReadString(QString::fromLatin1(SettingsSection), QStringLiteral("HomePage"), QString())
        .trimmed();
}

void VisitMakerHomePage(QWidget* messageParent)
{
    const QString page = MakerHomePage();
    if (page.isEmpty()) {
        MessageDlg(messageParent,
                   QStringLiteral("The web site is not available.\nThis installation has no home page address "
                                  "(HomePage in the section [Maker] of %1).")
                       .arg(InstallationSettingsFile()),
                   TMsgDlgType::Information);
        return;
    }
    const QUrl url(page, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        MessageDlg(messageParent,
                   QStringLiteral("The home page address \"%1\" in %2 is not an http or https address.")
                       .arg(page, InstallationSettingsFile()),
                   TMsgDlgType::Warning);
        return;
    }
    // The trimmed text is opened once it has passed the checks.
    TMisc::Open(page);
}
