// Shared by the build tools that make the starter data.
#pragma once

#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

// The tools draw and encode pictures without a display.
inline void Tool_UseOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Moves a freshly made file onto its destination only when its bytes differ,
// so that an unchanged output keeps its time stamp and the build does not
// redo the steps that depend on it.
inline bool Tool_ReplaceIfChanged(const QString& made, const QString& dest)
{
    QFile a(made), b(dest);
    if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.size() == b.size() &&
        a.readAll() == b.readAll()) {
        a.close();
        QFile::remove(made);
        return true;
    }
    a.close();
    b.close();
    QFile::remove(dest);
    if (!QFile::rename(made, dest)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dest));
        return false;
    }
    return true;
}

inline int Tool_Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    return 1;
}
