// The boxes in which the notebook puts a sheet's export and print questions
// and shows what they report.
#include "../kxsheet/boxanswer.h"
#include "notebook/sheetoutput.h"
#include "uicore/dialoghelpers.h"

#include <gtest/gtest.h>

// Each case runs one question through a box and compares the answer and the box's look. With no
// button named, the default decides: "Stop" gives false in the first case, "Go On" gives true in
// the third; the other two click against the default.
TEST(SheetOutput, QuestionsAreBoxesWithTheirDefaultAndAnswer)
{
    struct Case {
        Sheet::OutputQuestion::Icon icon;
        bool proceedIsDefault;
        char const* click; // empty: the default
        QMessageBox::Icon shown;
        bool expected;
    };
    for (Case const& c : {Case{Sheet::OutputQuestion::Warning, false, "", QMessageBox::Warning, false},
                          Case{Sheet::OutputQuestion::Warning, false, "Go On", QMessageBox::Warning, true},
                          Case{Sheet::OutputQuestion::Information, true, "", QMessageBox::Information, true},
                          Case{Sheet::OutputQuestion::Information, true, "Stop", QMessageBox::Information, false}}) {
        // Has to exist before the question is asked, as the box waits for an answer. A new one per
        // case keeps the recorded lists at one entry.
        BoxAnswer answer{QString::fromLatin1(c.click)};
        // askInBox only returns the function that asks; the second pair of parentheses calls it
        // with the question.
        bool const proceeded = askInBox(nullptr)(
            {c.icon, QStringLiteral("Go on?"), QStringLiteral("Go On"), QStringLiteral("Stop"), c.proceedIsDefault});
        EXPECT_EQ(proceeded, c.expected) << c.click;
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Go on?")});
        EXPECT_EQ(answer.titles, QStringList{messageBoxTitle()});
        EXPECT_EQ(answer.defaults, QStringList{c.proceedIsDefault ? QStringLiteral("Go On") : QStringLiteral("Stop")});
        EXPECT_EQ(answer.icons, QList<QMessageBox::Icon>{c.shown});
    }
}

TEST(SheetOutput, ResultsShowTheirMessagesInOrder)
{
    Sheet::OutputResult result;
    // A result without messages counts as success, and no BoxAnswer is set up yet to answer a box.
    EXPECT_TRUE(showOutputResult(nullptr, result));
    result.warn(QStringLiteral("first a warning"));
    result.fail(QStringLiteral("then an error"));
    BoxAnswer answer;
    EXPECT_FALSE(showOutputResult(nullptr, result));
    EXPECT_EQ(answer.texts, (QStringList{QStringLiteral("first a warning"), QStringLiteral("then an error")}));
    EXPECT_EQ(answer.titles, (QStringList{messageBoxTitle(), messageBoxTitle()}));
}
