// What the shared test support does for every test. This file includes
// nothing of it: it comes in for every test (tests/CMakeLists.txt).
#include <QString>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// A failed comparison of QStrings shows both texts.
TEST(TestSupport, FailedComparisonsShowQStringsAsText)
{
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Mosaic")), "\"Mosaic\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Photo Lib"), QStringLiteral("Main Image")),
                            "\"Photo Lib\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Größe"), QString()), "Größe");
}
