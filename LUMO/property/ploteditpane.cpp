/*
 * Builds a sidebar that stacks an object tree, a property grid and an info text in one vertical
 * splitter. The pane creates both models, hands them the same document and routes the grid's
 * current row through the properties model to the info label. Splitter sizes are read from the
 * settings on construction and written back on destruction.
 */
#include "ploteditpane.h"

#include "plotobjectsview.h"
#include "plotpropertiesview.h"

#include "uicore/command.h"

#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const char splitterKey[] = "plot/browsersplitter";

}  // namespace

PlotEditPane::PlotEditPane(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(tr("Object Browser"));
    setWhatsThis(tr("Use this sidebar to browse and edit the objects of the active graphics."));

    mSplitter = new QSplitter(Qt::Vertical, this);
    mSplitter->setChildrenCollapsible(false);
    mObjectsModel = new PlotObjectsModel(this);
    mObjectsView = new PlotObjectsView(mObjectsModel, mSplitter);
    mSplitter->addWidget(mObjectsView);
    mPropertiesModel = new PlotPropertiesModel(this);
    mPropertiesView = new PlotPropertiesView(mPropertiesModel, mSplitter);
    mSplitter->addWidget(mPropertiesView);
    mInfo = new QLabel(mSplitter);
    // Text from infoChanged is read as markup, so plain text in it has to be escaped by the
    // sender.
    mInfo->setTextFormat(Qt::RichText);
    mInfo->setWordWrap(true);
    mInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mSplitter->addWidget(mInfo);
    // Extra height is shared 1 to 2 between tree and grid, while the info text gets none: of 300
    // more pixels the grid takes about 200.
    mSplitter->setStretchFactor(0, 1);
    mSplitter->setStretchFactor(1, 2);
    mSplitter->setStretchFactor(2, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mSplitter);

    connect(mPropertiesView->selectionModel(), &QItemSelectionModel::currentChanged,
            mPropertiesModel, &PlotPropertiesModel::currentChanged);
    connect(mPropertiesModel, &PlotPropertiesModel::infoChanged, mInfo, &QLabel::setText);
    // Command states follow the grid in the main window (a pane shown on its
    // own has none to update).
    QWidget* w = window();
    // window() is evaluated once, here, so the parent must already sit in the main window.
    // Matching by class name and string-based connections avoids depending on that class's header.
    if (w != this && w->inherits("MainWindow")) {
        connect(mPropertiesModel, SIGNAL(selectionChanged()), w, SLOT(updateCommandStates()));
        connect(mPropertiesModel, SIGNAL(consistentChanged()), w, SLOT(updateCommandStates()));
        connect(mPropertiesModel, SIGNAL(contentsChanged()), w, SLOT(updateCommandStates()));
    }

    // Restored only after all three widgets were added, since the saved state holds a size for
    // each.
    const QVariant state = QSettings().value(QLatin1String(splitterKey));
    if (state.isValid())
        mSplitter->restoreState(state.toByteArray());
}

PlotEditPane::~PlotEditPane()
{
    QSettings().setValue(QLatin1String(splitterKey), mSplitter->saveState());
}

void PlotEditPane::setDocument(PlotDom::PlotDocument* document)
{
    // Cleared first, so that no text about the old document remains and anything the models report
    // for the new one is kept.
    mInfo->clear();
    mObjectsModel->setDocument(document);
    mObjectsView->expandChildren(QModelIndex());
    mPropertiesModel->setDocument(document);
}

void PlotEditPane::viewPlotHideDefaults()
{
    mObjectsModel->setHideDefaults(!mObjectsModel->hideDefaults());
    // The tree is expanded again after the filter changed, just as after a new document.
    mObjectsView->expandChildren(QModelIndex());
}

void PlotEditPane::viewPlotHideDefaultsUpdate(Command& command)
{
    command.setEnabled(true);
    command.setCheckable(true);
    // The check mark is read from the model, which alone holds the setting that
    // viewPlotHideDefaults() toggles.
    command.setChecked(mObjectsModel->hideDefaults());
}
