#include "sidebar.h"

#include "application.h"
#include "commandpane.h"
#include "mainwindow.h"
#include "notebookwindow.h"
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

const QString SideBar::kReplacePaneName = QStringLiteral("ReplaceBar");
const QString SideBar::kCommandPaneName = QStringLiteral("CommandBar");
const QString SideBar::kPlotEditPaneName = QStringLiteral("PlotEditBar");
const QString SideBar::kPlotCameraPaneName = QStringLiteral("PlotCameraBar");

namespace {

SideBarPlotPanes& installedPlotPanes()
{
    static SideBarPlotPanes panes;
    return panes;
}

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
        label_ = new QLabel(bar->windowTitle(), this);
        chooser_ = new QToolButton(this);
        chooser_->setObjectName(QStringLiteral("paneChooser"));
        chooser_->setAutoRaise(true);
        chooser_->setFocusPolicy(Qt::NoFocus);
        floatButton_ = makeButton(QStyle::SP_TitleBarNormalButton, SideBar::tr("Float"));
        closeButton_ = makeButton(QStyle::SP_TitleBarCloseButton, SideBar::tr("Close"));
        layout->addWidget(label_, 1);
        layout->addWidget(chooser_);
        layout->addWidget(floatButton_);
        layout->addWidget(closeButton_);
        connect(bar, &QWidget::windowTitleChanged, label_, &QLabel::setText);
        connect(floatButton_, &QToolButton::clicked, bar,
                [bar] { bar->setFloating(!bar->isFloating()); });
        connect(closeButton_, &QToolButton::clicked, bar, &QWidget::close);
        connect(bar, &QDockWidget::featuresChanged, this, &SideBarTitle::followFeatures);
        followFeatures(bar->features());
    }

    QToolButton* chooser() const { return chooser_; }

private:
    QLabel* label_;
    QToolButton* chooser_;
    QToolButton* floatButton_;
    QToolButton* closeButton_;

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
        floatButton_->setVisible(features & QDockWidget::DockWidgetFloatable);
        closeButton_->setVisible(features & QDockWidget::DockWidgetClosable);
    }
};

struct PaneText {
    const char* text;
    const char* whatsThis;
};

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

bool isPlotMode(int mode)
{
    return mode & (kUIPlot2D | kUIPlot3D);
}

}  // namespace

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

    paneGroup_ = new QActionGroup(this);
    paneGroup_->setExclusive(true);
    connect(paneGroup_, &QActionGroup::triggered, this, qOverload<QAction*>(&SideBar::showPane));
    for (int i = 0; i < kPaneCount; ++i) {
        actions_[i] = new QAction(tr(kPaneTexts[i].text), this);
        actions_[i]->setWhatsThis(tr(kPaneTexts[i].whatsThis));
        actions_[i]->setCheckable(true);
        paneGroup_->addAction(actions_[i]);
    }
    panesMenu_ = new QMenu(this);
    for (QAction* action : actions_)
        panesMenu_->addAction(action);

    stack_ = new QStackedWidget(this);
    blankPage_ = new QWidget(stack_);
    stack_->addWidget(blankPage_);
    setWidget(stack_);
    setUIMode(kUIText);
}

const QString& SideBar::paneName(int index)
{
    static const QString* names[] = {&kReplacePaneName, &kCommandPaneName, &kPlotEditPaneName,
                                     &kPlotCameraPaneName};
    return *names[index];
}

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
        return replacePane_;
    case kCommand:
        return commandPane_;
    case kPlotEdit:
        return plotEditPane_;
    case kPlotCamera:
        return plotCameraPane_;
    default:
        return nullptr;
    }
}

int SideBar::paneIndex(QWidget* page) const
{
    for (int i = 0; i < kPaneCount; ++i)
        if (page && page == paneAt(i))
            return i;
    return -1;
}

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
            return actions_[i];
    return nullptr;
}

QWidget* SideBar::makePane(int index)
{
    if (QWidget* existing = paneAt(index))
        return existing;
    QWidget* made = nullptr;
    switch (index) {
    case kReplace:
        made = replacePane_ = new ReplacePane(this, stack_);
        break;
    case kCommand:
        made = commandPane_ = new CommandPane(this, stack_);
        break;
    case kPlotEdit:
        if (plotPanes().makeEditPane)
            made = plotEditPane_ = plotPanes().makeEditPane(stack_);
        break;
    case kPlotCamera:
        if (plotPanes().makeCameraPane)
            made = plotCameraPane_ = plotPanes().makeCameraPane(stack_);
        break;
    default:
        break;
    }
    if (!made)
        return nullptr;
    made->setObjectName(paneName(index));
    stack_->addWidget(made);
    return made;
}

void SideBar::showPaneAt(int index)
{
    QWidget* shown = makePane(index);
    if (!shown)
        return;
    if (index == kReplace)
        replacePane_->updateButtons();
    stack_->setCurrentWidget(shown);
    blankedPane_ = nullptr;
    shown->updateGeometry();
    setWindowTitle(shown->windowTitle());
    actions_[index]->setChecked(true);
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
        if (action == actions_[i])
            showPaneAt(i);
}

QString SideBar::currenPaneName() const
{
    QWidget* page = stack_->currentWidget();
    return page && page != blankPage_ ? page->objectName() : QString();
}

void SideBar::popupPanesMenu()
{
    auto* anchor = qobject_cast<QWidget*>(sender());
    if (!anchor || !panesMenu_)
        return;
    panesMenu_->exec(popupPosition(anchor, panesMenu_));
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
    if (mode == uiMode_ && mode != 0)
        return;
    if (uiMode_ != 0)
        lastPane_[uiMode_] = currenPaneName();
    uiMode_ = mode;
    for (int i = 0; i < kPaneCount; ++i)
        actions_[i]->setVisible(paneInMode(i, mode));
    // A pane that does not fit the mode gives way to the blank page and
    // comes back with a mode it fits.
    QWidget* current = stack_->currentWidget();
    if (current == blankPage_)
        current = blankedPane_;
    if (current && paneInMode(paneIndex(current), mode)) {
        stack_->setCurrentWidget(current);
        setWindowTitle(current->windowTitle());
        blankedPane_ = nullptr;
    } else if (current) {
        blankedPane_ = current;
        stack_->setCurrentWidget(blankPage_);
        setWindowTitle(tr("Sidebar"));
    }
    if (!isVisible())
        return;
    const QString last = lastPane_.value(mode);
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
}

void SideBar::editFindAgain()
{
    if (replacePane_)
        replacePane_->find();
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
    if (plotEditPane_ && plotPanes().hideDefaults)
        plotPanes().hideDefaults(plotEditPane_);
}

void SideBar::showCommandBarUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kCommand, uiMode_));
}

void SideBar::editReplaceUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kReplace, uiMode_));
}

void SideBar::editFindAgainUpdate(Command& cmd)
{
    cmd.setEnabled(replacePane_ && !replacePane_->findText().isEmpty());
}

void SideBar::showPlotObjectsUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kPlotEdit, uiMode_));
}

void SideBar::showPlotCameraControlUpdate(Command& cmd)
{
    cmd.setEnabled(paneInMode(kPlotCamera, uiMode_));
}

void SideBar::viewPlotHideDefaultsUpdate(Command& cmd)
{
    if (plotEditPane_ && plotPanes().hideDefaultsUpdate)
        plotPanes().hideDefaultsUpdate(plotEditPane_, cmd);
}

void SideBar::setActivePlotView(QWidget* view)
{
    const SideBarPlotPanes& panes = plotPanes();
    bool is3d = false;
    PlotDom::PlotDocument* document =
        view && panes.viewDocument ? panes.viewDocument(view, &is3d) : nullptr;
    if (document) {
        setActivePlotDocument(document);
        if (is3d && makePane(kPlotCamera) && panes.setView)
            panes.setView(plotCameraPane_, view);
        return;
    }
    if (plotEditPane_ && panes.setDocument)
        panes.setDocument(plotEditPane_, nullptr);
    if (plotCameraPane_ && panes.setView)
        panes.setView(plotCameraPane_, nullptr);
}

void SideBar::setActivePlotDocument(PlotDom::PlotDocument* document)
{
    const SideBarPlotPanes& panes = plotPanes();
    if (!document) {
        if (plotEditPane_ && panes.setDocument)
            panes.setDocument(plotEditPane_, nullptr);
        return;
    }
    if (!makePane(kPlotEdit))
        return;
    if (panes.setDocument)
        panes.setDocument(plotEditPane_, document);
    if (isPlotMode(uiMode_))
        showPaneAt(kPlotEdit);
}

void SideBar::readPreferences()
{
    const QString name =
        QSettings().value(QStringLiteral("sidebar/pane"), kCommandPaneName).toString();
    if (isVisible())
        showPane(name);
}

void SideBar::savePreferences()
{
    QSettings().setValue(QStringLiteral("sidebar/pane"), currenPaneName());
}
