// The maker's web addresses, settings of the installation: the server that
// serves the version page and the downloadable content, and the home page.
// Both are read from one INI file, "CorvalinPryx/installation.ini" in the
// configuration folders (the user's first, then the system's):
//
//   [Maker]
//   ServerAddress=https://downloads.example.org/
//   HomePage=https://www.example.org/
//
// The scheme is part of an address. Without a server address the program
// sends nothing to any server.
#pragma once

#include <QString>
#include <QUrl>

// The file the settings are read from: the first that exists, else the
// user's own (where a user would create it).
QString InstallationSettingsFile();

// The maker's server as the installation sets it.
struct TMakerServer {
    QUrl Base;       // an http or https address ending in "/"; empty when unusable
    QString Problem; // why there is no usable address, as told to the user

    bool Available() const { return Base.isValid() && !Base.isEmpty(); }
    // A file on the server, by its path below the base ("dlc/vlrn3/cld.txt");
    // characters that have a meaning in an address are encoded. Empty when
    // the server is not available.
    QUrl File(const QString& path) const;
};

// Reads the settings file and checks the server address.
TMakerServer MakerServer();
// Checks an address the way MakerServer does (for tests and the settings).
TMakerServer MakerServerFrom(const QString& address);

// The maker's home page ("Website Home", "Visit Website", "Visit Homepage");
// empty when the installation sets none.
QString MakerHomePage();

class QWidget;
// Opens the home page in the user's web browser. Without a home page, or
// with an address that is not an http or https address, a message box says
// so instead.
void VisitMakerHomePage(QWidget* messageParent);
