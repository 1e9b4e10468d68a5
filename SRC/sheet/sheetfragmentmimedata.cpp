/*
 * Serves clipboard requests from a stored fragment, producing HTML or text only when a format is
 * asked for. The sheet's own format carries the fragment's HTML as it stands, while the HTML and
 * plain text formats go through a scratch document in which formulas have become text. That
 * conversion is given the math scene of the source sheet, so its result can depend on whether the
 * sheet still exists at the time of the request.
 */
#include "sheetfragmentmimedata.h"

#include "sheetdocument.h"

#include <QStringList>
#include <QTextCursor>

QString const SheetFragmentMimeData::kFragmentFormat =
    QStringLiteral("application/x-kalix-notebook-sheet-fragment+bin");

namespace {
QString const kHtml = QStringLiteral("text/html");
QString const kPlain = QStringLiteral("text/plain");
}  // namespace

SheetFragmentMimeData::SheetFragmentMimeData(SheetDocument* source,
                                             QTextDocumentFragment const& fragment)
    : mSource(source),
      mFragment(fragment)
{}

SheetFragmentMimeData::~SheetFragmentMimeData() = default;

bool SheetFragmentMimeData::hasFormat(QString const& mimeType) const
{
    return mimeType == kFragmentFormat || mimeType == kHtml || mimeType == kPlain;
}

QStringList SheetFragmentMimeData::formats() const
{
    return {kFragmentFormat, kHtml, kPlain};
}

SheetDocument* SheetFragmentMimeData::sourceDocument() const
{
    // The downcast is valid because the constructor accepts only a SheetDocument; a cleared guard
    // gives null here, so callers must test the result.
    return static_cast<SheetDocument*>(mSource.data());
}

std::unique_ptr<QTextDocument> SheetFragmentMimeData::asText() const
{
    auto copy = std::make_unique<QTextDocument>();
    copy->setUndoRedoEnabled(false);
    QTextCursor(copy.get()).insertFragment(mFragment);
    SheetDocument* source = sourceDocument();
    // The conversion edits the scratch copy, leaving mFragment with its formula objects for a
    // later paste.
    SheetDocument::formulasToText(copy.get(), source ? &source->mathScene() : nullptr);
    return copy;
}

QString SheetFragmentMimeData::plainText() const
{
    QString text = asText()->toPlainText();
    text.replace(QChar(0x00a0), QLatin1Char(' '));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

QVariant SheetFragmentMimeData::retrieveData(QString const& mimeType, QVariant::Type type) const
{
    // Other programs ask for bytes; they get the text as UTF-8.
    bool const bytes = type == QVariant::ByteArray;
    // A request for another variant type gets an invalid QVariant, even for a format that is
    // offered.
    if (type != QVariant::String && !bytes)
        return QVariant();
    QString text;
    if (mimeType == kFragmentFormat)
        text = mFragment.toHtml("utf-8");
    else if (mimeType == kHtml)
        text = asText()->toHtml("utf-8");
    else if (mimeType == kPlain)
        text = plainText();
    else
        return QVariant();
    if (bytes)
        return text.toUtf8();
    return text;
}
