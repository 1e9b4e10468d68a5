// The main window of one open notebook.
#ifndef KALIX_SHELL_NOTEBOOKWINDOW_H
#define KALIX_SHELL_NOTEBOOKWINDOW_H

#include "mainwindow.h"

// Declares the top-level window that holds one notebook and joins it to the shell. Static calls
// make or open windows, and member calls open, import or insert into the notebook that a window
// holds. The overrides of MainWindow supply toolbar widgets, popups and commands by name, and
// react to closing, kernel changes and font choices. The windows share one static counter.
class Command;
class FontFamilyCombo;
class FontSizeCombo;
class QLabel;
class SideBar;
class TextColorButton;

// SideBar::notebook() climbs its parent chain with qobject_cast until it meets this class, so the
// Q_OBJECT macro must stay and the side bar must remain a descendant of the window.
class NotebookWindow : public MainWindow {
    Q_OBJECT
public:
    NotebookWindow();
    ~NotebookWindow() override;

    static NotebookWindow* newNotebookFrame();
    static NotebookWindow* openNotebookFrame(const QString& path);
    // Notebook windows constructed and not yet closed.
    static int numFrames() { return g_numFrames_; }

    bool openNotebook(const QString& path);
    bool importTextFile(const QString& path);
    void insertInput(const QString& text);
    bool canInsertInput() const;
    // Converts an older-edition notebook and opens the result; false when
    // the user declined or the conversion failed.
    bool importOldNotebook(const QString& path);

    bool queryClose() override;
    void keepOpen() override;
    QIODevice* makeUISetupStream(QString& name) override;
    bool createComboBox(const QString& name, ToolBar* bar) override;
    bool createPopup(const QString& name, ToolBar* bar) override;
    Command* command(const QString& name, const QString& argument) override;

    FontFamilyCombo* familyCombo() const { return mFamilyCombo; }
    FontSizeCombo* sizeCombo() const { return mSizeCombo; }
    TextColorButton* colorButton() const { return mColorButton; }
    QLabel* kernelLabel() const { return mKernelLabel; }
    SideBar* sideBar() const { return mSideBar; }
    // The label text of a kernel state and its two figures.
    static QString kernelStateText(int state, unsigned memory, unsigned time);

public slots:
    void setActivePlotView(QWidget* view) override;
    void activateWindow(NotebookWindow* wnd);
    void openDocument();
    void importDocument();
    // The Update slots take the Command itself, so they can set its state without running the
    // action.
    void openDocumentUpdate(Command& cmd);
    void importDocumentUpdate(Command& cmd);

protected slots:
    virtual void documentNameChanged();
    void openRecentDocument(const QString& path) override;
    void updateKernelState() override;
    void setToolbarFontFamily() override;
    void setToolbarFontSize() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // These pointers start null and the accessors return them as they are, so a caller may get
    // null while a widget does not exist.
    SideBar* mSideBar = nullptr;
    QLabel* mKernelLabel = nullptr;
    FontFamilyCombo* mFamilyCombo = nullptr;
    FontSizeCombo* mSizeCombo = nullptr;
    TextColorButton* mColorButton = nullptr;
    Notebook* mNotebook = nullptr;
    // Whether this window still counts in g_numFrames_.
    bool mCounted = false;

    // One count for the whole process; mCounted is the per-window half, which lets a window leave
    // the count just once.
    static int g_numFrames_;

    void initNotebookView();
    void createStatusBar();
    void readPreferences();
    void savePreferences();
    void abandon();
    void keepAfterFailedOpen();
};

#endif
