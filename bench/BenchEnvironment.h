// What every benchmark program sets up before its application object. The
// engine makes its user folders under HOME, so HOME points at a temporary
// folder for the program's run; no display is needed unless one is named.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

class TBenchEnvironment {
public:
    TBenchEnvironment()
    {
        qputenv("HOME", home_.path().toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private:
    QTemporaryDir home_;
};
