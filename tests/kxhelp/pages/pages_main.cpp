// One Application for the run (frontend_main), the fixture help files and
// the plain window of the page tests.
#include "pages_test.h"

#include "frontend_main.h"

#include "shell/application.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The shipped user-interface data: pictures, the notebook defaults and the
// notebook window's menus.
void useShippedUIData()
{
    // The setting stands only around openUIData() and is removed right after it, so that nothing
    // later in the run finds it in the stored settings.
    QSettings().setValue(QStringLiteral("ui/uifile"), QStringLiteral(KALIX_UI_DATA));
    if (!theApp()->openUIData())
        std::abort();
    QSettings().remove(QStringLiteral("ui/uifile"));
    theApp()->createListCommands();
}

} // namespace

namespace kxtest {
// The hook is handed over as a function pointer, so theApp() is not touched while the globals are
// being initialised.
FrontendMain const kFrontendMain = {"kxhelp-pages", nullptr, nullptr, useShippedUIData, nullptr};
} // namespace kxtest

QString makeTempDir()
{
    // mkdtemp() writes the six characters it chose over the X's in place, so the template has to
    // be a writable byte array.
    QByteArray name = QFile::encodeName(QDir::homePath() + QStringLiteral("/tmpXXXXXX"));
    if (!mkdtemp(name.data()))
        std::abort();
    return QFile::decodeName(name);
}

QString fixtureHelpFile(QString const& name)
{
    // The name comes without its suffix: "guide" becomes guide.zelhlp in the folder that
    // KXHELP_FIXTURES names.
    return QFile::decodeName(qgetenv("KXHELP_FIXTURES")) + QLatin1Char('/') + name + QStringLiteral(".zelhlp");
}

QList<QFileInfo> fixtureHelpFiles()
{
    return {QFileInfo(fixtureHelpFile("refbook")), QFileInfo(fixtureHelpFile("extras")),
            QFileInfo(fixtureHelpFile("guide"))};
}

void installAppHelpFiles()
{
    static bool done = false;
    if (done)
        return;
    // Later calls return at once, so a test that overwrites help/path does not get it back by
    // calling this again.
    done = true;
    QString const helpDir = makeTempDir();
    QDir().mkpath(helpDir + "/en");
    for (char const* name : {"guide", "refbook", "chapter"})
        QFile::copy(fixtureHelpFile(name), helpDir + "/en/" + name + ".zelhlp");
    QSettings().setValue("help/path", QStringList(helpDir));
    QSettings().setValue("help/lang", "en");
}

PageSetup::PageSetup()
{
    setup.dataDir = makeTempDir();
    setup.helpFiles = [] { return fixtureHelpFiles(); };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    // Pages open also from the chapter fixture, which no index holds.
    setup.helpFilePath = [](QString const& name) {
        // Compares the bare file name with its suffix, such as "guide.zelhlp"; a name that matches
        // none of the four files gives an empty string.
        QList<QFileInfo> files = fixtureHelpFiles();
        files << QFileInfo(fixtureHelpFile("chapter"));
        for (QFileInfo const& info : files)
            if (info.fileName() == name)
                return info.absoluteFilePath();
        return QString();
    };
    // This lambda and the next hold a pointer to the PageSetup, so it must outlive each window
    // made from its setup. The flag is read at each call, which lets a test switch it while a
    // window is open.
    setup.canInsertInput = [this] { return canInsert; };
    setup.insertInput = [this](QString const& text) {
        inserted.append(text);
        return true;
    };
}

PageWindow::PageWindow(HelpIndexSetup const& setup, QSize size) : window(std::make_unique<QWidget>())
{
    doc = HelpDocument::create(window.get(), setup);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(doc->browser());
    window->resize(size);
    if (!doc->newDocument())
        std::abort();
    window->show();
    // Tests grab the window and send mouse events by position, so it has to be on screen first. A
    // constructor cannot use the fatal test assertions, hence the abort.
    if (!QTest::qWaitForWindowExposed(window.get()))
        std::abort();
}

PageWindow::~PageWindow() = default;

QStringList PageWindow::boxes() const
{
    return answer->texts;
}

std::unique_ptr<HelpIndex> makeFixtureIndex(QString const& dataDir)
{
    QSettings().remove(QStringLiteral("help/versions"));
    HelpIndexSetup setup;
    setup.dataDir = dataDir;
    QList<QFileInfo> const files{QFileInfo(fixtureHelpFile("refbook")), QFileInfo(fixtureHelpFile("extras"))};
    // The list is captured by value because the lambda is called through the setup after this
    // function's locals may be gone.
    setup.helpFiles = [files] { return files; };
    setup.messageBoxTitle = QStringLiteral("Kalix");
    return std::make_unique<HelpIndex>(setup);
}
