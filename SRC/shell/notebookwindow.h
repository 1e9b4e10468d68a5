// The main window of one open notebook.
#ifndef KALIX_SHELL_NOTEBOOKWINDOW_H
#define KALIX_SHELL_NOTEBOOKWINDOW_H

#include "mainwindow.h"

class Command;
class FontFamilyCombo;
class FontSizeCombo;
class QLabel;
class SideBar;
class TextColorButton;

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

    FontFamilyCombo* familyCombo() const { return familyCombo_; }
    FontSizeCombo* sizeCombo() const { return sizeCombo_; }
    TextColorButton* colorButton() const { return colorButton_; }
    QLabel* kernelLabel() const { return kernelLabel_; }
    SideBar* sideBar() const { return sideBar_; }
    // The label text of a kernel state and its two figures.
    static QString kernelStateText(int state, unsigned memory, unsigned time);

public slots:
    void setActivePlotView(QWidget* view) override;
    void openDocument();
    void importDocument();
    void openDocumentUpdate(Command& cmd);
    void importDocumentUpdate(Command& cmd);

protected slots:
    virtual void documentNameChanged();
    void activateWindow(NotebookWindow* wnd);
    void openRecentDocument(const QString& path) override;
    void updateKernelState() override;
    void setToolbarFontFamily() override;
    void setToolbarFontSize() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SideBar* sideBar_ = nullptr;
    QLabel* kernelLabel_ = nullptr;
    FontFamilyCombo* familyCombo_ = nullptr;
    FontSizeCombo* sizeCombo_ = nullptr;
    TextColorButton* colorButton_ = nullptr;
    Notebook* notebook_ = nullptr;
    // Whether this window still counts in g_numFrames_.
    bool counted_ = false;

    static int g_numFrames_;

    void initNotebookView();
    void createStatusBar();
    void readPreferences();
    void savePreferences();
    void abandon();
    void keepAfterFailedOpen();
};

#endif
