/*
 * Implements menu entries that each stand for one position in a list kept by the application,
 * recent files or open windows. An entry stores just its index and reads the list anew when it is
 * refreshed, triggered or has its state updated. Positions past the end of the list hide the
 * entry, so a menu can hold a fixed set of them.
 */
#include "listcommands.h"

#include "application.h"

#include <QFileInfo>

namespace {

// A name as menu text: an ampersand in it is shown, not taken for the
// mnemonic marker.
QString menuName(const QString& name)
{
    // "R&D.kq" becomes "R&&D.kq", which a menu displays as "R&D.kq".
    QString text = name;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

OpenRecentFileCmd::OpenRecentFileCmd(int index, QObject* parent) : Command(parent), mIndex(index)
{
    setVisible(false);
    QString tip = tr("Opens this recently used Notebook");
    setWhatsThis(tip);
    setStatusTip(tip);
    connect(this, &QAction::triggered, this, &OpenRecentFileCmd::openFile);
}

void OpenRecentFileCmd::updateFile()
{
    const QStringList& files = theApp()->recentFiles();
    if (mIndex < files.size()) {
        const QString name = menuName(QFileInfo(files.at(mIndex)).fileName());
        // Index 0 gives "&1 name". The number is filled in before the name, so a "%1" inside a
        // file name is not taken for a placeholder.
        setText(tr("&%1 %2").arg(mIndex + 1).arg(name));
        setVisible(true);
    } else {
        setVisible(false);
    }
}

void OpenRecentFileCmd::openFile()
{
    // Shortcuts reach here while disabled: the entry is checked again.
    const QStringList& files = theApp()->recentFiles();
    if (mIndex < files.size())
        emit open(files.at(mIndex));
}

void OpenRecentFileCmd::updateState()
{
    setEnabled(true);
}

ActivateWindowCmd::ActivateWindowCmd(int index, QObject* parent) : Command(parent), mIndex(index)
{
    setCheckable(true);
    setVisible(false);
    QString tip = tr("Activate the window of this Notebook");
    setWhatsThis(tip);
    setStatusTip(tip);
    connect(this, &QAction::triggered, this, &ActivateWindowCmd::activateWindow);
}

void ActivateWindowCmd::updateWindow()
{
    Application* app = theApp();
    if (mIndex >= app->windowListSize()) {
        setVisible(false);
        return;
    }
    const QString name = menuName(app->windowNameAt(mIndex));
    // Indexes 0 to 9 are numbered from 1; from index 10 on the bare name is shown.
    setText(mIndex < 10 ? tr("&%1 %2").arg(mIndex + 1).arg(name) : name);
    setVisible(true);
}

void ActivateWindowCmd::activateWindow()
{
    Application* app = theApp();
    if (mIndex < app->windowListSize())
        emit activate(app->windowAt(mIndex));
}

void ActivateWindowCmd::updateState()
{
    Application* app = theApp();
    // An entry past the end is hidden by updateWindow, so its state is left as it is.
    if (mIndex >= app->windowListSize())
        return;
    setEnabled(true);
    // Sets the check mark from the real active window, which also corrects the toggle a click
    // makes on a checkable action.
    setChecked(app->windowAt(mIndex) == app->activeWindow());
}
