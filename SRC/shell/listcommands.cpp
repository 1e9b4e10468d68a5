#include "listcommands.h"

#include "application.h"

#include <QFileInfo>

namespace {

// A name as menu text: an ampersand in it is shown, not taken for the
// mnemonic marker.
QString menuName(const QString& name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

OpenRecentFileCmd::OpenRecentFileCmd(int index, QObject* parent) : Command(parent), index_(index)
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
    if (index_ < files.size()) {
        const QString name = menuName(QFileInfo(files.at(index_)).fileName());
        setText(tr("&%1 %2").arg(index_ + 1).arg(name));
        setVisible(true);
    } else {
        setVisible(false);
    }
}

void OpenRecentFileCmd::openFile()
{
    // Shortcuts reach here while disabled: the entry is checked again.
    const QStringList& files = theApp()->recentFiles();
    if (index_ < files.size())
        emit open(files.at(index_));
}

void OpenRecentFileCmd::updateState()
{
    setEnabled(true);
}

ActivateWindowCmd::ActivateWindowCmd(int index, QObject* parent) : Command(parent), index_(index)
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
    if (index_ >= app->windowListSize()) {
        setVisible(false);
        return;
    }
    const QString name = menuName(app->windowNameAt(index_));
    setText(index_ < 10 ? tr("&%1 %2").arg(index_ + 1).arg(name) : name);
    setVisible(true);
}

void ActivateWindowCmd::activateWindow()
{
    Application* app = theApp();
    if (index_ < app->windowListSize())
        emit activate(app->windowAt(index_));
}

void ActivateWindowCmd::updateState()
{
    Application* app = theApp();
    if (index_ >= app->windowListSize())
        return;
    setEnabled(true);
    setChecked(app->windowAt(index_) == app->activeWindow());
}
