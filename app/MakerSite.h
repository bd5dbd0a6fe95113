// The maker's web addresses, settings of the installation.
#pragma once

#include <QString>

// The maker's home page ("Website Home", "Visit Website", "Visit Homepage").
inline QString MakerHomePage()
{
    return QStringLiteral("https://corvalinpryx.example/");
}
