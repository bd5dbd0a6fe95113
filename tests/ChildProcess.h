// Steps killed on their way: a test runs one of its program's DISABLED_
// tests in a child process, which dies at a chosen point as a killed program
// does (SIGKILL: no destructor runs, nothing is cleaned up), and then looks
// at what the kill left.
#pragma once

#include "Progress.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

// A progress bar that kills its process at its call of ProcessEvents
// numbered at (counted from 1; never when at < 1).
class TKillingBar : public TProgressBar {
public:
    explicit TKillingBar(int at)
        : at_(at)
    {
    }
    void ProcessEvents() override
    {
        if (++calls_ == at_)
            std::raise(SIGKILL);
    }

private:
    int at_;
    int calls_ = 0;
};

// How a child test ended.
struct TChildEnd {
    bool killed = false; // by a signal, else it returned exitCode
    int exitCode = 0;
    QByteArray output; // its standard output and error
};

// Runs this program's test named test (a DISABLED_ one, "Suite.DISABLED_Name")
// in a child process with vars added to its environment and a temporary
// folder of its own (left behind when it is killed), and waits until it ends.
inline TChildEnd RunChildTest(const QString& test, const std::map<QString, QString>& vars)
{
    QTemporaryDir childTemp;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForFinished(-1)) << test.toStdString();
    return {child.exitStatus() == QProcess::CrashExit, child.exitCode(), child.readAll()};
}
