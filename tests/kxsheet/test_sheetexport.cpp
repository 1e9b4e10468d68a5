// Plain-text and HTML export of a sheet: the images folder, the files of its
// objects, the questions about existing entries and the failures reported.
#include "sheet_test.h"
#include "sheetdoc_test.h"

#include "mathedit/math_xml.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetdocumentmath.h"
#include "uicore/dialoghelpers.h"
#include "tark/tark_glyphscene.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A 1x1 GIF.
QByteArray const kGif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

int readFormula(SheetDocument& sheet, char const* body)
{
    // The body is wrapped in a math root with the namespace taken from the handler itself, so the
    // tests need not repeat it.
    QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<math xmlns=\"") +
                     Tark::MathEditContentHandler::nameSpace() + "\">" + body + "</math>\n";
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    // Formulas take their ids from the same process-wide counter as plots and images. The result
    // goes into the text as the object's id, and the tests treat 0 as a formula that could not be
    // read.
    return sheet.mathScene().readXml(buffer, nullptr, SheetDocument::makeObjectId());
}

// An image file of the format in a new folder.
QString imageFile(char const* format, QByteArray* bytes = nullptr)
{
    QString const path = makeTempDir() + QStringLiteral("/picture.") + QLatin1String(format);
    // Qt reads GIF but has no writer for it, so that format comes from the fixed bytes above.
    if (qstrcmp(format, "gif") == 0) {
        writeFile(path, kGif);
    } else {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        if (!image.save(path, format))
            return QString();
    }
    // The bytes are read back from the written file, so a test can compare them with an exported
    // copy.
    if (bytes)
        *bytes = readFile(path);
    return path;
}

// A sheet of a notebook, with its formulas.
struct ViewSheet {
    // The order of the two members matters. The sheet's initialiser uses the notebook, so the
    // notebook must be declared first, and since members are destroyed in reverse, the sheet goes
    // before the notebook whose archive it uses.
    std::unique_ptr<TestNotebook> notebook{new TestNotebook};
    std::unique_ptr<SheetDocument> sheet{new SheetDocument(archiveOf(notebook.get()), nullptr, nullptr)};

    ViewSheet() { sheet->setEntryName(QStringLiteral("_sheet0.xml")); }
};

} // namespace

TEST(SheetExport, PlainTextAndItsFailures)
{
    SheetFixture f;
    QTextCursor cursor(f.sheet.get());
    cursor.insertText(QStringLiteral("first\nsecond "));
    // No formula has been read into this sheet, so the id 7 refers to nothing.
    insertObject(cursor, Sheet::MathObject, 7);
    QString const dir = makeTempDir();
    QString const path = dir + QStringLiteral("/sheet.txt");
    EXPECT_TRUE(f.sheet->exportPlainText(path).ok);
    // A formula is written as its text; one whose formula is gone leaves
    // nothing, never the object character.
    EXPECT_EQ(QString::fromLocal8Bit(readFile(path)), QStringLiteral("first\nsecond "));

    QString const bad = dir + QStringLiteral("/missing/sheet.txt");
    {
        // Calling the answer object with a result gives its success as a bool and collects the
        // message that came with it.
        SheetAnswer answer;
        EXPECT_FALSE(answer(f.sheet->exportPlainText(bad)));
        EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Can not open '%1'.").arg(bad)});
    }
    SheetAnswer full;
    // /dev/full can be opened, but writing to it fails for lack of space. This reaches the error
    // for saving, where the missing folder above stops at the error for opening.
    EXPECT_FALSE(full(f.sheet->exportPlainText(QStringLiteral("/dev/full"))));
    EXPECT_EQ(full.texts, QStringList{QStringLiteral("An error occured while saving to '/dev/full'.")});
}

// A write that fails (here the file size limit stands in for a full device)
// leaves the earlier file as it was and no temporary file behind; an export
// through a symbolic link replaces the file it names and keeps the link.
TEST(SheetExport, FailedWritesKeepTheEarlierFile)
{
    SheetFixture f;
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("a text longer than the limit"));
    for (bool const html : {false, true}) {
        SheetAnswer unasked;
        // Only the HTML export can ask questions, so only it takes the callback; the plain-text
        // export reports through its result alone.
        auto exportTo = [&](QString const& path, SheetAnswer& answer) {
            return answer(html ? f.sheet->exportHtml(path, answer.ask()) : f.sheet->exportPlainText(path));
        };
        QString const dir = makeTempDir();
        QString const path = dir + QStringLiteral("/sheet.out");
        writeFile(path, "good");
        // Group read without group write or any access for others is a recognisable mix. A
        // replacement file created with default permissions would probably differ, which the check
        // after the successful export relies on.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        {
            SheetAnswer answer;
            struct rlimit saved;
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            // Exceeding the file size limit raises SIGXFSZ, which ends the process by default.
            // While it is ignored, the write itself fails with an error that the export can
            // report.
            auto* const oldHandler = signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again. The text has 28 characters, so 8 bytes are too few for either
            // format.
            small.rlim_cur = 8;
            setrlimit(RLIMIT_FSIZE, &small);
            bool const ok = exportTo(path, answer);
            // The limit holds for the whole process, so it is lifted before the expectations,
            // whose own output might go to a file.
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, oldHandler);
            EXPECT_FALSE(ok) << html;
            EXPECT_EQ(answer.texts, QStringList{QStringLiteral("An error occured while saving to '%1'.").arg(path)});
        }
        EXPECT_EQ(readFile(path), QByteArray("good")) << html;
        EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"sheet.out"}) << html;

        EXPECT_TRUE(exportTo(path, unasked)) << html;
        EXPECT_TRUE(readFile(path).contains("a text longer than the limit")) << html;
        // Of the three bits in the mask only ReadGroup may be set, so the new content must have
        // kept the permissions of the file it replaced.
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
                  QFile::Permissions(QFile::ReadGroup))
            << html;

        QString const link = dir + QStringLiteral("/link.out");
        ASSERT_TRUE(QFile::link(path, link));
        // Resetting the content is needed because the file already holds the exported text;
        // otherwise the check after the export through the link would pass without any write.
        writeFile(path, "good");
        EXPECT_TRUE(exportTo(link, unasked)) << html;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << html;
        EXPECT_TRUE(readFile(path).contains("a text longer than the limit")) << html;
        EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  (QStringList{"link.out", "sheet.out"}))
            << html;
    }
}

// An image member whose name climbs out of its folder, read from a notebook
// file, is not written beside or above the images folder.
TEST(SheetExport, HtmlImageNamesStayInTheImagesFolder)
{
    QString const png = imageFile("png");
    QString const zip = makeTempDir() + QStringLiteral("/nb.kq");
    // The manifest lists the image and the zip holds real PNG data for it, so the climbing name is
    // the only reason left for dropping it.
    ASSERT_TRUE(makeZip(zip.toStdString(),
                        {{"_mimetype.txt", "application/x-kalix-notebook+zip\n"},
                         {"_content.xml", "<?xml version=\"1.0\"?>\n<content><sheet name=\"_sheet0.xml\" main=\"1\"/>"
                                          "<img name=\"_sheet0/../../up.png\" type=\"png\"/></content>\n"},
                         {"_settings.xml", "<settings/>"},
                         {"_sheet0.xml", "<sheet/>"},
                         {"_sheet0/../../up.png", readFile(png)}}));
    TestNotebook notebook;
    notebook.setArchive(NotebookArchive::open(zip, QSize(96, 96)));
    // Dropped on reading: the sheet's image is missing.
    ASSERT_FALSE(notebook.archive()->entry(QStringLiteral("_sheet0/../../up.png")));
    SheetDocument sheet(archiveOf(&notebook), nullptr, nullptr);
    sheet.setEntryName(QStringLiteral("_sheet0.xml"));
    QTextCursor cursor(&sheet);
    // Registering needs no member, so the text still holds an image object whose name leads out of
    // the folder.
    insertObject(cursor, Sheet::ImageObject, sheet.inlineImageId(QStringLiteral("_sheet0/../../up.png")), 3, 2);

    QString const dir = makeTempDir();
    // Two folders leave room to climb: page_images/../../up.png would end up as a/up.png, still
    // inside the temporary folder, where it can be looked for.
    QDir(dir).mkpath(QStringLiteral("a/b"));
    SheetAnswer answer;
    // A missing image does not fail the export. The page is written, the result is true and the
    // loss comes as a message.
    EXPECT_TRUE(answer(sheet.exportHtml(dir + QStringLiteral("/a/b/page.html"), answer.ask())));
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Could not save all images.")});
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/a/up.png")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/up.png")));
    // QDir also lists nothing for a folder that does not exist, so this only says that no file was
    // put there.
    EXPECT_EQ(QDir(dir + QStringLiteral("/a/b/page_images")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
}

TEST(SheetExport, HtmlWithoutObjectsMakesNoFolder)
{
    SheetFixture f;
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("plain words"));
    QString const dir = makeTempDir();
    // A null callback will do here: with no objects there is no images folder and so no question
    // to ask.
    EXPECT_TRUE(f.sheet->exportHtml(dir + QStringLiteral("/report.html"), nullptr).ok);
    EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"report.html"});
    QString const html = QString::fromUtf8(readFile(dir + QStringLiteral("/report.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("plain words")));
    EXPECT_TRUE(html.contains(QStringLiteral("utf-8")));
}

TEST(SheetExport, HtmlWritesEveryObjectAsAnImage)
{
    ViewSheet s;
    // Only the PNG and the JPEG keep their bytes for comparison. The GIF is converted on export,
    // so its source bytes would match nothing.
    QByteArray pngBytes, jpegBytes;
    int const png = s.sheet->insertImageFile(imageFile("png", &pngBytes), "png");
    int const jpeg = s.sheet->insertImageFile(imageFile("jpeg", &jpegBytes), "jpeg");
    int const gif = s.sheet->insertImageFile(imageFile("gif"), "gif");
    ASSERT_TRUE(png && jpeg && gif);
    QTextCursor cursor(s.sheet.get());
    cursor.insertText(QStringLiteral("Formulas "));
    for (char const* body : {"<plus sgn=\"++\"><ident>a</ident><ident>b</ident></plus>",
                             "<plus sgn=\"++\"><ident>b</ident><ident>c</ident></plus>",
                             "<plus sgn=\"++\"><ident>c</ident><ident>d</ident></plus>"}) {
        int const id = readFormula(*s.sheet, body);
        ASSERT_NE(id, 0);
        insertObject(cursor, Sheet::MathObject, id);
    }
    // A formula that reads as its text is text.
    insertObject(cursor, Sheet::MathObject, readFormula(*s.sheet, "<ident>plainname</ident>"));
    insertObject(cursor, Sheet::MathObject, 0); // names no formula: stays
    for (int id : {gif, png, jpeg})
        insertObject(cursor, Sheet::ImageObject, id, 3, 2);

    QString const dir = makeTempDir();
    // The folder is named after the part before the first dot, so "report.final.html" gives
    // "report_images" and not "report.final_images".
    QString const path = dir + QStringLiteral("/report.final.html");
    SheetAnswer answer;
    EXPECT_TRUE(answer(s.sheet->exportHtml(path, answer.ask())));
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join(QLatin1Char('|')).toStdString();

    QDir images(dir + QStringLiteral("/report_images"));
    QStringList files = images.entryList(QDir::Files, QDir::Name);
    // Three sums and three pictures make six files. The formula written as text and the object
    // with id 0 add none.
    ASSERT_EQ(files.size(), 6) << files.join(QLatin1Char(' ')).toStdString();
    for (char const* name : {"math0.png", "math1.png", "math2.png"})
        EXPECT_FALSE(QImage(images.filePath(QLatin1String(name))).isNull()) << name;
    QString gifName, pngName, jpegName;
    for (QString const& name : files) {
        if (name.startsWith(QStringLiteral("math")))
            continue;
        // The img names are not fixed by the test, so files are told apart by content: PNG and
        // JPEG are copied byte for byte, and the one that matches neither must be the converted
        // GIF.
        QByteArray const bytes = readFile(images.filePath(name));
        if (bytes == pngBytes)
            pngName = name;
        else if (bytes == jpegBytes)
            jpegName = name;
        else
            gifName = name;
    }
    EXPECT_TRUE(pngName.startsWith(QStringLiteral("img")) && pngName.endsWith(QStringLiteral(".png"))) << pngName.toStdString();
    EXPECT_FALSE(jpegName.isEmpty());
    EXPECT_TRUE(gifName.startsWith(QStringLiteral("img")) && gifName.endsWith(QStringLiteral(".png"))) << gifName.toStdString();
    // The GIF is 1x1 although the text shows it at 3x2, so the file keeps the picture's own size.
    EXPECT_EQ(QImage(images.filePath(gifName)).size(), QSize(1, 1));

    QString const html = QString::fromUtf8(readFile(path));
    for (QString const& name : files)
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"report_images/") + name + QLatin1Char('"'))) << name.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<img ")), 6); // not the formula without id
    // Each formula image carries its text.
    EXPECT_EQ(html.count(QRegularExpression(QStringLiteral("<img src=\"report_images/math\\d.png\" alt=\"\\w ?\\+ ?\\w\""))), 3)
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("plainname")));
    // The sheet itself keeps its objects.
    EXPECT_EQ(s.sheet->toPlainText().count(QChar(Sheet::kObjectChar)), 8);
}

TEST(SheetExport, HtmlAsksBeforeUsingAnExistingFolder)
{
    ViewSheet s;
    QTextCursor cursor(s.sheet.get());
    // A formula drawn as an image is needed here, since a sheet without objects never gets as far
    // as the folder.
    insertObject(cursor, Sheet::MathObject,
                 readFormula(*s.sheet, "<plus sgn=\"++\"><ident>x</ident><ident>y</ident></plus>"));
    QString const dir = makeTempDir();
    QString const path = dir + QStringLiteral("/report.html");
    writeFile(path, "old report");
    QDir(dir).mkdir(QStringLiteral("report_images"));
    writeFile(dir + QStringLiteral("/report_images/other.txt"), "kept");

    {
        // Without a reply the answer object ends in cancelling, which is also the default offered.
        // The old report is still there afterwards, so the question has to come before the page is
        // written.
        SheetAnswer cancel;
        EXPECT_FALSE(cancel(s.sheet->exportHtml(path, cancel.ask())));
        EXPECT_EQ(cancel.texts, QStringList{QStringLiteral("Folder 'report_images' already exists.\nReplace its entrys?")});
        EXPECT_EQ(cancel.defaults, QStringList{QStringLiteral("Cancel Saving")});
        EXPECT_EQ(readFile(path), QByteArray("old report")); // untouched
    }
    {
        // The reply is the label of a button. Replacing touches only files of the same name, so
        // other.txt stays, and the single recorded text shows that the existing report.html is
        // overwritten without a question of its own.
        SheetAnswer replace(QStringLiteral("Replace Entries"));
        EXPECT_TRUE(replace(s.sheet->exportHtml(path, replace.ask())));
        EXPECT_EQ(replace.texts.size(), 1);
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/report_images/math0.png")));
        EXPECT_EQ(readFile(dir + QStringLiteral("/report_images/other.txt")), QByteArray("kept"));
        EXPECT_TRUE(readFile(path).contains("report_images/math0.png"));
    }

    // A file in the folder's place is deleted when the user agrees.
    QDir(dir + QStringLiteral("/report_images")).removeRecursively();
    writeFile(dir + QStringLiteral("/report_images"), "blocking");
    {
        SheetAnswer cancel;
        EXPECT_FALSE(cancel(s.sheet->exportHtml(path, cancel.ask())));
        EXPECT_EQ(cancel.texts, QStringList{QStringLiteral("File 'report_images' already exists. Replace it?")});
        EXPECT_EQ(readFile(dir + QStringLiteral("/report_images")), QByteArray("blocking"));
    }
    {
        // The working directory belongs to the whole process, so an export must not leave it
        // changed.
        QString const before = QDir::currentPath();
        SheetAnswer replace(QStringLiteral("Replace File"));
        EXPECT_TRUE(replace(s.sheet->exportHtml(path, replace.ask())));
        EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/report_images")).isDir());
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/report_images/math0.png")));
        EXPECT_EQ(QDir::currentPath(), before);
    }
}

TEST(SheetExport, HtmlReportsImagesItCouldNotWrite)
{
    ViewSheet s;
    // A PNG is no plot, and the test does not assume whether it is accepted: the plot is placed
    // only if it got an id. The lost formula below is enough to cause the message either way.
    int const plot = s.sheet->insertPlotFile(imageFile("png"), false);
    QTextCursor cursor(s.sheet.get());
    if (plot)
        insertObject(cursor, Sheet::PlotObject, plot, 3, 2);
    // An id far beyond those handed out names no formula. Unlike the id 0, it counts as an image
    // that could not be saved.
    insertObject(cursor, Sheet::MathObject, SheetDocument::makeObjectId() + 1000); // a lost formula
    QString const dir = makeTempDir();
    SheetAnswer answer;
    EXPECT_TRUE(answer(s.sheet->exportHtml(dir + QStringLiteral("/lost.html"), answer.ask())));
    // The message appears once, however many objects failed.
    EXPECT_EQ(answer.texts, QStringList{QStringLiteral("Could not save all images.")});
    EXPECT_TRUE(readFile(dir + QStringLiteral("/lost.html")).contains("lost_images/"));
}

TEST(SheetExport, HtmlReportsAFolderItCannotMake)
{
    // Root may write into any folder whatever its permissions, so the refusal could not be
    // provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ViewSheet s;
    QTextCursor cursor(s.sheet.get());
    // This formula would be written as text, like "plainname" above, yet the export still wants
    // the images folder and fails without it.
    insertObject(cursor, Sheet::MathObject, readFormula(*s.sheet, "<ident>x</ident>"));
    QString const locked = makeTempDir();
    // Read and execute without write: the folder can be entered and listed, but no entry can be
    // made in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    SheetAnswer refused;
    EXPECT_FALSE(refused(s.sheet->exportHtml(locked + QStringLiteral("/x.html"), refused.ask())));
    // Write access comes back before the checks, so the temporary folder can be removed whatever
    // their outcome.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(refused.texts, QStringList{QStringLiteral("Can not create images folder 'x_images'.")});
    // The folder is made before the page, so a refusal leaves no page that points to missing
    // images.
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/x.html")));
}

TEST(SheetExport, WritableFileInALockedFolderIsWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    SheetFixture f;
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("new words"));
    QString const locked = makeTempDir();
    QString const path = locked + QStringLiteral("/sheet.txt");
    // The file must exist before the folder is locked, since afterwards only its content can
    // change.
    writeFile(path, "old");
    // No temporary file can be made in the locked folder, so replacing the target is ruled out.
    // The file itself is still writable, and the export has to fall back to writing into it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    bool const ok = f.sheet->exportPlainText(path).ok;
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(path), QByteArray("new words"));
}
