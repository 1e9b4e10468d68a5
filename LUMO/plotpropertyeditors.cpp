#include "plotpropertyeditors.h"

#include "plotpropertiesview.h"

#include <QDialog>
#include <QPointer>

PlotPropertyBttn::PlotPropertyBttn(PlotProperty* property, QDialog* editor, QWidget* parent)
    : QPushButton(QStringLiteral("..."), parent),
      mProperty(property ? property->handle() : PlotPropertyHandle()),
      mEditor(editor)
{
    connect(this, &QPushButton::clicked, this, &PlotPropertyBttn::edit);
}

PlotPropertyBttn::~PlotPropertyBttn()
{
    delete mEditor;
}

void PlotPropertyBttn::edit()
{
    PlotProperty* property = mProperty.get();
    if (mEditing || !property || !mEditor)
        return;
    mEditing = true;
    // The grid keeps its tree (and so this button) while the dialog runs.
    QPointer<PlotPropertiesModel> model = property->model();
    if (model)
        model->beginModalEdit();
    if (!mFilled) {
        property->setDialogData(mEditor);
        mFilled = true;
    }
    QPointer<PlotPropertyBttn> self(this);
    const int result = mEditor->exec();
    if (model)
        model->endModalEdit();
    if (!self)
        return;
    if (result == QDialog::Accepted) {
        mModified = true;
        if ((property = mProperty.get()))
            property->editorDataChanged(this);
    }
    mEditing = false;
}
