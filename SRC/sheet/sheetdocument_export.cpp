// Plain-text and HTML export of a sheet. The HTML export writes every inline
// object as an image file into a folder beside the HTML file.
#include "sheet/sheetdocument.h"

#include "sheet/archiveentry.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetcalculations.h"
#include "sheet/sheetdocumentlayout.h"
#include "sheet/sheetdocumentmath.h"
#include "sheetio/stagedfile.h"
#include "glyph/math_node.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/builtin_templates.h"
#include "mathedit/math_linear.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextStream>

#include <memory>

namespace {

QString tr(char const* text)
{
    return QCoreApplication::translate("SheetDocument", text);
}

// A warning with a proceed button and "Cancel Saving" as default; true when
// the user proceeds.
bool askReplace(Sheet::OutputAsk const& ask, QString const& text, QString const& proceedText)
{
    return Sheet::answer(
        ask, {Sheet::OutputQuestion::Warning, text, proceedText, tr("Cancel Saving"), false});
}

// The file an export writes: a plain file staged beside its target (a
// failed write leaves the earlier file as it was); a device or pipe, or a
// writable file in a folder that takes no new file, written directly. A
// path through a link that is not followed is not written at all.
class ExportFile {
public:
    explicit ExportFile(QString const& path) : mStaged(path) {}

    bool open()
    {
        QFileInfo const& target = mStaged.target();
        if (mStaged.blocked())
            return false;
        if (!mStaged.replaceable())
            return openDirect();
        if (target.exists() && !target.isWritable())
            return false;
        if (mStaged.open(QStringLiteral("kxex"))) {
            mFile = &mStaged.temporary();
            return true;
        }
        return target.exists() && openDirect();
    }

    QFileDevice* device() { return mFile; }
    // Why it did not open, when there is more to say than its name.
    QString const& refusal() const { return mStaged.refusal(); }

    // Puts the written file in place of the target.
    bool commit() { return mFile == &mDirect || mStaged.commit(); }

private:
    bool openDirect()
    {
        mDirect.setFileName(mStaged.target().absoluteFilePath());
        mFile = &mDirect;
        return mDirect.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }

    StagedFile mStaged;
    QFile mDirect;
    QFileDevice* mFile = nullptr;
};

// Flushes the stream, puts the file in place and notes a failed write.
void finishWriting(QTextStream& stream, ExportFile& file, QString const& path,
                   Sheet::OutputResult& result)
{
    stream.flush();
    file.device()->flush();
    if (stream.status() != QTextStream::Ok || file.device()->error() != QFileDevice::NoError ||
        !file.commit())
        result.fail(tr("An error occured while saving to '%1'.").arg(path));
}

// Makes folder name ready inside dir and enters it there; false when the
// user cancels or, with the error noted, it cannot be made.
bool prepareImagesDir(QDir& dir, QString const& name, Sheet::OutputAsk const& ask,
                      Sheet::OutputResult& result)
{
    QFileInfo const existing(dir.filePath(name));
    bool create = true;
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isDir()) {
            if (!askReplace(ask, tr("Folder '%1' already exists.\nReplace its entrys?").arg(name),
                            tr("Replace Entries")))
                return false;
            create = false;
        } else {
            if (!askReplace(ask, tr("File '%1' already exists. Replace it?").arg(name),
                            tr("Replace File")))
                return false;
            if (!QFile::remove(existing.absoluteFilePath())) {
                result.fail(tr("Can not replace '%1'.").arg(existing.absoluteFilePath()));
                return false;
            }
        }
    }
    if (create && !dir.mkdir(name)) {
        result.fail(tr("Can not create images folder '%1'.").arg(name));
        return false;
    }
    if (!dir.cd(name)) {
        result.fail(tr("Can not change to folder '%1'.").arg(name));
        return false;
    }
    if (!isReadWritableDir(dir)) {
        result.fail(tr("Can not create images in folder '%1'.").arg(name));
        return false;
    }
    return true;
}

// Whether a formula reads the same as its text, so that HTML shows it as
// text: a number, or a name of plain letters.
bool showsAsText(Tark::MathRootNode const* root, QString const& text)
{
    Tark::MathNode const* node = root ? root->node() : nullptr;
    if (!node || !node->templ() || node->count() != 0 || text.isEmpty())
        return false;
    std::string const& kind = node->templ()->name;
    return kind == Tark::MathType::cn ||
           (kind == Tark::MathType::ci && QString::fromLocal8Bit(node->cat_text().c_str()) == text);
}

// The HTML with a generic family behind each family the notebook names by a
// generic name of its own ("Generic Monospace"), which no browser knows;
// the family that stands for it here comes first.
QString withGenericFamilies(QString const& html)
{
    static QRegularExpression const family(QStringLiteral("font-family:('|&quot;)(.*?)\\1;"));
    struct Generic {
        QString name;
        QString css;
    };
    static Generic const generics[] = {
        {QStringLiteral("Generic Monospace"), QStringLiteral("monospace")},
        {QStringLiteral("Generic Serif"), QStringLiteral("serif")},
        {QStringLiteral("Generic Sans Serif"), QStringLiteral("sans-serif")}};
    QString out;
    int done = 0;
    for (auto it = family.globalMatch(html); it.hasNext();) {
        QRegularExpressionMatch const m = it.next();
        QString const name = m.captured(2);
        for (Generic const& g : generics) {
            if (name.compare(g.name, Qt::CaseInsensitive) != 0)
                continue;
            out += html.midRef(done, m.capturedStart() - done);
            out += QStringLiteral("font-family:");
            QStringList const substitutes = QFont::substitutes(name);
            QString const real =
                substitutes.isEmpty() ? QString() : QFontInfo(QFont(substitutes.first())).family();
            if (!real.isEmpty() && !real.contains(QLatin1Char('\'')))
                out += QLatin1Char('\'') + real.toHtmlEscaped() + QStringLiteral("', ");
            out += g.css + QLatin1Char(';');
            done = m.capturedEnd();
            break;
        }
    }
    out += html.midRef(done);
    return out;
}

// The alt text of each plot of the sheet, by object id: the input of the
// calculation whose output it is, else "Plot".
QHash<int, QString> plotAltTexts(SheetDocument* sheet)
{
    QHash<int, QString> alts;
    QString const objectChar = QString(QChar(Sheet::kObjectChar));
    for (QTextCursor found(sheet);;) {
        found = sheet->find(objectChar, found, QTextDocument::FindCaseSensitively);
        if (found.isNull())
            break;
        QTextCharFormat const format = found.charFormat();
        if (format.objectType() != Sheet::PlotObject)
            continue;
        QString text;
        QTextFrame* calculation = SheetCalculations::at(sheet, found.selectionStart());
        if (calculation &&
            SheetCalculations::outputBlock(calculation).contains(found.selectionStart())) {
            text = SheetCalculations::input(calculation);
            text.replace(QChar(0x2028), QLatin1Char(' '));
            text.remove(QChar(Sheet::kObjectChar));
            text = text.simplified();
        }
        alts.insert(format.intProperty(Sheet::ObjectId), text.isEmpty() ? tr("Plot") : text);
    }
    return alts;
}

// The HTML with each image of alts carrying its text as alt text. The
// writer of the HTML writes an image as <img src="name" with the name
// escaped.
QString withAltTexts(QString html, QHash<QString, QString> const& alts)
{
    for (auto it = alts.constBegin(); it != alts.constEnd(); ++it) {
        QString const tag = QStringLiteral("<img src=\"%1\"").arg(it.key().toHtmlEscaped());
        html.replace(tag, tag + QStringLiteral(" alt=\"%1\"").arg(it.value().toHtmlEscaped()));
    }
    return html;
}

}  // namespace

QString InlineImageItem::exportHtmlImage(SheetDocument* sheet, QString const& imagesPath)
{
    NotebookArchive* archive = sheet ? sheet->archive() : nullptr;
    NotebookArchiveEntry* entry = archive ? archive->entry(memberName()) : nullptr;
    NotebookArchiveImageEntry* image = entry ? entry->asImage() : nullptr;
    if (!image)
        return QString();
    QString name = memberName();
    int const slash = name.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // The name comes from the notebook file: it must name a file inside the
    // images folder, never one beside or above it.
    if (!NotebookArchive::isPlainMemberName(name) || name.contains(QLatin1Char('/')))
        return QString();
    if (image->type() == "png" || image->type() == "jpeg")
        return image->copyToFile(archive, imagesPath + name) ? name : QString();
    int const dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.left(dot + 1) + QStringLiteral("png");
    QImage const decoded = image->loadImage(archive);
    if (decoded.isNull())
        return QString();
    return decoded.save(imagesPath + name, "PNG") ? name : QString();
}

Sheet::OutputResult SheetDocument::exportPlainText(QString const& path)
{
    Sheet::OutputResult result;
    ExportFile file(path);
    if (!file.open()) {
        result.fail(file.refusal().isEmpty() ? tr("Can not open '%1'.").arg(path) : file.refusal());
        return result;
    }
    QTextStream stream(file.device());
    stream << plainTextWithMath();
    finishWriting(stream, file, path, result);
    return result;
}

QString SheetDocument::plainTextWithMath() const
{
    QTextDocument copy;
    copy.setUndoRedoEnabled(false);
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(this));
    formulasToText(&copy, mMathScene.get());
    return copy.toPlainText();
}

QString SheetDocument::formulaText(QTextCharFormat const& format,
                                   SheetDocumentMathScene const* scene)
{
    if (format.objectType() != Sheet::MathObject)
        return QString();
    if (format.hasProperty(Sheet::KernelText))
        return format.stringProperty(Sheet::KernelText);
    Tark::MathRootNode* root =
        scene ? scene->mathNode(format.intProperty(Sheet::ObjectId)) : nullptr;
    return root ? QString::fromLocal8Bit(Tark::linear_text(root->node()).c_str()) : QString();
}

void SheetDocument::formulasToText(QTextDocument* document, SheetDocumentMathScene const* scene)
{
    QString const objectChar = QString(QChar(Sheet::kObjectChar));
    QTextCursor found(document);
    for (;;) {
        found = document->find(objectChar, found, QTextDocument::FindCaseSensitively);
        if (found.isNull())
            break;
        QTextCharFormat format = found.charFormat();
        QString const text = formulaText(format, scene);
        format.clearProperty(QTextFormat::ObjectType);
        format.clearProperty(Sheet::ObjectId);
        format.clearProperty(Sheet::KernelText);
        // The cursor then stands after the text, where the search goes on.
        found.insertText(text, format);
    }
}

Sheet::OutputResult SheetDocument::exportHtml(QString const& path, Sheet::OutputAsk const& ask)
{
    Sheet::OutputResult result;
    QString const objectChar = QString(QChar(Sheet::kObjectChar));
    bool const hasObjects = !find(objectChar, 0, QTextDocument::FindCaseSensitively).isNull();

    // The folder is ready before the target is touched, so that a cancelled
    // export leaves an existing file as it was.
    QFileInfo const target(path);
    QString const folderName =
        target.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral("_images");
    QDir images(target.absolutePath());
    if (hasObjects && !prepareImagesDir(images, folderName, ask, result)) {
        result.ok = false;
        return result;
    }

    ExportFile file(path);
    if (!file.open()) {
        result.fail(file.refusal().isEmpty() ? tr("Can not open '%1'.").arg(path) : file.refusal());
        return result;
    }
    QTextStream stream(file.device());
    stream.setCodec("UTF-8");
    if (!hasObjects) {
        stream << withGenericFamilies(toHtml("utf-8"));
        finishWriting(stream, file, path, result);
        return result;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString const imagesPath = images.absolutePath() + QLatin1Char('/');
    QString const prefix = folderName + QLatin1Char('/');
    std::unique_ptr<SheetDocument> copy(new SheetDocument(mArchive, mPlotFactory, this));
    copy->setUndoRedoEnabled(false);
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(this));

    bool incomplete = false;
    int formulaNumber = 0;
    // The text of each formula and plot image, by its reference.
    QHash<QString, QString> alts;
    QHash<int, QString> const plotAlts = plotAltTexts(this);
    QTextCursor found(copy.get());
    for (;;) {
        found = copy->find(objectChar, found, QTextDocument::FindCaseSensitively);
        if (found.isNull())
            break;
        QTextCharFormat format = found.charFormat();
        int const id = format.intProperty(Sheet::ObjectId);
        QString name;
        bool handled = false;
        switch (format.objectType()) {
        case Sheet::ImageObject:
            if (InlineImageItem* item = imageItem(id)) {
                handled = true;
                name = item->exportHtmlImage(this, imagesPath);
            }
            break;
        case Sheet::PlotObject:
            if (InlineObjectItem* item = plotItem(id)) {
                handled = true;
                name = item->exportHtmlImage(this, imagesPath);
                if (!name.isEmpty())
                    alts.insert(prefix + name, plotAlts.value(id, tr("Plot")));
            }
            break;
        case Sheet::MathObject:
            if (id != 0) {
                QString const text = formulaText(format, mMathScene.get());
                if (showsAsText(mMathScene->mathNode(id), text)) {
                    format.clearProperty(QTextFormat::ObjectType);
                    format.clearProperty(Sheet::ObjectId);
                    format.clearProperty(Sheet::KernelText);
                    found.insertText(text, format);
                    continue;
                }
                handled = true;
                QTextCursor at(found);
                at.setPosition(found.selectionEnd());
                auto* layout = qobject_cast<SheetDocumentLayout*>(documentLayout());
                name = mathScene().exportHtmlImage(
                    MathFormat(format), formulaNumber++, imagesPath, realBackground(at),
                    layout ? layout->lineLimit(found.selectionStart()) : 0);
                if (!name.isEmpty() && !text.isEmpty())
                    alts.insert(prefix + name, text);
            }
            break;
        default:
            break;
        }
        if (!handled)
            continue;
        if (name.isEmpty())
            incomplete = true;
        format.setObjectType(QTextFormat::ImageObject);
        format.setProperty(QTextFormat::ImageName, prefix + name);
        found.setCharFormat(format);
    }

    stream << withGenericFamilies(withAltTexts(copy->toHtml("utf-8"), alts));
    copy.reset();
    QApplication::restoreOverrideCursor();
    if (incomplete)
        result.warn(tr("Could not save all images."));
    finishWriting(stream, file, path, result);
    return result;
}
