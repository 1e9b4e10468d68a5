/*
 * Runs the dock that shows one pane at a time from a stack, making each pane on first use. Menu
 * choices, commands, plot views and stored preferences lead to showPaneAt, which calls makePane,
 * raises the page and brings title and menu into line. setUIMode decides which panes are offered,
 * remembers the last pane of each mode and swaps an unfitting one for a blank page. The plot panes
 * come from factories and hooks shared by all side bars, any of which may be absent, so each is
 * tested before it is called.
 */
#include "sidebar.h"

#include "application.h"
#include "commandpane.h"
#include "mainwindow.h"
#include "notebookwindow.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "replacepane.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

// These strings are the panes' object names, the keys of showPane and pane, and the value stored
// in the settings. After a rename, a stored choice would match no pane.
const QString SideBar::kReplacePaneName = QStringLiteral("ReplaceBar");
const QString SideBar::kCommandPaneName = QStringLiteral("CommandBar");
const QString SideBar::kPlotEditPaneName = QStringLiteral("PlotEditBar");
const QString SideBar::kPlotCameraPaneName = QStringLiteral("PlotCameraBar");

namespace {

// A local static is built on first use, so panes can be installed even during the start-up of
// other static objects.
SideBarPlotPanes& installedPlotPanes()
{
    static SideBarPlotPanes panes;
    return panes;
}

// Pairs each command name with the method that runs it and the one that updates its state;
// command() looks names up here.
const CommandEntry<SideBar> kSideBarCommands[] = {
    {"showCommandBar", &SideBar::showCommandBar, nullptr, &SideBar::showCommandBarUpdate, false},
    {"editReplace", &SideBar::editReplace, nullptr, &SideBar::editReplaceUpdate, false},
    {"editFindAgain", &SideBar::editFindAgain, nullptr, &SideBar::editFindAgainUpdate, false},
    {"showPlotObjects", &SideBar::showPlotObjects, nullptr, &SideBar::showPlotObjectsUpdate, false},
    {"showPlotCameraControl", &SideBar::showPlotCameraControl, nullptr,
     &SideBar::showPlotCameraControlUpdate, false},
    {"viewPlotHideDefaults", &SideBar::viewPlotHideDefaults, nullptr,
     &SideBar::viewPlotHideDefaultsUpdate, true},
};

// The dock's own title bar: the title, the pane chooser and the float and
// close buttons that the dock's features allow.
class SideBarTitle : public QWidget {
public:
    explicit SideBarTitle(SideBar* bar) : QWidget(bar)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 1, 1, 1);
        layout->setSpacing(1);
        mLabel = new QLabel(bar->windowTitle(), this);
        mChooser = new QToolButton(this);
        mChooser->setObjectName(QStringLiteral("paneChooser"));
        mChooser->setAutoRaise(true);
        // Without focus on click, using the title bar leaves the keys where they were, for
        // instance in the sheet.
        mChooser->setFocusPolicy(Qt::NoFocus);
        mFloatButton = makeButton(QStyle::SP_TitleBarNormalButton, SideBar::tr("Float"));
        mCloseButton = makeButton(QStyle::SP_TitleBarCloseButton, SideBar::tr("Close"));
        layout->addWidget(mLabel, 1);
        layout->addWidget(mChooser);
        layout->addWidget(mFloatButton);
        layout->addWidget(mCloseButton);
        // The label has no other source of text, so a setWindowTitle on the dock is enough to
        // rename the pane shown.
        connect(bar, &QWidget::windowTitleChanged, mLabel, &QLabel::setText);
        connect(mFloatButton, &QToolButton::clicked, bar,
                [bar] { bar->setFloating(!bar->isFloating()); });
        // Goes to closePane and not to close(), because closing find and replace may only switch
        // panes.
        connect(mCloseButton, &QToolButton::clicked, bar, &SideBar::closePane);
        connect(bar, &QDockWidget::featuresChanged, this, &SideBarTitle::followFeatures);
        // The signal reports later changes only, so the present features are applied once by hand.
        followFeatures(bar->features());
    }

    QToolButton* chooser() const { return mChooser; }

private:
    QLabel* mLabel;
    QToolButton* mChooser;
    QToolButton* mFloatButton;
    QToolButton* mCloseButton;

    QToolButton* makeButton(QStyle::StandardPixmap picture, const QString& tip)
    {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(picture, nullptr, this));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }

    void followFeatures(QDockWidget::DockWidgetFeatures features)
    {
        mFloatButton->setVisible(features & QDockWidget::DockWidgetFloatable);
        mCloseButton->setVisible(features & QDockWidget::DockWidgetClosable);
    }
};

struct PaneText {
    const char* text;
    const char* whatsThis;
};

// Rows must stand in the order of the pane indexes, since the constructor gives row i to
// mActions[i]. The macro only marks the texts for translation; tr() in the constructor looks them
// up.
const PaneText kPaneTexts[] = {
    {QT_TRANSLATE_NOOP("SideBar", "&Find and Replace"),
     QT_TRANSLATE_NOOP("SideBar", "Show find and replace sidebar.")},
    {QT_TRANSLATE_NOOP("SideBar", "&Command Bar"),
     QT_TRANSLATE_NOOP("SideBar", "Show commands sidebar.")},
    {QT_TRANSLATE_NOOP("SideBar", "&Object Browser"),
     QT_TRANSLATE_NOOP("SideBar", "Show graphics object browser sidebar.")},
    {QT_TRANSLATE_NOOP("SideBar", "&Camera Control"),
     QT_TRANSLATE_NOOP("SideBar", "Show camera control sidebar.")},
};

// Modes are bit flags, so any plot bit makes the result true.
bool isPlotMode(int mode)
{
    return mode & (kUIPlot2D | kUIPlot3D);
}

}  // namespace

// Side bars that already exist keep the panes they have made, and their menu entries follow only
// at the next change of mode.
void SideBar::setPlotPanes(const SideBarPlotPanes& panes)
{
    installedPlotPanes() = panes;
}

const SideBarPlotPanes& SideBar::plotPanes()
{
    return installedPlotPanes();
}

SideBar::SideBar(QWidget* parent) : QDockWidget(parent)
{
    // QMainWindow saves and restores dock positions by object name, so this name has to stay the
    // same between runs.
    setObjectName(QStringLiteral("SideBar"));
    setWindowTitle(tr("Sidebar"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFloating(false);

    auto* title = new SideBarTitle(this);
    QToolButton* chooser = title->chooser();
    chooser->setIcon(QIcon(theApp()->uiPixmap(QStringLiteral("chooseSideBar.png"))));
    chooser->setToolTip(tr("Select Pane"));
    chooser->setWhatsThis(tr("Select a sidebar pane from this menu."));
    connect(chooser, &QToolButton::clicked, this, &SideBar::popupPanesMenu);
    setTitleBarWidget(title);

    mPaneGroup = new QActionGroup(this);
    mPaneGroup->setExclusive(true);
    // triggered comes from a user's choice and not from setChecked, so the setChecked call in
    // showPaneAt does not lead back here.
    connect(mPaneGroup, &QActionGroup::triggered, this, qOverload<QAction*>(&SideBar::showPane));
    for (int i = 0; i < kPaneCount; ++i) {
        mActions[i] = new QAction(tr(kPaneTexts[i].text), this);
        mActions[i]->setWhatsThis(tr(kPaneTexts[i].whatsThis));
        mActions[i]->setCheckable(true);
        mPaneGroup->addAction(mActions[i]);
    }
    mPanesMenu = new QMenu(this);
    for (QAction* action : mActions)
        mPanesMenu->addAction(action);

    mStack = new QStackedWidget(this);
    // The first page added becomes the current one, so the side bar starts blank and makes no pane
    // until one is asked for.
    mBlankPage = new QWidget(mStack);
    mStack->addWidget(mBlankPage);
    setWidget(mStack);
    // Comes last because it reads the stack and the blank page and sets the visibility of every
    // action.
    setUIMode(kUIText);
}

// The index is not checked and must lie from 0 to kPaneCount - 1. The order here has to match the
// pane indexes too.
const QString& SideBar::paneName(int index)
{
    static const QString* names[] = {&kReplacePaneName, &kCommandPaneName, &kPlotEditPaneName,
                                     &kPlotCameraPaneName};
    return *names[index];
}

// A plot pane fits only when its factory is installed, which keeps its menu entry hidden and its
// command disabled otherwise. An index of -1 from paneIndex fits no mode.
bool SideBar::paneInMode(int index, int mode)
{
    switch (index) {
    case kReplace:
    case kCommand:
        return mode & kUIText;
    case kPlotEdit:
        return isPlotMode(mode) && bool(plotPanes().makeEditPane);
    case kPlotCamera:
        return (mode & kUIPlot3D) && bool(plotPanes().makeCameraPane);
    default:
        return false;
    }
}

QWidget* SideBar::paneAt(int index) const
{
    switch (index) {
    case kReplace:
        return mReplacePane;
    case kCommand:
        return mCommandPane;
    case kPlotEdit:
        return mPlotEditPane;
    case kPlotCamera:
        return mPlotCameraPane;
    default:
        return nullptr;
    }
}

// The test of page matters because paneAt gives null for panes not made yet, and a null page would
// match the first of them. The blank page yields -1.
int SideBar::paneIndex(QWidget* page) const
{
    for (int i = 0; i < kPaneCount; ++i)
        if (page && page == paneAt(i))
            return i;
    return -1;
}

// Null means either an unknown name or a pane that has not been made; asking does not make it.
QWidget* SideBar::pane(const QString& name) const
{
    for (int i = 0; i < kPaneCount; ++i)
        if (name == paneName(i))
            return paneAt(i);
    return nullptr;
}

QAction* SideBar::paneAction(const QString& name) const
{
    for (int i = 0; i < kPaneCount; ++i)
        if (name == paneName(i))
            return mActions[i];
    return nullptr;
}

// Can be called repeatedly, as a pane is made once and then returned from its member. Null comes
// back when a plot factory is absent or returns nothing, and the stack is then unchanged. Making a
// pane does not raise it.
QWidget* SideBar::makePane(int index)
{
    if (QWidget* existing = paneAt(index))
        return existing;
    QWidget* made = nullptr;
    switch (index) {
    case kReplace:
        made = mReplacePane = new ReplacePane(this, mStack);
        break;
    case kCommand:
        made = mCommandPane = new CommandPane(this, mStack);
        break;
    case kPlotEdit:
        if (plotPanes().makeEditPane)
            made = mPlotEditPane = plotPanes().makeEditPane(mStack);
        break;
    case kPlotCamera:
        if (plotPanes().makeCameraPane)
            made = mPlotCameraPane = plotPanes().makeCameraPane(mStack);
        break;
    default:
        break;
    }
    if (!made)
        return nullptr;
    // currenPaneName reads this name back, so it must be set for factory-made panes as well.
    made->setObjectName(paneName(index));
    mStack->addWidget(made);
    return made;
}

// Does not ask whether the pane fits the mode; callers and the command updates take care of that.
// If the pane cannot be made, the side bar stays as it was.
void SideBar::showPaneAt(int index)
{
    QWidget* shown = makePane(index);
    if (!shown)
        return;
    // The notebook may have become read-only or begun an evaluation while the pane was out of
    // sight.
    if (index == kReplace)
        mReplacePane->updateButtons();
    mStack->setCurrentWidget(shown);
    // An explicit choice replaces the pane that was waiting behind the blank page.
    mBlankedPane = nullptr;
    shown->updateGeometry();
    setWindowTitle(shown->windowTitle());
    mActions[index]->setChecked(true);
    // Opens the side bar if it was closed, so code that must not open it has to test isVisible
    // first.
    show();
}

Notebook* SideBar::notebook() const
{
    // The dock's parent stays the window also while the side bar floats.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* window = qobject_cast<NotebookWindow*>(w))
            return window->notebook();
    return nullptr;
}

// A name that matches no pane, such as an outdated one from the settings, changes nothing.
void SideBar::showPane(const QString& name)
{
    for (int i = 0; i < kPaneCount; ++i) {
        if (name == paneName(i)) {
            showPaneAt(i);
            return;
        }
    }
}

void SideBar::showPane(QAction* action)
{
    for (int i = 0; i < kPaneCount; ++i)
        if (action == mActions[i])
            showPaneAt(i);
}

QString SideBar::currenPaneName() const
{
    QWidget* page = mStack->currentWidget();
    return page && page != mBlankPage ? page->objectName() : QString();
}

void SideBar::closePane()
{
    // The title names the pane: closing find and replace brings the command
    // bar back, and the keys go to the sheet; closing another pane closes
    // the side bar.
    if (mReplacePane && mStack->currentWidget() == mReplacePane && paneInMode(kCommand, mUiMode)) {
        // Needs a mode that offers the command bar; in a purely plot mode, closing find and
        // replace closes the whole side bar.
        showPaneAt(kCommand);
        Notebook* nb = notebook();
        if (nb && nb->edit())
            nb->edit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    close();
}

void SideBar::popupPanesMenu()
{
    // The menu is placed at the button that sent the signal, so a direct call without a sender
    // does nothing. The choice itself arrives through mPaneGroup.
    auto* anchor = qobject_cast<QWidget*>(sender());
    if (!anchor || !mPanesMenu)
        return;
    mPanesMenu->exec(popupPosition(anchor, mPanesMenu));
}

void SideBar::showReplacePane()
{
    showPaneAt(kReplace);
}

void SideBar::showCommandPane()
{
    showPaneAt(kCommand);
}

void SideBar::showPlotEditPane()
{
    showPaneAt(kPlotEdit);
}

void SideBar::showPlotCameraPane()
{
    showPaneAt(kPlotCamera);
}

void SideBar::setUIMode(int mode)
{
    // Repeating the current mode does nothing, except for mode 0, which is always worked through.
    if (mode == mUiMode && mode != 0)
        return;
    // Must run before mUiMode changes, so the pane is filed under the mode being left. A blank
    // page is filed as an empty name, which later selects the mode's default pane.
    if (mUiMode != 0)
        mLastPane[mUiMode] = currenPaneName();
    mUiMode = mode;
    for (int i = 0; i < kPaneCount; ++i)
        mActions[i]->setVisible(paneInMode(i, mode));
    // A pane that does not fit the mode gives way to the blank page and
    // comes back with a mode it fits.
    QWidget* current = mStack->currentWidget();
    // With the blank page in front, the pane to judge is the one it replaced. Going from text to
    // plot mode puts the command bar into mBlankedPane; going back to text finds that it fits and
    // raises it again.
    if (current == mBlankPage)
        current = mBlankedPane;
    if (current && paneInMode(paneIndex(current), mode)) {
        mStack->setCurrentWidget(current);
        setWindowTitle(current->windowTitle());
        mBlankedPane = nullptr;
    } else if (current) {
        mBlankedPane = current;
        mStack->setCurrentWidget(mBlankPage);
        setWindowTitle(tr("Sidebar"));
    }
    // A closed side bar stops here, because showPaneAt would open it.
    if (!isVisible())
        return;
    // A mode seen for the first time has no entry and gets its default: the object browser for
    // plots, the command bar otherwise. Without a factory for the object browser, showPaneAt
    // changes nothing.
    const QString last = mLastPane.value(mode);
    if (!last.isEmpty())
        showPane(last);
    else if (isPlotMode(mode))
        showPaneAt(kPlotEdit);
    else
        showPaneAt(kCommand);
}

Command* SideBar::command(const QString& name, const QString& argument)
{
    return bindCommand(this, kSideBarCommands, name, argument);
}

void SideBar::editReplace()
{
    showReplacePane();
    // The user came to type what to find.
    if (mReplacePane) {
        mReplacePane->findEdit()->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it, while Return searches for it again.
        mReplacePane->findEdit()->selectAll();
    }
}

void SideBar::editFindAgain()
{
    // Searches with the pane's present text and options without raising it, so this also works
    // while another pane is in front.
    if (mReplacePane)
        mReplacePane->find();
}

void SideBar::showCommandBar()
{
    showCommandPane();
}

void SideBar::showPlotObjects()
{
    showPlotEditPane();
}

void SideBar::showPlotCameraControl()
{
    showPlotCameraPane();
}

void SideBar::viewPlotHideDefaults()
{
    if (mPlotEditPane && plotPanes().hideDefaults)
        plotPanes().hideDefaults(mPlotEditPane);
}

void SideBar::showCommandBarUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kCommand, mUiMode));
}

void SideBar::editReplaceUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kReplace, mUiMode));
}

void SideBar::editFindAgainUpdate(Command& cmd)
{
    // There is nothing to repeat until the pane has been made and holds a text.
    cmd.setEnabled(mReplacePane && !mReplacePane->findText().isEmpty());
}

void SideBar::showPlotObjectsUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kPlotEdit, mUiMode));
}

void SideBar::showPlotCameraControlUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kPlotCamera, mUiMode));
}

void SideBar::viewPlotHideDefaultsUpdate(Command& cmd)
{
    // Without the pane or the hook, the command is left in the state it came with.
    if (mPlotEditPane && plotPanes().hideDefaultsUpdate)
        plotPanes().hideDefaultsUpdate(mPlotEditPane, cmd);
}

// Asks the installed hook for the document behind the view and whether it is 3D, then hands the
// document to the object browser and a 3D view to the camera pane. A null view, or one without a
// document, clears both panes, so they do not hold on to the previous plot.
void SideBar::setActivePlotView(QWidget* view)
{
    const SideBarPlotPanes& panes = plotPanes();
    bool is3d = false;
    PlotDom::PlotDocument* document =
        view && panes.viewDocument ? panes.viewDocument(view, &is3d) : nullptr;
    if (document) {
        setActivePlotDocument(document);
        // The camera pane is made and given the view but not raised, so the object browser stays
        // in front in a plot mode.
        if (is3d && makePane(kPlotCamera) && panes.setView)
            panes.setView(mPlotCameraPane, view);
        return;
    }
    if (mPlotEditPane && panes.setDocument)
        panes.setDocument(mPlotEditPane, nullptr);
    if (mPlotCameraPane && panes.setView)
        panes.setView(mPlotCameraPane, nullptr);
}

void SideBar::setActivePlotDocument(PlotDom::PlotDocument* document)
{
    const SideBarPlotPanes& panes = plotPanes();
    // Clearing touches an existing pane only; none is made just to be empty.
    if (!document) {
        if (mPlotEditPane && panes.setDocument)
            panes.setDocument(mPlotEditPane, nullptr);
        return;
    }
    if (!makePane(kPlotEdit))
        return;
    if (panes.setDocument)
        panes.setDocument(mPlotEditPane, document);
    // Outside a plot mode the pane gets its document in the background and the page in front
    // stays.
    if (isPlotMode(mUiMode))
        showPaneAt(kPlotEdit);
}

void SideBar::readPreferences()
{
    const QString name =
        QSettings().value(QStringLiteral("sidebar/pane"), kCommandPaneName).toString();
    // showPane would open a closed side bar, so the stored pane is applied only when the bar is
    // already visible.
    if (isVisible())
        showPane(name);
}

void SideBar::savePreferences()
{
    QSettings().setValue(QStringLiteral("sidebar/pane"), currenPaneName());
}
