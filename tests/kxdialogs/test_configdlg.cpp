// Configuration dialog.
#include "dialogs_test.h"

#include "widget_services.h"
#include "configdlg.h"
#include "uicore/fontcombos.h"
#include "uicore/kxfileedit.h"
#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Finds the widget that a label serves by the label's exact text, "&" included. The first label
// with that text decides the result: null comes back if it has no buddy or if the buddy is not a
// T. The default T suits callers that need no more than QWidget's own members, such as
// isVisible().
template <class T = QWidget>
T* buddy(QWidget* dialog, const char* label)
{
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == QLatin1String(label))
            return qobject_cast<T*>(l->buddy());
    return nullptr;
}

QCheckBox* check(QWidget* dialog, const char* text)
{
    return childWithText<QCheckBox>(dialog, text);
}

QPushButton* push(QWidget* dialog, const char* text)
{
    return childWithText<QPushButton>(dialog, text);
}

// The keys the dialog writes itself; the rest goes to the services.
const char* const kWrittenKeys[] = {
    "ui/bigicons",   "ui/iconlabels", "ui/units",      "ui/webbrowser", "ui/uifile",
    "plot/printres", "plot/directgl", "ui/hidesplash", "kernel/kernel", "kernel/lib",
    "kernel/modules", "kernel/userinit", "kernel/args"};

// Tests that check which keys were written start from here, since a key left by an earlier test
// would pass contains() without the dialog having stored it.
void clearWrittenKeys()
{
    QSettings settings;
    for (const char* key : kWrittenKeys)
        settings.remove(QLatin1String(key));
}

} // namespace

TEST(ConfigDlg, OkWithoutEditsWritesEveryKey)
{
    clearWrittenKeys();
    kxtest::WidgetServices& services = kxtest::widgetServices();
    // A known substitute in slot 0 lets the check at the end see that OK hands back what the combo
    // showed.
    services.fonts[0] = QStringLiteral("DejaVu Serif");
    {
        // The inner scope destroys the dialog before the settings are read.
        ConfigDlg dialog(kxtest::widgetServices());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configure Kalix"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    QSettings settings;
    // Presence is checked apart from the values, because value() on a missing key returns an
    // invalid variant. That turns into false or an empty string, which is just what some of the
    // checks below expect.
    for (const char* key : kWrittenKeys)
        EXPECT_TRUE(settings.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(settings.value("ui/bigicons").toBool());
    EXPECT_FALSE(settings.value("ui/iconlabels").toBool());
    EXPECT_EQ(settings.value("ui/webbrowser").toString(), QStringLiteral("xdg-open"));
    // With the keys removed beforehand, these numbers are what the dialog falls back on: 150 for
    // the resolution and 2 for the unit.
    EXPECT_EQ(settings.value("plot/printres").toInt(), 150);
    EXPECT_EQ(settings.value("ui/units").toInt(), 2);
    EXPECT_EQ(settings.value("kernel/kernel").toString(), QStringLiteral("/opt/kalix/bin/kalix"));
    EXPECT_EQ(settings.value("kernel/lib").toString(), QStringLiteral("/opt/kalix/lib"));
    EXPECT_EQ(settings.value("kernel/modules").toString(), QStringLiteral("/opt/kalix/modules"));
    EXPECT_EQ(settings.value("kernel/userinit").toString(), QStringLiteral("/opt/kalix/init"));
    // QString compares a null and an empty string as equal, so this accepts either; the loop above
    // has already shown that the key exists.
    EXPECT_EQ(settings.value("kernel/args").toString(), QString());
    // The font substitutes go back to the services as they were shown.
    EXPECT_EQ(services.fonts[0], QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(services.fonts[1], QString());
}

TEST(ConfigDlg, ValuesShownAndStoredAsTheyStand)
{
    // 1300 lies above the spin box's range. It is shown as 1200, and OK then stores 1200, so an
    // out-of-range setting is replaced by the nearest limit.
    QSettings().setValue("plot/printres", 1300);
    // The outer blanks and the quotes would reveal trimming or splitting anywhere between loading,
    // showing and storing.
    QSettings().setValue("kernel/args", " -q 'a b' ");
    kxtest::WidgetServices& services = kxtest::widgetServices();
    services.fonts[0] = QStringLiteral("DejaVu Serif");
    services.fonts[1] = QString();
    ConfigDlg dialog(kxtest::widgetServices());
    // Set through the dialog's own setter, not the check box; the value still has to reach
    // ui/bigicons on OK.
    dialog.setShowLargeIcons(true);
    auto* resolution = buddy<QSpinBox>(&dialog, "&Resolution:");
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->value(), 1200);
    // Qt shows a spin box's special text in place of the number when the value is at its minimum,
    // which is what "Auto" relies on here.
    resolution->setValue(0);
    EXPECT_EQ(resolution->text(), QStringLiteral("Auto"));
    // Puts back the clamped value, so that the stored number checked below comes from the 1300 and
    // not from the 0 just tried.
    resolution->setValue(1200);
    EXPECT_EQ(buddy<QLineEdit>(&dialog, "&Arguments:")->text(), QStringLiteral(" -q 'a b' "));
    auto* serif = buddy<FontFamilyCombo>(&dialog, "&Generic Serif:");
    auto* sans = buddy<FontFamilyCombo>(&dialog, "Generic &Sans Serif:");
    ASSERT_TRUE(serif && sans);
    EXPECT_TRUE(serif->isEnabled());
    EXPECT_EQ(serif->currentText(), QStringLiteral("DejaVu Serif"));
    // The state of each combo follows its substitute: slot 0 has a name and is enabled, slot 1 is
    // empty and is disabled.
    EXPECT_FALSE(sans->isEnabled());
    // The name is no installed face and ends in a blank. It must come back unchanged, so the combo
    // may neither snap to a known family nor trim.
    serif->setEditText(QStringLiteral("No Such Face "));
    // The path need not exist: the dialog stores it as given.
    buddy<KxFileEdit>(&dialog, "&Kernel:")->setFileName(QStringLiteral("/no/such/kalix"));
    check(&dialog, "Hide splash screen.")->setChecked(true);
    dialog.accept();

    // QSettings objects on the same store within one process see each other's changes at once, so
    // no sync() is needed before reading.
    QSettings settings;
    EXPECT_EQ(settings.value("plot/printres").toInt(), 1200);
    EXPECT_TRUE(settings.value("ui/bigicons").toBool());
    EXPECT_TRUE(settings.value("ui/hidesplash").toBool());
    EXPECT_EQ(services.fonts[0], QStringLiteral("No Such Face "));
    EXPECT_EQ(services.fonts[1], QString());
    EXPECT_EQ(settings.value("kernel/kernel").toString(), QStringLiteral("/no/such/kalix"));
    EXPECT_EQ(settings.value("kernel/args").toString(), QStringLiteral(" -q 'a b' "));
    // The empty substitute reads back empty: the combo stays disabled.
    ConfigDlg again(kxtest::widgetServices());
    EXPECT_FALSE(buddy<FontFamilyCombo>(&again, "Generic &Sans Serif:")->isEnabled());
}

TEST(ConfigDlg, CancelWritesNothing)
{
    // The count of kernel keys below holds only if none is left from an earlier test.
    clearWrittenKeys();
    QSettings().setValue("kernel/kernel", "/opt/k/kalix");
    {
        ConfigDlg dialog(kxtest::widgetServices());
        // Reset comes before Cancel to show that it changes just the widgets; the stored kernel
        // path must outlive it.
        QTest::mouseClick(push(&dialog, "&Reset To Defaults"), Qt::LeftButton);
        check(&dialog, "&Large Icons")->setChecked(true);
        check(&dialog, "Hide splash screen.")->setChecked(true);
        QTest::mouseClick(push(&dialog, "Cancel"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    QSettings settings;
    // filter() keeps the keys containing "kernel/". The one left is the kernel/kernel set above; a
    // second would mean that Reset or Cancel had written something.
    EXPECT_EQ(settings.allKeys().filter("kernel/").size(), 1);
    EXPECT_EQ(settings.value("kernel/kernel").toString(), QStringLiteral("/opt/k/kalix"));
    EXPECT_FALSE(settings.contains("ui/bigicons"));
    EXPECT_FALSE(settings.contains("ui/hidesplash"));
}

TEST(ConfigDlg, ResetThenOkStoresTheDefaults)
{
    kxtest::WidgetServices& app = kxtest::widgetServices();
    // Slots 0 and 1 hold the kernel and library paths. Giving them values other than the defaults
    // makes the effect of Reset visible.
    app.kernelPaths[0] = QStringLiteral("/opt/k/kalix");
    app.kernelPaths[1] = QStringLiteral("/opt/k/lib");
    // Without a stored argument the empty result at the end would prove nothing about Reset.
    QSettings().setValue("kernel/args", "-q");
    ConfigDlg dialog(kxtest::widgetServices());
    EXPECT_EQ(buddy<KxFileEdit>(&dialog, "&Kernel:")->fileName(), QStringLiteral("/opt/k/kalix"));
    EXPECT_EQ(buddy<KxFileEdit>(&dialog, "&Library Path:")->mode(), KxFileEdit::Directory);
    QTest::mouseClick(push(&dialog, "&Reset To Defaults"), Qt::LeftButton);
    dialog.accept();
    QSettings settings;
    // The expected paths are asked of the services, with true as argument, instead of being
    // spelled out, so the test follows the services if their defaults change.
    EXPECT_EQ(settings.value("kernel/kernel").toString(), app.kernelExePath(true));
    EXPECT_EQ(settings.value("kernel/lib").toString(), app.kernelLibPath(true));
    EXPECT_EQ(settings.value("kernel/modules").toString(), app.kernelModulesPath(true));
    EXPECT_EQ(settings.value("kernel/userinit").toString(), app.kernelUserinitPath(true));
    EXPECT_EQ(settings.value("kernel/args").toString(), QString());
    // The services object is shared by the tests, so paths left here would show up in dialogs
    // built later.
    app.kernelPaths[0].clear();
    app.kernelPaths[1].clear();
}

TEST(ConfigDlg, RestartMessageOnlyWhenOpenGLIsSwitchedBackOn)
{
    kxtest::WidgetServices* app = &kxtest::widgetServices();
    int shown = 0;
    QString text;
    // Arms a watcher that counts the message box, keeps its text and accepts it, since nobody else
    // would close a modal box. It must be armed before accept() is called. The lambda writes to
    // locals by reference, so the watcher must not outlive this test.
    auto expectMessage = [&] {
        return whenModal<QMessageBox>([&](QMessageBox* box) {
            ++shown;
            text = box->text();
            box->accept();
        });
    };

    // OpenGL on: nothing is said.
    app->setEnableOpenGL(true);
    // One watcher covers both silent cases. QPointer becomes null if the timer is destroyed first,
    // and the later delete then does nothing.
    QPointer<QTimer> waiting = expectMessage();
    {
        ConfigDlg dialog(kxtest::widgetServices());
        EXPECT_FALSE(check(&dialog, "&Disable OpenGL")->isChecked());
        dialog.accept();
    }
    // OpenGL off and the box still checked: nothing is said either.
    app->setEnableOpenGL(false);
    {
        ConfigDlg dialog(kxtest::widgetServices());
        // The box is the inverse of the setting: OpenGL off shows it checked, OpenGL on shows it
        // unchecked.
        EXPECT_TRUE(check(&dialog, "&Disable OpenGL")->isChecked());
        dialog.accept();
    }
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(app->enableOpenGL());
    // This watcher has seen no box and would still be waiting. Left alive, it could take the next
    // message along with the new watcher.
    delete waiting;

    // Cleared while off: one message, then OpenGL is on.
    waiting = expectMessage();
    {
        ConfigDlg dialog(kxtest::widgetServices());
        check(&dialog, "&Disable OpenGL")->setChecked(false);
        dialog.accept();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text, QStringLiteral("You must restart Kalix to enable OpenGL."));
    EXPECT_TRUE(app->enableOpenGL());
    delete waiting;

    // Hiding help buttons goes through the application.
    {
        ConfigDlg dialog(kxtest::widgetServices());
        check(&dialog, "Hide help buttons in dialogs.")->setChecked(true);
        dialog.accept();
    }
    EXPECT_FALSE(app->showContextHelpButtons());
    // Restores the shared services, so that dialogs in later tests have their help buttons again.
    app->setShowContextHelpButtons(true);
}

TEST(ConfigDlg, EachCategoryShowsItsPage)
{
    ConfigDlg dialog(kxtest::widgetServices());
    // isVisible() is true only when the ancestors are shown too, so the page checks need the
    // dialog on screen.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QListWidget*>();
    auto* pages = dialog.findChild<QStackedLayout*>();
    ASSERT_TRUE(list && pages);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());
    // Both arrays are indexed by row. The Notebook row has no control to look for, hence the null.
    const char* const names[4] = {"Notebook", "User Interface", "Fonts", "Kernel"};
    const char* const controls[4] = {nullptr, "&Web Browser:", "&Generic Serif:", "&Kernel:"};
    // Row 0 is current at the start, so it comes last; in this order each click moves to a
    // different row.
    for (int row : {2, 1, 3, 0}) {
        QListWidgetItem* item = list->item(row);
        EXPECT_EQ(item->text(), QLatin1String(names[row]));
        // Item views take mouse events on their viewport, and visualItemRect() is in viewport
        // coordinates, so the centre can be used directly.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
        EXPECT_EQ(pages->currentIndex(), row) << names[row];
        if (controls[row]) {
            EXPECT_TRUE(buddy(&dialog, controls[row])->isVisible()) << names[row];
        }
    }
    list->clearSelection();
    EXPECT_EQ(pages->currentIndex(), 3);
}

TEST(ConfigDlg, UnitsComboHoldsTheUnitNumber)
{
    // The stored number is also the combo's index: 1 shows "pt", and choosing "in" selects index
    // 3, which OK stores as 3.
    QSettings().setValue("ui/units", 1);
    {
        ConfigDlg dialog(kxtest::widgetServices());
        auto* combo = buddy<QComboBox>(&dialog, "&Units:");
        ASSERT_TRUE(combo);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("px"));
        EXPECT_EQ(combo->itemText(3), QStringLiteral("in"));
        EXPECT_EQ(combo->currentText(), QStringLiteral("pt"));
        EXPECT_EQ(dialog.units(), Unit(Unit::pt));
        dialog.setUnits(Unit(Unit::in));
        EXPECT_EQ(combo->currentIndex(), 3);
        dialog.accept();
    }
    EXPECT_EQ(QSettings().value("ui/units").toInt(), 3);
    // An unknown stored number, or a text that is no number, shows no entry
    // and stays stored.
    for (QVariant const& stored : {QVariant(9), QVariant(QStringLiteral("in")), QVariant(QStringLiteral("2.5"))}) {
        // 9 is beyond the four entries, "in" is the text of an entry but no number, and "2.5" is
        // no whole number. Each must give index -1, and OK must then leave the key alone instead
        // of storing -1.
        QSettings().setValue("ui/units", stored);
        {
            ConfigDlg dialog(kxtest::widgetServices());
            EXPECT_EQ(buddy<QComboBox>(&dialog, "&Units:")->currentIndex(), -1) << stored.toString().toStdString();
            dialog.accept();
        }
        // Compared as text, because the cases mix a number with strings.
        EXPECT_EQ(QSettings().value("ui/units").toString(), stored.toString());
    }
    // 2 is also what the dialog stores when the key is missing, so later tests meet the usual
    // unit.
    QSettings().setValue("ui/units", 2);
}

namespace {

// Presses OK (or Cancel) in the default formats dialog once it is up,
// after switching the normal characters to bold.
void answerDefaultFormats(bool ok)
{
    // Must be called before the click that opens the dialog. The zero timer then fires in the
    // modal dialog's own event loop, while the click is still being handled.
    QTimer::singleShot(0, [ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Default Formats");
        // The click toggles bold, so a format that is already bold becomes normal.
        for (QToolButton* b : dialog->findChildren<QToolButton*>())
            if (b->toolTip() == "Bold")
                b->click();
        QTest::mouseClick(push(dialog, ok ? "OK" : "Cancel"), Qt::LeftButton);
    });
}

QString userDefaultsPath() { return kxtest::widgetServices().appDataDir() + "/" + kNotebookSettingsFileName; }

// Reads the services' loaded defaults, not the file or the dialog, so a change shows up here only
// once the services hold it.
int bodyWeight() { return kxtest::widgetServices().defaultNotebookSettings()->defaultCharFormat(Zel::tok_body).fontWeight(); }

} // namespace

TEST(ConfigDlg, DefaultFormatsAreSavedOnlyOnOk)
{
    // Removing the file and then reloading gives a baseline without user defaults. The weight has
    // to be read after both steps.
    QFile::remove(userDefaultsPath());
    kxtest::widgetServices().reloadDefaultNotebookSettings();
    int const weight = bodyWeight();
    QPushButton* formats = nullptr;

    // Cancel writes nothing, even after the Default Formats dialog was accepted.
    {
        ConfigDlg dialog(kxtest::widgetServices());
        formats = push(&dialog, "Formats...");
        ASSERT_TRUE(formats && formats->isEnabled());
        answerDefaultFormats(true);
        QTest::mouseClick(formats, Qt::LeftButton);
        QTest::mouseClick(push(&dialog, "Cancel"), Qt::LeftButton);
    }
    // The accepted formats lived in the configuration dialog alone: neither the file nor the
    // loaded defaults may have changed.
    EXPECT_FALSE(QFile::exists(userDefaultsPath()));
    EXPECT_EQ(bodyWeight(), weight);

    // A cancelled Default Formats dialog leaves nothing to save.
    {
        ConfigDlg dialog(kxtest::widgetServices());
        answerDefaultFormats(false);
        QTest::mouseClick(push(&dialog, "Formats..."), Qt::LeftButton);
        QTest::mouseClick(push(&dialog, "OK"), Qt::LeftButton);
    }
    EXPECT_FALSE(QFile::exists(userDefaultsPath()));

    // OK saves the defaults and reloads them for the next notebook.
    {
        ConfigDlg dialog(kxtest::widgetServices());
        answerDefaultFormats(true);
        QTest::mouseClick(push(&dialog, "Formats..."), Qt::LeftButton);
        QTest::mouseClick(push(&dialog, "OK"), Qt::LeftButton);
    }
    EXPECT_TRUE(QFile::exists(userDefaultsPath()));
    // Compares boldness, not exact weights, as the click toggles it: a body of normal weight gives
    // true against false, and one that starts bold gives false against true.
    EXPECT_NE(bodyWeight() >= QFont::Bold, weight >= QFont::Bold);
    // Deleting the file is not enough, since the toggled format is still loaded; the reload drops
    // it from the shared services.
    QFile::remove(userDefaultsPath());
    kxtest::widgetServices().reloadDefaultNotebookSettings();
}
