// Help page tests: the fixture help files, a help document in a plain
// window with the setup the help window gives it, and warnings caught.
#ifndef KALIX_TESTS_KXHELP_PAGES_TEST_H
#define KALIX_TESTS_KXHELP_PAGES_TEST_H

#include "help/helpdocument.h"
#include "helpindex/helpindex.h"
#include "help/sheetbrowser.h"

#include "../../kxsheet/boxanswer.h"
#include "../../support/warning_collector.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

// Readable values in failures.
inline void PrintTo(QString const& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(QStringList const& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(QUrl const& u, std::ostream* os)
{
    *os << '<' << u.toString().toStdString() << '>';
}


// The share of dark pixels in an image: text drawn there.
inline double inkShare(QImage const& image)
{
    QImage const gray = image.convertToFormat(QImage::Format_Grayscale8);
    long dark = 0;
    for (int y = 0; y < gray.height(); ++y) {
        uchar const* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            dark += line[x] < 128;
    }
    return double(dark) / (double(gray.width()) * gray.height());
}

// A new empty folder below the private home.
QString makeTempDir();

// Runs the answer on the next modal dialog as soon as it shows.
inline void answerDialog(std::function<void(QDialog*)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start(10);
}
// A packed fixture help file ("refbook", "extras", "guide").
QString fixtureHelpFile(QString const& name);
QList<QFileInfo> fixtureHelpFiles();
// The guide, refbook and chapter fixtures installed as the application's
// help files; the application reads that list once a run, so every test of
// the run installs the same three.
void installAppHelpFiles();

// The setup of the pages: the fixture help files installed, commands of
// the application's class; inputs go to inserted (and canInsert says
// whether a notebook window takes them) unless a test sets its own.
struct PageSetup {
    PageSetup();
    PageSetup(PageSetup const&) = delete;
    PageSetup& operator=(PageSetup const&) = delete;
    HelpIndexSetup setup;
    QStringList inserted;
    bool canInsert = true;
};

// A plain window holding a help document with an empty help archive, as
// the help window makes it.
struct PageWindow {
    explicit PageWindow(HelpIndexSetup const& setup, QSize size = QSize(500, 300));
    ~PageWindow();
    // The texts of the message boxes shown (each answered at once).
    QStringList boxes() const;
    std::unique_ptr<BoxAnswer> answer = std::make_unique<BoxAnswer>();
    std::unique_ptr<QWidget> window;
    QPointer<HelpDocument> doc;
    SheetBrowser* browser() const { return doc ? doc->browser() : nullptr; }
};

// The help index of the refbook and extras fixtures, built in a new data
// folder.
std::unique_ptr<HelpIndex> makeFixtureIndex(QString const& dataDir);

#endif
