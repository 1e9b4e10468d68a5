// What the property grid shares with editors that run a modal dialog: the
// interface that keeps such an editor open while its dialog runs, and the
// "..." button that runs a property's dialog.
#ifndef KALIX_LUMO_PLOTPROPERTYEDITORS_H
#define KALIX_LUMO_PLOTPROPERTYEDITORS_H

#include "plotproperties.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QtPlugin>

class ModalPropertyEditorInterface {
public:
    virtual ~ModalPropertyEditorInterface() = default;
    // True while the editor's dialog or popup is open.
    virtual bool isEditing() const = 0;
};

#define ModalPropertyEditorInterface_iid "com.quorvel.kalix.ModalPropertyEditorInterface"
Q_DECLARE_INTERFACE(ModalPropertyEditorInterface, ModalPropertyEditorInterface_iid)

class PlotPropertyBttn : public QPushButton, public ModalPropertyEditorInterface {
    Q_OBJECT
    Q_INTERFACES(ModalPropertyEditorInterface)
public:
    // Owns editor (may be null).
    PlotPropertyBttn(PlotProperty* property, QDialog* editor, QWidget* parent);
    ~PlotPropertyBttn() override;

    bool isEditing() const override { return mEditing; }
    bool isModified() const { return mModified; }
    QDialog* editor() const { return mEditor; }

public slots:
    // Runs the dialog, filled from the property on the first run only; an
    // accepted run hands the value to the property.
    void edit();

private:
    PlotPropertyHandle mProperty;
    // Usually a sibling under the grid's editor parent, which may go first.
    QPointer<QDialog> mEditor;
    bool mEditing = false;
    bool mFilled = false;
    bool mModified = false;
};

#endif
