// Clipboard data of a sheet selection: a copy of the fragment with a guarded
// link to its sheet, so that a paste inside the program brings the inline
// objects along; everyone else sees HTML or plain text.
#ifndef KALIX_SHEET_SHEETFRAGMENTMIMEDATA_H
#define KALIX_SHEET_SHEETFRAGMENTMIMEDATA_H

#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>

class SheetDocument;

class SheetFragmentMimeData : public QMimeData {
    Q_OBJECT
public:
    SheetFragmentMimeData(SheetDocument* source, QTextDocumentFragment const& fragment);
    ~SheetFragmentMimeData() override;

    static QString const kFragmentFormat;

    bool hasFormat(QString const& mimeType) const override;
    QStringList formats() const override;

    // Null once the sheet is gone.
    SheetDocument* sourceDocument() const;
    QTextDocumentFragment const& fragment() const { return mFragment; }
    // The plain text with non-breaking spaces as spaces and line and
    // paragraph separators as line feeds; each formula is its text in the
    // language, so that it reads back as the value it shows.
    QString plainText() const;

protected:
    QVariant retrieveData(QString const& mimeType, QVariant::Type type) const override;

private:
    // A copy of the fragment whose formulas are text.
    std::unique_ptr<QTextDocument> asText() const;

    QPointer<QTextDocument> mSource;
    QTextDocumentFragment mFragment;
};

#endif
