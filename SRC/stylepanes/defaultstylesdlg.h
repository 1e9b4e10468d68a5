// The dialog that edits the default item formats of a notebook on a copy of
// its settings; callers take settings() when it is accepted.
#ifndef KALIX_STYLES_PANES_DEFAULTSTYLESDLG_H
#define KALIX_STYLES_PANES_DEFAULTSTYLESDLG_H

#include "sheet/notebooksettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QStackedLayout;
class TextStylePane;
class MathStylePane;
class ParaStylePane;
class FrameStylePane;
class TableStylePane;
class PageStylePane;

class DefaultStylesDlg : public QDialog {
    Q_OBJECT
public:
    // newNotebooks: all fourteen rows; otherwise the rows without the normal
    // character, normal paragraph and page formats.
    DefaultStylesDlg(NotebookSettings const& settings, bool newNotebooks, QWidget* parent);

    NotebookSettings const& settings() const { return mSettings; }
    void savePaneToFormat(int index);

public slots:
    void setFormatType(int index);
    void accept() override;

private:
    int row(int index) const { return mNewNotebooks ? index : index + 3; }

    NotebookSettings mSettings;
    bool mNewNotebooks;
    int mShown = -1;
    QComboBox* mChooser;
    QLabel* mDescription;
    QStackedLayout* mStack;
    TextStylePane* mTextPane;
    MathStylePane* mMathPane;
    ParaStylePane* mParaPane;
    FrameStylePane* mFramePane;
    TableStylePane* mTablePane;
    PageStylePane* mPagePane;
};

#endif
