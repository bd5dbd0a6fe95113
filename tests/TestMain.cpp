// Shared test entry: headless Qt, a temporary home folder (so the documents
// folder and the user data folder are temporary), the engine objects created
// once and the random generator seeded.
#include "TestSupport.h"

#include "EngineRandom.h"
#include "EngineState.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    mainformScreenScale = 1.0f;
    Init_FoldersAndObjects();
    RandSeed(20261217);
    const int failed = RUN_ALL_TESTS();
    RunTestsEndSteps();
    return failed;
}
