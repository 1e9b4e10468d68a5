// The text document of one sheet: formatted text, frames, tables and
// calculations, with inline images, plots and formulas. Each inline object is
// one U+FFFC character whose format names the object's kind and id; images
// and plots are registered here and stored as members of the notebook
// archive, formulas live in the sheet's formula scene.
#ifndef KALIX_SHEET_SHEETDOCUMENT_H
#define KALIX_SHEET_SHEETDOCUMENT_H

#include "sheet/inlineobjectitem.h"
#include "styles/style.h"
#include "tark/tark_glyphscene.h"
#include "tark/tark_scene.h"

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QVector>

#include <functional>
#include <memory>

class MTstream;
class NotebookArchive;
class QIODevice;
class QPainter;
class QPrinter;
class QWidget;
class QTextCursor;
class SheetDocumentMathScene;
class SheetView;

namespace Tark {
class MathRootNode;
}  // namespace Tark

// Properties and values of the sheet's formats.
namespace Sheet {
enum ObjectType { ImageObject = 101, PlotObject = 102, MathObject = 103 };
enum Property {
    // Frame format: 1 marks a calculation.
    CalcMark = QTextFormat::UserProperty + 1,
    // Character format of output text: the kernel output type name.
    OutputType = QTextFormat::UserProperty + 2,
    // Character format of a formula the kernel typeset: the value's text in
    // the language, as the kernel sent it beside the formula.
    KernelText = QTextFormat::UserProperty + 3,
    // Character format of an object character: its object id.
    ObjectId = QTextFormat::UserProperty + 100,
};
constexpr ushort kObjectChar = 0xfffc;
// Cells a table may hold: what the editor makes, the reader reads back.
constexpr int kMaxTableCells = 65536;
// Cells the tables of one sheet may hold in all, nested ones included.
constexpr int kMaxSheetTableCells = 2 * kMaxTableCells;
// Blocks a sheet may hold, as QTextDocument counts them: each paragraph and
// table cell, and the end of each table, frame and calculation. A sheet at
// this and the cell budget opens in a few seconds and a few hundred MiB.
constexpr int kMaxSheetBlocks = 3 * kMaxTableCells;
// Characters a sheet may hold, as QTextDocument::characterCount counts
// them (each paragraph's end and object included). Laying text out costs
// the toolkit about a microsecond and up to 45 bytes a character, so a full
// sheet still opens in a few seconds and a few hundred MiB.
constexpr int kMaxSheetCharacters = 1 << 22;
// Characters kernel output leaves free for the note that it was cut.
constexpr int kOutputCutReserve = 1024;
// The cells of the tables in the document, nested ones included.
qint64 tableCellCount(QTextDocument const* document);
// The blocks that inserting text adds: one per paragraph break in it.
qint64 blockBreaks(QString const& text);
// Characters the document may still take within kMaxSheetCharacters.
qint64 characterRoom(QTextDocument const* document);

inline bool isCalculation(QTextFrame const* frame)
{
    return frame && frame->frameFormat().intProperty(CalcMark) == 1;
}

// A question an export or a print asks on its way; the caller puts it to
// the user and answers true to go on.
struct OutputQuestion {
    enum Icon { Warning, Information };
    Icon icon;
    QString text;
    QString proceed;  // the button that goes on
    QString cancel;   // the button that stops
    bool proceedIsDefault;
};
using OutputAsk = std::function<bool(OutputQuestion const&)>;

// The answer of ask; without one the default button's.
inline bool answer(OutputAsk const& ask, OutputQuestion const& question)
{
    return ask ? ask(question) : question.proceedIsDefault;
}

// What an export or a print ends with: whether it was done, and the
// warnings and errors to show, in the order they arose.
struct OutputResult {
    struct Message {
        enum Kind { Warning, Error };
        Kind kind;
        QString text;
    };
    bool ok = true;
    QVector<Message> messages;

    void warn(QString const& text) { messages.push_back({Message::Warning, text}); }
    // Notes the error and marks the result failed.
    void fail(QString const& text)
    {
        messages.push_back({Message::Error, text});
        ok = false;
    }
};
}  // namespace Sheet

class SheetDocument : public QTextDocument {
public:
    // Binds the formula scene to the sheet and to the sheet's own formula
    // view.
    class MathSceneImp : public Tark::SceneImp {
    public:
        MathSceneImp(SheetDocument* sheet, Tark::GlyphView* view) : mSheet(sheet), mView(view) {}

        int view_count() const override { return mView ? 1 : 0; }
        Tark::View* view_at(int i) const override;
        bool modified() const override;
        void modified(bool m) override;
        void damage_all() override;
        int modifier_state() const override { return 0; }

    private:
        SheetDocument* mSheet;
        Tark::GlyphView* mView;
    };

    // The archive that holds the sheet's members; the notebook may replace
    // it, so the sheet asks each time.
    using ArchiveSource = std::function<NotebookArchive*()>;

    // plots makes the inline plots; null for a sheet whose plots draw
    // nothing. It must outlive the sheet.
    SheetDocument(ArchiveSource archive, InlinePlotFactory* plots, QObject* parent);
    ~SheetDocument() override;

    // Sets the default font to the text style's defaults, the face that
    // text without a family or size of its own is saved with.
    void useTextStyleFont();
    // The archive of the notebook; null without one.
    NotebookArchive* archive() const;
    QString const& entryName() const { return mEntryName; }
    void setEntryName(QString const& name) { mEntryName = name; }
    PageStyle const& pageStyle() const { return mPageStyle; }
    // Copies the style; the root frame takes its background.
    void setPageStyle(PageStyle const& style);
    SheetDocumentMathScene& mathScene() const { return *mMathScene; }
    // The view the formulas are laid out and drawn through. It has no window
    // of its own: an editor that shows the sheet binds its window side to it
    // (focus, repaints).
    Tark::GlyphView& mathView() { return mMathView; }
    InlinePlotFactory* plotFactory() const { return mPlotFactory; }
    // The view that shows the sheet to the user, set by the view itself;
    // null for none.
    SheetView* view() const { return mView; }
    void setView(SheetView* view) { mView = view; }
    int printResolution() const { return mPrintResolution; }
    void setPrintResolution(int dpi) { mPrintResolution = dpi; }
    QRectF const& paintRect() const { return mPaintRect; }
    // While printing everything is drawn: the rectangle clears and formulas
    // lay out again. The sheet this one was copied from sees the same call.
    void setPaintRect(QRectF const& rect, bool printing);
    // The sheet this one was copied from; null for an editor's sheet.
    SheetDocument* printingDocument() const;
    // The sheet whose registries serve a document: the one it was copied
    // from, else itself; null when it is no sheet.
    static SheetDocument* owningSheet(QTextDocument* document);
    // Whether the archive holds name in this sheet's member folder.
    bool hasSubEntry(QString const& name) const;

    // 1, 2, 3 ... for the whole process; 0 names no object.
    static int makeObjectId();

    // Plots, made by the sheet's plot factory.
    int inlinePlotId(QString const& memberName);
    QString newPlotName();
    // The id of the new plot, 0 when it could not be stored. With
    // removeFile the archive takes the file over, and the file is gone
    // whatever the result.
    int insertPlotFile(QString const& path, bool removeFile);
    // The item shows the plot of path from now on; with removeFile as above.
    void replacePlotFile(InlineObjectItem* item, QString const& path, bool removeFile = true);
    InlineObjectItem* plotItem(int id) const;
    // The plot drawn under the point whose object character stands at
    // position or just before it; charPosition gets that character's
    // position, -1 without a plot.
    InlineObjectItem* plotItemAt(int position, QPoint const& point, int* charPosition) const;
    void copyPlot(SheetDocument* source, int id);
    void copyPlot(int newId, InlineObjectItem* item);

    // Images.
    int inlineImageId(QString const& memberName);
    QString newImageName(QString const& suffix);
    int insertImageFile(QString const& path, char const* format);
    InlineImageItem* imageItem(int id) const;
    void copyImage(SheetDocument* source, int id);

    // Formulas.
    int insertInlineMath(Tark::MathRootNode* root);
    // Reads one typeset value; 0, with nothing registered, when it cannot be
    // read. text gets the kernel's text of the value (empty without one).
    int insertInlineMath(MTstream* stream, char const* kernelType, QString* text = nullptr);
    void copyMath(SheetDocument* source, int id);
    void intrinsicMathBox(QTextFormat const& format, double& width, double& ascent,
                          double& descent);
    // The same for a formula at position in document (this sheet or a copy
    // of it being printed): broken into lines as that document's layout
    // bounds the line there.
    void intrinsicMathBox(QTextDocument* document, int position, QTextFormat const& format,
                          double& width, double& ascent, double& descent);
    void drawMath(QPainter* painter, QRectF const& rect, QTextFormat const& format);

    // Member names of the plots and images that object characters name.
    QSet<QString> usedEntries() const;
    // Registered members that no object character names.
    QSet<QString> unusedEntries() const;
    // Drops the unused plots and images from the registries and the archive.
    void removeUnusedInlineObjects();
    // Empties the registries and the formula scene; the archive keeps all.
    void removeInlineObjects();
    // After a fragment was pasted: objects from another sheet are copied
    // here under their ids; a plot pasted within this sheet gets a copy of
    // its own for every further reference.
    void copyInlineObjects(SheetDocument* source, QTextCursor& cursor);

    // Prints on a printer that is set up; screen is the resolution the
    // sheet is laid out for. ask puts the paper questions.
    Sheet::OutputResult print(QPrinter* printer, QSize const& screen, Sheet::OutputAsk const& ask);
    // The printing steps that bring a copy from screen to printer sizes.
    void scaleTextBlockFormats(double scaleX, double scaleY);
    void scaleTextFrameFormats(QTextFrame* frame, double scaleX, double scaleY);

    // Export; a failure leaves the result not ok with its error.
    Sheet::OutputResult exportPlainText(QString const& path);
    // The plain text with every formula as its text in the language.
    QString plainTextWithMath() const;
    // The text in the language of the formula whose object character has
    // the format: the kernel's text, else the one the formula reads as
    // (scene holds it; none: empty). Empty for another object.
    static QString formulaText(QTextCharFormat const& format, SheetDocumentMathScene const* scene);
    // Each formula of a document (a copy) becomes its text in the format
    // around it, and the other objects go: what remains is text.
    static void formulasToText(QTextDocument* document, SheetDocumentMathScene const* scene);
    // ask decides about an images folder or file that is there already.
    Sheet::OutputResult exportHtml(QString const& path, Sheet::OutputAsk const& ask);

    // The sheet XML; lengths are twips converted with the resolution (dots
    // per inch). Throws IOException 3 when the device takes fewer bytes.
    void putXml(QIODevice& device, QSize const& resolution);
    // Replaces the sheet's content by the sheet XML read at cursor, which
    // ends after it, also when reading throws (IOException for malformed
    // XML or formula content). Text sizes are scaled by textSizeScale
    // percent; pageStyleRead notes whether the file set the page style.
    void readXml(QIODevice& device, QTextCursor& cursor, QSize const& resolution, int textSizeScale,
                 bool* pageStyleRead = nullptr);

private:
    // plot/printres, kept within 1 and the printer's resolution.
    static int printResolutionFor(int printerResolution);

    // Style value to id, for one write.
    using StyleMap = QHash<Mut::Ref<Style>, QString>;
    struct StyleMaps {
        StyleMap text, math, paragraph, frame, table, list;
    };

    // The writing steps, each from the iterator to the end of its frame.
    void putFrameStyles(QIODevice& device, QSize const& resolution, QTextFrame::iterator it,
                        int& counter, StyleMap& frameMap, StyleMap& tableMap);
    // inCell: inside a table cell, where lists are kept as plain paragraphs.
    void putFrameContents(QIODevice& device, QSize const& resolution, QTextFrame::iterator it,
                          StyleMaps& maps, bool inCell);
    void putCalcContents(QIODevice& device, QSize const& resolution, QTextFrame::iterator it,
                         StyleMaps& maps);
    // The spans and objects of a block; those of an output carry their
    // output type, and an output holds no images.
    void putBlockContents(QIODevice& device, QSize const& resolution, QTextBlock const& block,
                          StyleMaps& maps, bool output = false);
    void putSpan(QIODevice& device, QString text, QTextCharFormat const& format, StyleMap& textMap,
                 QString const& kxType);
    void putImage(QIODevice& device, QSize const& resolution, QTextCharFormat const& format);
    void putPlot(QIODevice& device, QSize const& resolution, QTextCharFormat const& format);
    void putMath(QIODevice& device, StyleMap& mathMap, QTextCharFormat const& format);

    // The id under which the style of a format is entered; empty when it
    // is not.
    static QString styleId(StyleMap const& map, QTextCharFormat const& format);
    static QString styleId(StyleMap const& map, MathFormat const& format);
    static QString styleId(StyleMap const& map, QTextBlockFormat const& format,
                           QSize const& resolution);
    static QString styleId(StyleMap const& map, QTextFrameFormat const& format,
                           QSize const& resolution);
    static QString styleId(StyleMap const& map, QTextTableFormat const& format,
                           QSize const& resolution);
    static QString styleId(StyleMap const& map, QTextListFormat const& format);

    Mut::Ref<InlineObjectItem> makePlot(int id, QString const& memberName) const;
    int registerPlot(QString const& memberName);
    int registerImage(QString const& memberName);

    ArchiveSource mArchive;
    InlinePlotFactory* mPlotFactory;
    SheetView* mView = nullptr;
    QString mEntryName;
    Tark::GlyphView mMathView;
    std::unique_ptr<SheetDocumentMathScene> mMathScene;
    MathSceneImp mMathSceneImp;
    QHash<int, Mut::Ref<InlineObjectItem>> mPlots;
    QHash<int, Mut::Ref<InlineImageItem>> mImages;
    int mNameCounter = 0;
    PageStyle mPageStyle;
    int mPrintResolution = 0;
    QRectF mPaintRect;
};

#endif
