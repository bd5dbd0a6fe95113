// What the shared test support does for every test. This file includes
// nothing of it: it comes in for every test (tests/CMakeLists.txt).
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// A failed comparison of QStrings shows both texts.
TEST(TestSupport, FailedComparisonsShowQStringsAsText)
{
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Mosaic")), "\"Mosaic\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Photo Lib"), QStringLiteral("Main Image")),
                            "\"Photo Lib\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Größe"), QString()), "Größe");
}

// The check of a window's controls finds a control cut off or cutting its
// text, and names it; a hidden control does not count.
TEST(TestSupport, ControlsShownWholeOrNamed)
{
    struct Case {
        const char* what;
        std::function<void(QLabel*, QPushButton*, QCheckBox*)> change;
        const char* named; // nullptr: the window passes
    } cases[] = {
        {"every control roomy", [](QLabel*, QPushButton*, QCheckBox*) {}, nullptr},
        {"a label narrower than its text", [](QLabel* l, QPushButton*, QCheckBox*) { l->resize(20, l->height()); },
         "caption"},
        {"a label lower than its line", [](QLabel* l, QPushButton*, QCheckBox*) { l->resize(l->width(), 4); },
         "caption"},
        {"a button narrower than its text",
         [](QLabel*, QPushButton* b, QCheckBox*) { b->resize(b->width() / 3, b->height()); }, "apply"},
        {"a check box narrower than its text",
         [](QLabel*, QPushButton*, QCheckBox* c) { c->resize(c->width() / 2, c->height()); }, "option"},
        {"a button beyond the window's edge", [](QLabel*, QPushButton* b, QCheckBox*) { b->move(380, 50); },
         "apply"},
        {"a hidden button beyond the edge",
         [](QLabel*, QPushButton* b, QCheckBox*) {
             b->move(380, 50);
             b->hide();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(400, 200);
        auto* label = new QLabel(QStringLiteral("Images Match the Cell"), &window);
        label->setObjectName(QStringLiteral("caption"));
        label->setGeometry(10, 10, label->sizeHint().width() + 20, label->sizeHint().height() + 4);
        auto* button = new QPushButton(QStringLiteral("Save Picture"), &window);
        button->setObjectName(QStringLiteral("apply"));
        button->setGeometry(QRect(QPoint(10, 50), button->sizeHint() + QSize(20, 0)));
        auto* box = new QCheckBox(QStringLiteral("Use the main picture"), &window);
        box->setObjectName(QStringLiteral("option"));
        box->setGeometry(QRect(QPoint(10, 100), box->sizeHint() + QSize(20, 0)));
        window.show();
        c.change(label, button, box);
        const testing::AssertionResult whole = ShowsItsControlsWhole(&window);
        if (c.named) {
            EXPECT_FALSE(whole);
            EXPECT_NE(std::string(whole.message()).find(c.named), std::string::npos) << whole.message();
        } else {
            EXPECT_TRUE(whole);
        }
    }
}
