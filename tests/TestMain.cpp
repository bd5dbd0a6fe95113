// Shared test entry: headless Qt, a temporary home folder (so the documents
// folder and the user data folder are temporary), the engine objects created
// once and the random generator seeded.
//
// The generator is seeded again before each suite and each test: a test's
// mosaic then takes the same tiles in whatever order the tests run.
#include "TestSupport.h"

#include "EngineRandom.h"
#include "EngineState.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t TestSeed = 20261217;

class TSeedEachTest : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite&) override { RandSeed(TestSeed); }
    void OnTestStart(const ::testing::TestInfo&) override { RandSeed(TestSeed); }
};

} // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new TSeedEachTest);
    const int failed = RUN_ALL_TESTS();
    RunTestsEndSteps();
    return failed;
}
