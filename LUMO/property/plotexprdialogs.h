// The dialogs behind the "..." button of the properties that hold a short
// list of expression texts: a sequence of expressions, a 2D or 3D matrix, a
// colour function and the orientation of a 3D text. They edit texts only;
// nothing is parsed or evaluated.
#ifndef KALIX_LUMO_PROPERTY_PLOTEXPRDIALOGS_H
#define KALIX_LUMO_PROPERTY_PLOTEXPRDIALOGS_H

#include "plotpropertyeditors.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class PlainTextEdit;
class QCloseEvent;
class QListWidget;
class QRadioButton;

// list padded with null texts to n entries (longer lists stay as they are).
inline QStringList padded(QStringList list, int n)
{
    while (list.size() < n)
        list << QString();
    return list;
}

// An ordered sequence of expressions, one row each; a row shows the first
// line of a text with line breaks.
class ExprSeqPropertyDlg : public PlotListDlg<QString> {
    Q_OBJECT
public:
    ExprSeqPropertyDlg(const QString& title, QWidget* parent);

    QStringList expressions() const { return values(); }
    void setExpressions(const QStringList& expressions) { setValues(expressions); }

protected:
    bool runEditor(QString& item, bool isNew) override;
    QString newItem() const override { return QString(); }
    void appendRow(int row) override;

private:
    QListWidget* mList;
};

// A matrix of expressions, passed as its element texts in row-major order.
// OK refuses a void element; every rejection shows the saved texts again.
class MatrixPropertyDlg : public QDialog {
    Q_OBJECT
public:
    QStringList matrix() const { return mSaved; }
    // At least size() texts are expected; missing ones show empty.
    void setMatrix(const QStringList& matrix);
    int size() const { return mEditors.size(); }
    PlotMultiLineEdit* elementEditor(int k) const { return mEditors.at(k); }

protected slots:
    void checkReturnValue();
    void restoreValues();
    void updateView();

protected:
    // A dim by dim matrix; names: the element names shown in the prompts.
    MatrixPropertyDlg(int dim, const QStringList& names, QWidget* parent);
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QStringList mWorking;
    QStringList mSaved;
    QList<PlotMultiLineEdit*> mEditors;
};

class Matrix2dPropertyDlg : public MatrixPropertyDlg {
    Q_OBJECT
public:
    explicit Matrix2dPropertyDlg(QWidget* parent);
};

class Matrix3dPropertyDlg : public MatrixPropertyDlg {
    Q_OBJECT
public:
    explicit Matrix3dPropertyDlg(QWidget* parent);
};

// A colour function: red, green, blue and alpha expressions, or one colour
// procedure.
class ColorFuncPropertyDlg : public QDialog {
    Q_OBJECT
public:
    explicit ColorFuncPropertyDlg(QWidget* parent);

    bool useRgba() const { return mSavedUseRgba; }
    // The saved component texts; empty when all four are empty.
    QStringList rgba() const;
    // An empty list stands for four empty texts.
    void setRgba(const QStringList& rgba);
    QString procedure() const { return mSavedProcedure; }
    // An empty text changes nothing.
    void setProcedure(const QString& procedure);

    QRadioButton* rgbaButton() const { return mRgbaButton; }
    QRadioButton* procedureButton() const { return mProcedureButton; }
    PlotMultiLineEdit* componentEditor(int k) const { return mComponents[k]; }
    PlainTextEdit* procedureEditor() const { return mProcedureEdit; }

protected slots:
    void checkReturnValue();
    void restoreValues();
    void updateView();
    void setUseRgba(bool on) { mUseRgba = on; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool mUseRgba = true;
    bool mSavedUseRgba = true;
    QStringList mRgba;
    QStringList mSavedRgba;
    QString mProcedure;
    QString mSavedProcedure;
    QRadioButton* mRgbaButton;
    QRadioButton* mProcedureButton;
    PlotMultiLineEdit* mComponents[4];
    PlainTextEdit* mProcedureEdit;
};

// The two vectors (u, v, w) and (x, y, z) that orient a 3D text: all six
// coordinates or none.
class TextOrientationPropertyDlg : public QDialog {
    Q_OBJECT
public:
    explicit TextOrientationPropertyDlg(QWidget* parent);

    // The six saved texts u, v, w, x, y, z; empty when all are empty.
    QStringList textOrientation() const;
    // An empty list stands for six empty texts.
    void setTextOrientation(const QStringList& texts);
    PlotMultiLineEdit* coordinateEditor(int k) const { return mEditors[k]; }

protected slots:
    void checkReturnValue();
    void restoreValues();
    void updateView();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QStringList mTexts;
    QStringList mSaved;
    PlotMultiLineEdit* mEditors[6];
};

#endif
