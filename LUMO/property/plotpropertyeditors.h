// The in-cell editors of the property grid: the interface that keeps an
// editor open while its dialog or popup runs, the "..." button that runs a
// property's dialog, the colour button, the line editors for texts with line
// breaks and for angles, the angle dialog and the validators.
#ifndef KALIX_LUMO_PROPERTY_PLOTPROPERTYEDITORS_H
#define KALIX_LUMO_PROPERTY_PLOTPROPERTYEDITORS_H

#include "plotproperties.h"
#include "plotpropertiesimpl.h"

#include <functional>
#include <memory>

#include <QColor>
#include <QDialog>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QList>
#include <QListWidgetItem>
#include <QPair>
#include <QTableWidgetItem>
#include <QModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QValidator>
#include <QtPlugin>

class ColorPicker;
class PlainTextEdit;
class QAbstractItemView;
class QCloseEvent;
class QHBoxLayout;
class QPixmap;
class QListWidget;
class QRadioButton;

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
    virtual void edit();

protected:
    PlotPropertyHandle mProperty;
    // Usually a sibling under the grid's editor parent, which may go first.
    QPointer<QDialog> mEditor;
    bool mEditing = false;
    bool mFilled = false;
    bool mModified = false;
};

// The colour property's button: a colour popup instead of a dialog. Each
// colour picked reaches the property at once; when the popup closes on a
// pick the button asks the grid to commit it (colorPicked), so the plot
// follows without waiting for the focus to leave the row.
class PlotPropertyColorBttn : public PlotPropertyBttn {
    Q_OBJECT
public:
    PlotPropertyColorBttn(PlotProperty* property, QWidget* parent);
    // Drops the property's display colour of an edit that was not committed.
    ~PlotPropertyColorBttn() override;

    QColor color() const { return mColor; }
    ColorPicker* picker() const { return mPicker; }

public slots:
    void setColor(const QColor& c);
    void edit() override;
    void changeColor(const QColor& c);
    void popupHides();

signals:
    // After the popup closed on a new colour, from the event loop.
    void colorPicked();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    ColorPicker* mPicker = nullptr;
    QColor mColor = QColor(255, 255, 255, 255);
};

// The line edit of a PlotMultiLineEdit: while its dialog runs, losing the
// focus to it keeps the selection, as a loss to a popup does.
class PlotMultiLineEditEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setEditing(bool on) { mEditing = on; }
    bool isEditing() const { return mEditing; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool mEditing = false;
};

// A line edit with a "..." button that edits the text in a multi-line
// dialog.
class PlotMultiLineEdit : public QWidget, public ModalPropertyEditorInterface {
    Q_OBJECT
    Q_INTERFACES(ModalPropertyEditorInterface)
public:
    // name: what is edited, shown in the dialog's prompt.
    PlotMultiLineEdit(const QString& name, QWidget* parent);
    ~PlotMultiLineEdit() override;

    QString text() const { return mEdit->text(); }
    void setText(const QString& text) { mEdit->setText(text); }
    void setFrame(bool on) { mEdit->setFrame(on); }
    QLineEdit* lineEdit() const { return mEdit; }
    QPushButton* button() const { return mButton; }
    QString name() const { return mName; }

    bool isEditing() const override { return mEdit->isEditing(); }

public slots:
    virtual void edit();

signals:
    void editingFinished();

protected:
    // Marks the line edit busy while run shows a dialog, then gives it the
    // focus back; a second call during a run does nothing.
    void runDialog(const std::function<void()>& run);

private:
    PlotMultiLineEditEdit* mEdit;
    QPushButton* mButton;
    QString mName;
};

class PlotMultiLineEditDlg : public QDialog {
    Q_OBJECT
public:
    PlotMultiLineEditDlg(const QString& name, QWidget* parent);

    QString text() const;
    void setText(const QString& text);

private:
    PlainTextEdit* mEdit;
};

// The help button, a stretch, then OK (the default, as *okButton) and
// Cancel, which rejects; the dialog's own row of buttons.
QHBoxLayout* helpOkCancelRow(QDialog* dialog, const QString& okText, const QString& cancelText,
                             QPushButton** okButton);

// That row with the dialog's texts; OK goes to accepted.
template <class Dialog>
QHBoxLayout* okCancelRow(Dialog* dialog, void (Dialog::*accepted)())
{
    QPushButton* ok = nullptr;
    QHBoxLayout* row = helpOkCancelRow(dialog, Dialog::tr("OK"), Dialog::tr("Cancel"), &ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, accepted);
    return row;
}

// An angle as an expression or as a number in degrees, radians or multiples
// of pi, given back as the expression or as radians.
class AngleExprPropertyDlg : public QDialog {
    Q_OBJECT
public:
    enum NumType { Expression = 0, Radian = 1, Degree = 2, RadianPi = 3 };

    // maximumAngle: the upper bound in whole degrees, 0 for none.
    AngleExprPropertyDlg(bool numericOnly, int maximumAngle, const QString& title, QWidget* parent);

    QString angle() const { return mAngle; }
    void setAngle(const QString& angle);
    void changeTextRep(NumType type);
    NumType numType() const { return mNumType; }
    QRadioButton* typeButton(NumType type) const { return mButtons[type]; }

public slots:
    void checkValue();
    void numTypeExpression();
    void numTypeRadian();
    void numTypeDegree();
    void numTypeRadianPi();

private:
    bool mNumericOnly;
    int mMaximumAngle;
    NumType mNumType;
    QString mAngle;
    PlainTextEdit* mEdit;
    QRadioButton* mButtons[4];
};

// A PlotMultiLineEdit whose button opens the angle dialog. A numeric-only
// editor with a bound takes radians from 0 to the bound in its line.
class PlotAnglePropertyEdit : public PlotMultiLineEdit {
    Q_OBJECT
public:
    PlotAnglePropertyEdit(bool numericOnly, int maximumAngle, const QString& name, QWidget* parent);

    bool isNumericOnly() const { return mNumericOnly; }
    int maximumAngle() const { return mMaximumAngle; }

public slots:
    void edit() override;

private:
    bool mNumericOnly;
    int mMaximumAngle;
};

// The behaviour every list dialog shares: a working list edited by Insert,
// Edit, Remove and Remove All, a saved list that OK commits and that every
// rejection (Cancel, Escape, closing the window) brings back, and a view
// rebuilt from the working list. A dialog derives from PlotListDlg<T>, makes
// its view (a QListWidget or a QTableWidget) and calls setUpList; it
// supplies the item editor and the rows.
class PlotListPropertyDlg : public QDialog {
    Q_OBJECT
public:
    // The tool tip and What's This text of the four list buttons.
    struct ButtonTexts {
        QString insertTip, insertHelp;
        QString editTip, editHelp;
        QString removeTip, removeHelp;
        QString removeAllTip, removeAllHelp;
    };

    QAbstractItemView* view() const { return mView; }
    QPushButton* editButton() const { return mEdit; }
    QPushButton* removeButton() const { return mRemove; }
    QPushButton* removeAllButton() const { return mRemoveAll; }

public slots:
    void slotClicked(const QModelIndex& index);
    void insertItem();
    // Works on the view's current row; index is not used.
    void editItem(const QModelIndex& index = QModelIndex());
    void removeItem();
    void removeAllItems();
    // OK: commits the working list.
    void checkReturnValue();
    void restoreValues();
    void updateView();

protected:
    explicit PlotListPropertyDlg(QWidget* parent);

    // Builds the buttons and the layout around view, with the dialog's
    // texts, and connects them.
    void setUpList(QAbstractItemView* view, const ButtonTexts& texts);
    // Escape and Cancel bring the saved list back, and so does closing
    // the window.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    // The working list, item by item.
    virtual int count() const = 0;
    // Runs the item editor on a new item; inserts it at row when accepted.
    virtual bool insertNew(int row) = 0;
    // Runs the item editor on the item of row; replaces it when accepted.
    virtual bool editAt(int row) = 0;
    virtual void removeAt(int row) = 0;
    virtual void clearItems() = 0;
    // The saved list becomes the working list, or the working list the
    // saved one.
    virtual void commit() = 0;
    virtual void restore() = 0;
    // Appends the view's row of the working item at row.
    virtual void appendRow(int row) = 0;

private:
    int currentRow() const;
    void makeCurrent(int row);
    void clearView();
    void enableItemButtons(bool on);

    QAbstractItemView* mView = nullptr;
    QPushButton* mEdit = nullptr;
    QPushButton* mRemove = nullptr;
    QPushButton* mRemoveAll = nullptr;
};

// The lists of a list dialog whose items are of type T.
template <class T>
class PlotListDlg : public PlotListPropertyDlg {
public:
    // The saved list.
    QList<T> values() const { return mSaved; }
    // Working and saved list both become values.
    void setValues(const QList<T>& values)
    {
        mWorking = values;
        mSaved = values;
        updateView();
    }

protected:
    using PlotListPropertyDlg::PlotListPropertyDlg;

    // The item editor: edits item (a new one when isNew), true when the
    // user accepted it.
    virtual bool runEditor(T& item, bool isNew) = 0;
    virtual T newItem() const = 0;

    int count() const override { return mWorking.size(); }
    bool insertNew(int row) override
    {
        T item = newItem();
        if (!runEditor(item, true))
            return false;
        mWorking.insert(qBound(0, row, mWorking.size()), item);
        return true;
    }
    bool editAt(int row) override
    {
        if (row < 0 || row >= mWorking.size())
            return false;
        T item = mWorking.at(row);
        if (!runEditor(item, false))
            return false;
        mWorking[row] = item;
        return true;
    }
    void removeAt(int row) override
    {
        if (row >= 0 && row < mWorking.size())
            mWorking.removeAt(row);
    }
    void clearItems() override { mWorking.clear(); }
    void commit() override { mSaved = mWorking; }
    void restore() override { setValues(mSaved); }

    QList<T> mWorking;
    QList<T> mSaved;
};

// A row of the colour list: a framed opaque swatch and the opacity.
class ColorItem : public QListWidgetItem {
public:
    explicit ColorItem(QListWidget* view = nullptr, int type = Type);
    void setColor(const QColor& c) { mColor = c; }
    QColor color() const { return mColor; }
    QVariant data(int role) const override;

private:
    QColor mColor;
};

class ColorListPropertyDlg : public PlotListDlg<QColor> {
    Q_OBJECT
public:
    explicit ColorListPropertyDlg(QWidget* parent);

    QList<QColor> colors() const { return values(); }
    void setColors(const QList<QColor>& colors) { setValues(colors); }

protected:
    bool runEditor(QColor& item, bool isNew) override;
    QColor newItem() const override { return QColor(Qt::white); }
    void appendRow(int row) override;

private:
    QListWidget* mList;
};

// A word of letters, digits and underscores: Acceptable when a token of that
// name exists, else Intermediate.
class PlotTokenValidator : public QValidator {
    Q_OBJECT
public:
    explicit PlotTokenValidator(QObject* parent);
    State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};

// A floating-point number, or an empty text that stands for NaN.
class DoubleOrNaNValidator : public QDoubleValidator {
    Q_OBJECT
public:
    explicit DoubleOrNaNValidator(QObject* parent);
    State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};

// A colour's swatch in the grid and the lists: opaque, framed in black.
QPixmap colorSwatch(const QColor& color);
// A colour's opacity in whole percent, as " 50%".
QString opacityText(const QColor& color);

// The locale every number editor reads with: a decimal point, and no
// group separators ("1,5" is no number).
QLocale plotNumberLocale();

// --- font, tick and point dialogs ---------------------------------------------

class ColorButton;
class FontFamilyCombo;
class FontSizeCombo;
class QTableWidget;
class QToolButton;

// A checkable, auto-raised tool button showing the picture iconName of the
// user-interface data.
QToolButton* makeEffectsBttn(QWidget* parent, const char* iconName, const QString& toolTip,
                             const QString& whatsThis);

// Family, size, bold, italic, colour and alignment of a text, with a preview.
class FontPropertyDlg : public QDialog {
    Q_OBJECT
public:
    explicit FontPropertyDlg(QWidget* parent);
    ~FontPropertyDlg() override;

    PlotDom::FontStyle fontStyle() const;
    void setFontStyle(const PlotDom::FontStyle& style);
    void previewFont(const PlotDom::FontStyle& style);

    FontFamilyCombo* familyCombo() const { return mFamily; }
    FontSizeCombo* sizeCombo() const { return mSize; }
    QToolButton* boldButton() const { return mBold; }
    QToolButton* italicButton() const { return mItalic; }
    QToolButton* leftButton() const { return mLeft; }
    QToolButton* centerButton() const { return mCenter; }
    QToolButton* rightButton() const { return mRight; }
    ColorButton* colorButton() const { return mColor; }
    QLineEdit* previewEdit() const { return mPreview; }

public slots:
    void preview();
    void updateAlignmentState(bool checked);

private:
    std::unique_ptr<PlotDom::FontStyle> mStyle;
    FontFamilyCombo* mFamily;
    FontSizeCombo* mSize;
    QToolButton* mBold;
    QToolButton* mItalic;
    QToolButton* mLeft;
    QToolButton* mCenter;
    QToolButton* mRight;
    ColorButton* mColor;
    QLineEdit* mPreview;
};

// Explicit tick marks: (position, label) pairs in a table.
class TicksPropertyDlg : public PlotListDlg<QPair<QString, QString> > {
    Q_OBJECT
public:
    // anyPosition: a position need not be a number.
    TicksPropertyDlg(bool anyPosition, QWidget* parent);

    QList<QPair<QString, QString> > ticks() const { return values(); }
    void setTicks(const QList<QPair<QString, QString> >& ticks) { setValues(ticks); }
    QTableWidget* table() const { return mTable; }

protected:
    bool runEditor(QPair<QString, QString>& item, bool isNew) override;
    QPair<QString, QString> newItem() const override { return {QString(), QString()}; }
    void appendRow(int row) override;

private:
    bool mAnyPosition;
    QTableWidget* mTable;
};

// One tick mark. Without anyPosition OK takes numeric positions only.
class TickEditDlg : public QDialog {
    Q_OBJECT
public:
    TickEditDlg(const QPair<QString, QString>& tick, QWidget* parent, bool anyPosition = true);

    QPair<QString, QString> tick() const { return {mAcceptedPosition, mAcceptedLabel}; }
    PlotMultiLineEdit* positionEdit() const { return mPositionEdit; }
    QLineEdit* labelEdit() const { return mLabelEdit; }

protected slots:
    void checkReturnValue();

private:
    QString mPosition;
    QString mLabel;
    QString mAcceptedPosition;
    QString mAcceptedLabel;
    PlotMultiLineEdit* mPositionEdit;
    QLineEdit* mLabelEdit;
    bool mAnyPosition;
};

// The colour cell of a point table: a framed opaque swatch and the opacity.
class ColorTableItem : public QTableWidgetItem {
public:
    explicit ColorTableItem(int type);
    void setColor(const QColor& color) { mColor = color; }
    QColor color() const { return mColor; }
    QVariant data(int role) const override;

private:
    QColor mColor;
};

// The edit dialog of a point of dim coordinates: one editor per text, the
// coordinates first, then red, green, blue and alpha.
class PointEditDlg : public QDialog {
    Q_OBJECT
public:
    QStringList texts() const { return mTexts; }
    PlotMultiLineEdit* fieldEdit(int i) const { return mEdits.at(i); }

public slots:
    void getValues();
    void editColor();
    void removeColor();

protected:
    PointEditDlg(int dim, const QStringList& texts, QWidget* parent);

private:
    int mDim;
    QStringList mTexts;
    QList<PlotMultiLineEdit*> mEdits;
};

class Point2dEditDlg : public PointEditDlg {
    Q_OBJECT
public:
    Point2dEditDlg(const Points2dProperty::Point& point, QWidget* parent);
    Points2dProperty::Point point() const;
};

class Point3dEditDlg : public PointEditDlg {
    Q_OBJECT
public:
    Point3dEditDlg(const Points3dProperty::Point& point, QWidget* parent);
    Points3dProperty::Point point() const;
};

// The texts of a point record, coordinates first, and back.
QStringList pointTexts(const Points2dProperty::Point& p);
QStringList pointTexts(const Points3dProperty::Point& p);
void setPointTexts(Points2dProperty::Point& p, const QStringList& texts);
void setPointTexts(Points3dProperty::Point& p, const QStringList& texts);

// The list dialogs of points; dim 2 or 3.
template <class P>
class PointsListDlg : public PlotListDlg<P> {
public:
    QTableWidget* table() const { return mTable; }
    QPushButton* removeColorsButton() const { return mRemoveColors; }
    // Every point loses its colour; Cancel brings the colours back.
    void removeAllColors();

protected:
    PointsListDlg(int dim, QWidget* parent);
    void appendRow(int row) override;
    P newItem() const override { return P(); }
    bool runEditor(P& item, bool isNew) override;
    void updateRowsState();

    int mDim;
    QTableWidget* mTable;
    QPushButton* mRemoveColors;
};

class Points2dPropertyDlg : public PointsListDlg<Points2dProperty::Point> {
    Q_OBJECT
public:
    explicit Points2dPropertyDlg(QWidget* parent);
    QList<Points2dProperty::Point> points() const { return values(); }
    void setPoints(const QList<Points2dProperty::Point>& points) { setValues(points); }
};

class Points3dPropertyDlg : public PointsListDlg<Points3dProperty::Point> {
    Q_OBJECT
public:
    explicit Points3dPropertyDlg(QWidget* parent);
    QList<Points3dProperty::Point> points() const { return values(); }
    void setPoints(const QList<Points3dProperty::Point>& points) { setValues(points); }
};

#endif
