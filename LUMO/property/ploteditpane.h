// The object browser pane of the side bar: the object tree above the
// property grid and the help line of the current property below them.
#ifndef KALIX_LUMO_PROPERTY_PLOTEDITPANE_H
#define KALIX_LUMO_PROPERTY_PLOTEDITPANE_H

#include <QWidget>

class Command;
class PlotObjectsModel;
class PlotObjectsView;
class PlotPropertiesModel;
class PlotPropertiesView;
class QLabel;
class QSplitter;

namespace PlotDom {
class PlotDocument;
}

class PlotEditPane : public QWidget {
    Q_OBJECT
public:
    explicit PlotEditPane(QWidget* parent = nullptr);
    ~PlotEditPane() override;

    void viewPlotHideDefaults();
    void viewPlotHideDefaultsUpdate(Command& command);

    PlotObjectsModel* objectsModel() const { return mObjectsModel; }
    PlotObjectsView* objectsView() const { return mObjectsView; }
    PlotPropertiesModel* propertiesModel() const { return mPropertiesModel; }
    PlotPropertiesView* propertiesView() const { return mPropertiesView; }
    QLabel* infoLabel() const { return mInfo; }
    QSplitter* splitter() const { return mSplitter; }

public slots:
    void setDocument(PlotDom::PlotDocument* document);

private:
    QSplitter* mSplitter;
    PlotObjectsModel* mObjectsModel;
    PlotObjectsView* mObjectsView;
    PlotPropertiesModel* mPropertiesModel;
    PlotPropertiesView* mPropertiesView;
    QLabel* mInfo;
};

#endif
