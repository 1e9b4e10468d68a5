// The controller of one open notebook: it owns the notebook archive and the
// sheet editor that shows one of its sheets.
#ifndef KALIX_NOTEBOOK_NOTEBOOK_H
#define KALIX_NOTEBOOK_NOTEBOOK_H

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class Command;
class NotebookArchive;
class NotebookSettings;
class QPrinter;
class SheetDocument;
class SheetEdit;
class QWidget;

class Notebook : public QObject {
    Q_OBJECT
public:
    // Constructs the notebook, then lets it initialise itself.
    static Notebook* create(QWidget* parent);
    ~Notebook() override;

    SheetEdit* edit() const { return mEdit; }
    NotebookArchive* archive() const { return mArchive.get(); }
    // Whether an archive is loaded.
    bool isValid() const { return mArchive != nullptr; }

    // Sends the input at the editor's cursor to the kernel; false when
    // nothing was sent (no kernel connection yet).
    virtual bool evaluateInput() { return false; }

    QString const& documentPath() const { return mDocumentPath; }
    void setDocumentPath(QString const& path);
    bool isNamedDocument() const { return !mDocumentPath.isEmpty(); }
    // The file name without its last extension; "Notebook" and the untitled
    // number for a notebook never saved.
    QString shortName() const;
    int untitledNumber() const { return mUntitledNumber; }

    // Writes the archive to a temporary file beside path and renames it
    // over path, so that a failed save leaves the file as it was.
    bool save(QString const& path);
    void setupPrinter(QPrinter* printer);

public slots:
    bool saveDocumentAs();
    void documentProperties();
    // Edits the notebook's default formats; a change marks the notebook
    // modified, so that it is saved.
    void defaultStyles();
    void defaultStylesUpdate(Command& command);

signals:
    void documentNameChanged();
    void modificationChanged(bool modified);
    void kernelStateChanged();

protected:
    explicit Notebook(QWidget* parent);

    virtual void init(QWidget* parent);
    // Takes the next untitled number.
    virtual void prepareNewDocument();
    // The archive of a new notebook and of an opened file; both throw
    // IOException.
    virtual NotebookArchive* createArchive(QSize const& resolution);
    virtual NotebookArchive* openArchive(QString const& path, QSize const& resolution);

    // Replaces the settings; true when they differ from the old ones.
    bool replaceSettings(NotebookSettings const& settings);

    // Takes the archive over, deleting the one it replaces.
    void setArchive(NotebookArchive* archive);

private:
    // The sheet shown, whose references decide which members a save keeps.
    SheetDocument* shownSheet() const;
    // The parent of dialogs: the editor, else the window.
    QWidget* dialogParent() const;

    static int gUnnamedIdx;

    SheetEdit* mEdit = nullptr;
    std::unique_ptr<NotebookArchive> mArchive;
    QString mDocumentPath;
    int mUntitledNumber = 0;
};

#endif
