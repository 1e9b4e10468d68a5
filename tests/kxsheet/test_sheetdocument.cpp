// The sheet document: object ids, member names, the plot and image
// registries and the copies made when fragments are pasted.
#include "sheet_test.h"
#include "sheetdoc_test.h"

#include "sheet/notebookarchive.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

// An empty root element is enough of a plot here: insertPlotFile accepts it, and a copied member
// still yields a plot from asPlot().
QByteArray const kPlotXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas/>\n";

QString plotFile()
{
    // Each call uses its own temporary folder, so a test can hold several files that are all
    // called plot.xpd.
    QString const path = makeTempDir() + QStringLiteral("/plot.xpd");
    writeFile(path, kPlotXml);
    return path;
}

QString imageFile(QString const& name)
{
    QString const path = makeTempDir() + QLatin1Char('/') + name;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is given explicitly because the name may have a misleading suffix or none, as
    // with "photo.jpeg" and "picture". Otherwise QImage would choose the format from the suffix.
    if (!image.save(path, "PNG"))
        std::abort();
    return path;
}

} // namespace

TEST(SheetDocumentIds, FirstThreeOfAProcessAreOneTwoThree)
{
    // Ids are counted per process, and other tests in the same run may already have taken some.
    // The parent therefore only starts a child that runs this one test; the child passes this
    // branch and sees a fresh counter. The string must match the suite and test name.
    if (!isChild()) {
        EXPECT_TRUE(passesInChild("SheetDocumentIds.FirstThreeOfAProcessAreOneTwoThree"));
        return;
    }
    SheetFixture a;
    SheetDocument other(nullptr, nullptr, nullptr);
    // The three calls go to one document, to another document and to the static function, yet the
    // ids run on as 1, 2, 3. One counter serves them all, so an id is not repeated between sheets.
    EXPECT_EQ(a.sheet->insertPlotFile(plotFile(), false), 1);
    EXPECT_EQ(other.inlineImageId(QStringLiteral("_sheet0/img9.png")), 2);
    EXPECT_EQ(SheetDocument::makeObjectId(), 3);
    // 0 names nothing, whatever is registered.
    EXPECT_EQ(a.sheet->plotItem(0), nullptr);
    EXPECT_EQ(other.imageItem(0), nullptr);
    EXPECT_NE(a.sheet->plotItem(1), nullptr);
}

TEST(SheetDocumentNames, PlotsAndImagesShareOneCounterAndSkipExistingMembers)
{
    SheetFixture f;
    int const plot = f.sheet->insertPlotFile(plotFile(), false);
    int const photo = f.sheet->insertImageFile(imageFile(QStringLiteral("photo.jpeg")), "jpeg");
    ASSERT_NE(plot, 0);
    ASSERT_NE(photo, 0);
    // The number comes from a counter shared by both kinds: the plot takes 1, so the image gets 2
    // and not 1. The suffix is taken from the source file's name.
    EXPECT_EQ(f.sheet->plotItem(plot)->memberName(), QStringLiteral("_sheet0/plt1.xpd"));
    EXPECT_EQ(f.sheet->imageItem(photo)->memberName(), QStringLiteral("_sheet0/img2.jpeg"));
    EXPECT_NE(f.notebook->archive()->entry(QStringLiteral("_sheet0/plt1.xpd")), nullptr);

    // A second sheet over the same member folder meets plt1.xpd and img2.
    SheetDocument again(archiveOf(f.notebook.get()), nullptr, nullptr);
    // The entry name decides the member folder: "_sheet0.xml" stores its objects under "_sheet0/",
    // the folder the first sheet has already filled.
    again.setEntryName(QStringLiteral("_sheet0.xml"));
    int const plot2 = again.insertPlotFile(plotFile(), false);
    int const photo2 = again.insertImageFile(imageFile(QStringLiteral("photo.jpeg")), "jpeg");
    int const bare = again.insertImageFile(imageFile(QStringLiteral("picture")), "png");
    // The new document counts from the start again: plt1.xpd is taken, so the plot gets 2, and the
    // two images go on with 3 and 4. "picture" has no suffix, so its member has none either,
    // although the type passed is "png".
    EXPECT_EQ(again.plotItem(plot2)->memberName(), QStringLiteral("_sheet0/plt2.xpd"));
    EXPECT_EQ(again.imageItem(photo2)->memberName(), QStringLiteral("_sheet0/img3.jpeg"));
    EXPECT_EQ(again.imageItem(bare)->memberName(), QStringLiteral("_sheet0/img4"));
    // Registered items keep their plot and image kinds apart.
    EXPECT_EQ(again.imageItem(plot2), nullptr);
    EXPECT_EQ(again.plotItem(photo2), nullptr);
}

// Member names are read back through a 256-byte buffer: an image file with a
// suffix too long for that keeps its image under a name without the suffix,
// and the image survives saving and opening the notebook again.
TEST(SheetDocumentNames, LongSuffixesStayReadable)
{
    SheetFixture f;
    // The prefix "_sheet0/img1." is 13 bytes long, so a suffix of 242 gives 255 bytes and just
    // fits, while 243 gives 256 and is too long. At 250 the source name "p." plus suffix has 252
    // characters, still within the usual 255-byte limit for file names.
    for (int const length : {242, 243, 250}) {
        QString const suffix(length, QLatin1Char('x'));
        int const id = f.sheet->insertImageFile(imageFile(QStringLiteral("p.") + suffix), "png");
        ASSERT_NE(id, 0);
        QString const member = f.sheet->imageItem(id)->memberName();
        EXPECT_LT(member.toUtf8().size(), 256) << length;
        QString const saved = makeTempDir() + QStringLiteral("/saved.kq");
        f.notebook->archive()->save(saved, {});
        // Reading from the saved file, and not from the archive in memory, is what puts the member
        // name through the reader.
        std::unique_ptr<NotebookArchive> again(NotebookArchive::open(saved, QSize(96, 96)));
        ASSERT_TRUE(again->entry(member)) << member.toStdString();
        EXPECT_TRUE(again->entry(member)->asImage());
    }
}

TEST(SheetDocumentNames, WithoutNotebookNothingIsStored)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QString const kept = plotFile();
    QString const handedOver = plotFile();
    // The second argument hands the file over. With false the caller keeps it; with true it is
    // removed even though nothing was stored and the id is 0, so a caller must not count on it
    // after a failure.
    EXPECT_EQ(sheet.insertPlotFile(kept, false), 0);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(sheet.insertPlotFile(handedOver, true), 0);
    EXPECT_FALSE(QFileInfo::exists(handedOver));
    EXPECT_EQ(sheet.insertImageFile(imageFile(QStringLiteral("a.png")), "png"), 0);
    EXPECT_FALSE(sheet.hasSubEntry(QStringLiteral("plt1.xpd")));
    QString const replaced = plotFile();
    // A replacement file is consumed as well, even when there is no plot item to replace.
    sheet.replacePlotFile(nullptr, replaced);
    EXPECT_FALSE(QFileInfo::exists(replaced));
}

TEST(SheetDocumentRegistry, ReadPlotsAndImagesAreFoundByMemberName)
{
    SheetFixture f;
    // Asking for an id registers the name without looking for the member in the archive. A second
    // request for the same name returns the same id, so several references in a sheet file share
    // one object.
    int const p = f.sheet->inlinePlotId(QStringLiteral("_sheet0/plt7.xpd"));
    int const i = f.sheet->inlineImageId(QStringLiteral("_sheet0/img3.png"));
    EXPECT_EQ(f.sheet->inlinePlotId(QStringLiteral("_sheet0/plt7.xpd")), p);
    EXPECT_EQ(f.sheet->inlineImageId(QStringLiteral("_sheet0/img3.png")), i);
    EXPECT_NE(p, i);
    EXPECT_TRUE(f.sheet->imageItem(i)->image(f.sheet.get()).isNull()); // no such member
}

TEST(SheetDocumentRegistry, UnusedObjectsStayUntilTheCleanUp)
{
    SheetFixture f;
    int const plot = f.sheet->insertPlotFile(plotFile(), false);
    int const image = f.sheet->insertImageFile(imageFile(QStringLiteral("p.png")), "png");
    QTextCursor cursor(f.sheet.get());
    cursor.insertText(QStringLiteral("a"));
    insertObject(cursor, Sheet::PlotObject, plot);
    insertObject(cursor, Sheet::ImageObject, image);
    QString const plotName = f.sheet->plotItem(plot)->memberName();
    QString const imageName = f.sheet->imageItem(image)->memberName();
    // The text now holds "a" at 0, the plot at 1 and the image at 2. Used entries are those the
    // text still refers to; unused ones are registered but no longer referred to.
    EXPECT_EQ(f.sheet->usedEntries(), (QSet<QString>{plotName, imageName}));
    EXPECT_TRUE(f.sheet->unusedEntries().isEmpty());
    EXPECT_FALSE(f.sheet->imageItem(image)->image(f.sheet.get()).isNull());

    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    cursor.removeSelectedText(); // the plot character
    EXPECT_EQ(f.sheet->unusedEntries(), QSet<QString>{plotName});
    EXPECT_NE(f.sheet->plotItem(plot), nullptr); // undo would find it

    // The clean-up removes the plot from both the registry and the archive, and leaves the image
    // alone because the text still refers to it.
    f.sheet->removeUnusedInlineObjects();
    EXPECT_EQ(f.sheet->plotItem(plot), nullptr);
    EXPECT_EQ(f.notebook->archive()->entry(plotName), nullptr);
    EXPECT_NE(f.sheet->imageItem(image), nullptr);
    EXPECT_NE(f.notebook->archive()->entry(imageName), nullptr);

    // This call empties the registry even of objects in use, but does not touch the archive: the
    // image's member is still there afterwards.
    f.sheet->removeInlineObjects();
    EXPECT_EQ(f.sheet->imageItem(image), nullptr);
    EXPECT_NE(f.notebook->archive()->entry(imageName), nullptr);
}

TEST(SheetDocumentCopy, FromAnotherSheetObjectsKeepTheirIdsWithNewMembers)
{
    SheetFixture source;
    SheetFixture target;
    target.sheet->insertPlotFile(plotFile(), false); // takes plt1.xpd there
    int const plot = source.sheet->insertPlotFile(plotFile(), false);
    int const image = source.sheet->insertImageFile(imageFile(QStringLiteral("x.gif")), "png");

    QTextCursor cursor(target.sheet.get());
    // The references carry the source sheet's ids, as a pasted fragment would. They cannot clash
    // with the target's own objects because ids are unique within the process.
    insertObject(cursor, Sheet::PlotObject, plot);
    insertObject(cursor, Sheet::ImageObject, image);
    target.sheet->copyInlineObjects(source.sheet.get(), cursor);

    ASSERT_NE(target.sheet->plotItem(plot), nullptr);
    ASSERT_NE(target.sheet->imageItem(image), nullptr);
    // The target's counter stands at 1 after its own plot, so the copies get 2 and 3. Only the
    // suffix, here gif, survives from the source's member name.
    EXPECT_EQ(target.sheet->plotItem(plot)->memberName(), QStringLiteral("_sheet0/plt2.xpd"));
    EXPECT_EQ(target.sheet->imageItem(image)->memberName(), QStringLiteral("_sheet0/img3.gif"));
    NotebookArchiveEntry* copied = target.notebook->archive()->entry(QStringLiteral("_sheet0/plt2.xpd"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->asPlot(), nullptr);
}

TEST(SheetDocumentCopy, WithinOneSheetEachFurtherPlotReferenceGetsItsOwnPlot)
{
    SheetFixture f;
    int const plot = f.sheet->insertPlotFile(plotFile(), false);
    int const image = f.sheet->insertImageFile(imageFile(QStringLiteral("i.png")), "png");
    QTextCursor cursor(f.sheet.get());
    insertObject(cursor, Sheet::PlotObject, plot);
    // Qt joins neighbouring characters of equal format into one fragment, so copying has to look
    // at each character: a step per fragment would miss this second reference.
    insertObject(cursor, Sheet::PlotObject, plot); // same fragment as the first
    cursor.insertText(QStringLiteral(" "));
    insertObject(cursor, Sheet::ImageObject, image);
    insertObject(cursor, Sheet::PlotObject, plot);
    insertObject(cursor, Sheet::ImageObject, image);
    // The positions are now plot 0 and 1, space 2, image 3, plot 4, image 5. The first plot
    // reference keeps its id, and those at 1 and 4 get new ones.
    f.sheet->copyInlineObjects(f.sheet.get(), cursor);

    auto idAt = [&](int position) {
        QTextCursor c(f.sheet.get());
        c.setPosition(position + 1);
        return c.charFormat().intProperty(Sheet::ObjectId);
    };
    EXPECT_EQ(idAt(0), plot);
    int const second = idAt(1);
    int const third = idAt(4);
    EXPECT_NE(second, plot);
    EXPECT_NE(third, plot);
    EXPECT_NE(third, second);
    QSet<QString> members{f.sheet->plotItem(plot)->memberName(), f.sheet->plotItem(second)->memberName(),
                          f.sheet->plotItem(third)->memberName()};
    // Three different members mean that each reference has plot data of its own, not just an id of
    // its own.
    EXPECT_EQ(members.size(), 3);
    // Images pasted within the sheet keep sharing their object.
    EXPECT_EQ(idAt(3), image);
    EXPECT_EQ(idAt(5), image);
}

TEST(SheetDocumentCopy, WithoutArchiveAFurtherReferenceKeepsSharingThePlot)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    int const plot = sheet.inlinePlotId(QStringLiteral("_sheet0/plt1.xpd"));
    QTextCursor cursor(&sheet);
    insertObject(cursor, Sheet::PlotObject, plot);
    cursor.insertText(QStringLiteral(" "));
    insertObject(cursor, Sheet::PlotObject, plot);
    sheet.copyInlineObjects(&sheet, cursor);
    QTextCursor c(&sheet);
    // The plot references are at 0 and 2, so position 3 reads the format of the second one. With
    // no archive to hold a copy, it keeps the old id instead of getting one that names nothing.
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().intProperty(Sheet::ObjectId), plot);
}

TEST(SheetDocumentPage, BackgroundFollowsThePageStyle)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    PageStyle page;
    page.setBackground(Qt::yellow);
    // Clearing the flag first makes sure that the check below sees the change made by
    // setPageStyle.
    sheet.setModified(false);
    sheet.setPageStyle(page);
    EXPECT_TRUE(sheet.isModified());
    EXPECT_EQ(sheet.rootFrame()->frameFormat().background().color(), QColor(Qt::yellow));
    page.setBackground(QColor());
    sheet.setPageStyle(page);
    // An invalid colour means no background: the property is removed altogether, not set to an
    // empty brush.
    EXPECT_FALSE(sheet.rootFrame()->frameFormat().hasProperty(QTextFormat::BackgroundBrush));
}

TEST(SheetDocumentPage, CopiesReportThePaintRectToTheirSheet)
{
    SheetDocument sheet(nullptr, nullptr, nullptr);
    // The third argument ties the new document to its sheet. printingDocument() returns that
    // sheet, and null for a document made without one.
    auto* copy = new SheetDocument(nullptr, nullptr, &sheet);
    EXPECT_EQ(sheet.printingDocument(), nullptr);
    EXPECT_EQ(copy->printingDocument(), &sheet);
    EXPECT_EQ(SheetDocument::owningSheet(copy), &sheet);
    copy->setPaintRect(QRectF(1, 2, 3, 4), false);
    EXPECT_EQ(sheet.paintRect(), QRectF(1, 2, 3, 4));
    // With true the given rectangle is dropped: both the sheet and the copy report an empty one,
    // although the call passes the same values as before.
    copy->setPaintRect(QRectF(1, 2, 3, 4), true);
    EXPECT_EQ(sheet.paintRect(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(copy->paintRect(), QRectF(0, 0, 0, 0));
}
