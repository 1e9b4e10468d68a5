// Binding commands by name and their state updates.
#include "shell_test.h"

#include "uicore/command.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A command target as the windows and panes build them.
class Target : public QWidget {
public:
    // Each row gives a name, then a slot without argument or one taking a string, an update slot
    // and a flag. Only "viewRuler" has the flag set, and a later test finds its command checkable.
    // Names match with their case: "PrintDocument" gives nullptr.
    Command* command(const QString& name, const QString& argument)
    {
        static const CommandEntry<Target> list[] = {
            {"printDocument", &Target::printDocument, nullptr, &Target::printDocumentUpdate,
             false},
            {"showHelpPage", nullptr, &Target::showHelpPage, &Target::showHelpPageUpdate, false},
            {"viewRuler", &Target::viewRuler, nullptr, &Target::viewRulerUpdate, true},
        };
        return bindCommand(this, list, name, argument);
    }

    void printDocument() { ++printed; }
    // Leaves the command as it is, so a test can tell what updateState() does by itself from what
    // an update slot does.
    void printDocumentUpdate(Command&) {}  // finds nothing to do
    void showHelpPage(const QString& page) { pages << page; }
    void showHelpPageUpdate(Command& cmd) { cmd.setEnabled(true); }
    void viewRuler() { ruler = !ruler; }
    void viewRulerUpdate(Command& cmd)
    {
        cmd.setEnabled(true);
        cmd.setChecked(ruler);
    }

    int printed = 0;
    QStringList pages;
    bool ruler = true;
};

} // namespace

TEST(Commands, BindingByNameAndArgument)
{
    Target target;
    Command* a = target.command("showHelpPage", "a");
    Command* b = target.command("showHelpPage", "b");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The object name joins name and argument with '#'. With an empty argument it is the bare
    // name, as for printDocument.
    EXPECT_EQ(a->objectName(), QStringLiteral("showHelpPage#a"));
    EXPECT_EQ(b->objectName(), QStringLiteral("showHelpPage#b"));
    EXPECT_EQ(target.command("showHelpPage", "a"), a);
    EXPECT_EQ(target.command("printDocument", QString())->objectName(),
              QStringLiteral("printDocument"));
    EXPECT_EQ(target.command("nothing", QString()), nullptr);
    EXPECT_EQ(target.command("PrintDocument", QString()), nullptr);

    a->trigger();
    b->trigger();
    EXPECT_EQ(target.pages, QStringList({"a", "b"}));
    target.command("printDocument", QString())->trigger();
    EXPECT_EQ(target.printed, 1);
}

TEST(Commands, StateUpdatesStartDisabled)
{
    Target target;
    Command* print = target.command("printDocument", QString());
    // Enabled by hand first: as the update slot changes nothing, the false afterwards shows that
    // updateState() disables before it calls the slot.
    print->setEnabled(true);
    print->updateState();
    EXPECT_FALSE(print->isEnabled());

    Command* help = target.command("showHelpPage", "x");
    help->updateState();
    EXPECT_TRUE(help->isEnabled());

    Command* ruler = target.command("viewRuler", QString());
    EXPECT_TRUE(ruler->isCheckable());
    ruler->updateState();
    EXPECT_TRUE(ruler->isEnabled());
    // The mark comes from the target's ruler field, which starts as true.
    EXPECT_TRUE(ruler->isChecked());

    Command unbound(nullptr);
    unbound.updateState();
    EXPECT_FALSE(unbound.isEnabled());
}

TEST(Commands, TriggerCarriesTheArgument)
{
    Command cmd(QStringLiteral("arg"), nullptr);
    QSignalSpy spy(&cmd, &Command::triggered);
    cmd.trigger();
    // The argument is read when the command is triggered, so the first emission keeps "arg" and
    // the second one carries "other".
    cmd.setArgument("other");
    cmd.trigger();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("arg"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("other"));
}

TEST(Commands, ShortcutFiresADisabledCommand)
{
    Target target;
    Command* help = target.command("showHelpPage", "k");
    // The key is kept out of the action's own shortcut, hence the empty shortcut(). Qt would not
    // fire an action shortcut while the action is disabled, and this command has to run even then.
    help->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_K));
    EXPECT_TRUE(help->shortcut().isEmpty());
    help->setEnabled(false);
    target.show();
    target.activateWindow();
    // Without an active window the key click might not be matched against the shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&target));
    QTest::keyClick(&target, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(target.pages, QStringList("k"));

    Command* ruler = target.command("viewRuler", QString());
    ruler->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_R));
    // Mark and field both start as true. The key flips the field to false, and as no updateState()
    // follows, the mark stays true.
    ruler->setChecked(true);
    QTest::keyClick(&target, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(target.ruler);  // the slot ran
    EXPECT_TRUE(ruler->isChecked());  // the check mark did not move
}

TEST(Commands, ToolBarsAndCombosUpdateWithoutDisabling)
{
    ToolBar bar(nullptr);
    QSignalSpy controls(&bar, &ToolBar::updateControls);
    // One call emits updateControls once.
    bar.updateState();
    EXPECT_EQ(controls.count(), 1);

    ComboBox combo(nullptr);
    EXPECT_EQ(updatesOfUpdateState(combo), 1);
    EXPECT_TRUE(combo.isEnabled());
}
