// The export wizard and its option pages, shown for real over a view of the
// tests' own: offered formats, page flow, option rows, file names and the
// replace question.
#include "export_view.h"
#include "lumo_test.h"

#include "LUMO/export/plotexportwizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using LumoTest::ModalWatcher;

namespace {

// Gives the texts in the order shown, so comparing the list also checks the order of the formats.
QStringList items(PlotExportWizard& w)
{
    QStringList texts;
    auto* combo = w.findChild<QComboBox*>("formatCombo");
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Picks an item as the user does.
void pick(PlotExportWizard& w, const QString& text)
{
    auto* combo = w.findChild<QComboBox*>("formatCombo");
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << qPrintable(text);
    // Setting the index from code does not send activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand afterwards.
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// The text must match in full, with the ampersand of the shortcut, as in "&Export". Gives null
// when no button has it.
QPushButton* button(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Drops the expected entries that the installed Qt image plugins cannot write, so the tests hold
// with or without them.
QStringList writable(QStringList names)
{
    QStringList out;
    const PlotExportFormat::Format fs[] = {PlotExportFormat::BMP, PlotExportFormat::TIFF,
                                           PlotExportFormat::JPEG};
    for (const QString& n : names) {
        bool drop = false;
        // The names pair with fs by index, so both must keep one order. Matching the start covers
        // "TIFF" as well as "TIFF Sequence".
        for (int i = 0; i < 3; ++i)
            if (n.startsWith(QStringList{"BMP", "TIFF", "JPEG"}[i]) &&
                !PlotExportFormat::qtHasFormat(fs[i]))
                drop = true;
        if (!drop)
            out << n;
    }
    return out;
}

} // namespace

TEST(XvfbPlotExportWizard, AStill2dPlotOffersEveryFormatAndEndsOnTheFormatPage)
{
    // The list below names TIFF without passing through writable(), so the plugin has to be there.
    ASSERT_TRUE(PlotExportFormat::qtHasFormat(PlotExportFormat::TIFF));
    ExportView view;
    PlotExportWizard w(&view, &view.window);
    w.show();
    auto* next = button(w, "Next >");
    auto* exportButton = button(w, "&Export");
    EXPECT_FALSE(button(w, "< &Back")->isEnabled());
    // A still plot has no animation page, so one step from the first page reaches the formats.
    next->click();
    EXPECT_TRUE(w.findChild<QComboBox*>("formatCombo")->isVisible());
    EXPECT_EQ(items(w), QStringList({"PNG", "GIF", "BMP", "TIFF", "JPEG", "EPS", "SVG", "JVX",
                                     "JVD", "XPD", "XPZ"}));
    EXPECT_EQ(w.selectedFormat(), PlotExportFormat::PNG);
    EXPECT_TRUE(next->isEnabled());
    // These formats have no options page for a 2D plot, so Next is off and Export becomes the
    // default button.
    for (const char* text : {"EPS", "SVG", "JVX", "JVD", "XPD", "XPZ"}) {
        pick(w, text);
        EXPECT_FALSE(next->isEnabled()) << text;
        EXPECT_TRUE(exportButton->isEnabled() && exportButton->isDefault()) << text;
    }
    pick(w, "JVX");
    EXPECT_TRUE(w.findChild<QLabel*>("formatInfo")->text().contains("JavaView"));
    // A single file needs no note on how numbered files will be named.
    EXPECT_TRUE(w.findChild<QLabel*>("fileInfo")->text().isEmpty());
}

TEST(XvfbPlotExportWizard, A3dPlotHasNoSvgAndItsEpsHasVectorOptions)
{
    // The NaN end makes the view still, and true makes it 3D.
    ExportView view(NAN, true);
    PlotExportWizard w(&view, nullptr);
    w.show();
    button(w, "Next >")->click();
    EXPECT_FALSE(items(w).contains("SVG"));
    EXPECT_TRUE(items(w).contains("EPS"));
    pick(w, "EPS");
    // A name that is set and matches no existing file, so Next opens neither the empty-name
    // warning nor the replace question, which would wait for an answer.
    w.findChild<QLineEdit*>("fileName")->setText("/nonexistent/plot.eps");
    button(w, "Next >")->click();
    auto* page = qobject_cast<PlotExport3DVectorOptionsPage*>(w.optionsPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w.currentPage(), page);
    EXPECT_TRUE(page->findChild<QRadioButton*>("bspTree")->isChecked());
    EXPECT_EQ(page->findChild<QSlider*>("quality")->value(), 75);
    // The number is padded to four places, so the label keeps its width: two spaces before 75,
    // three before 5.
    EXPECT_EQ(page->findChild<QLabel*>("qualityValue")->text(), "  75%");
    // Moves away from the checked default, bspTree, so the 1 read after accept() shows that the
    // page's choice reached the record.
    page->findChild<QRadioButton*>("painters")->setChecked(true);
    w.accept();
    EXPECT_EQ(w.exportFormat().hiddenSurface, 1);
    EXPECT_EQ(w.exportFormat().format, PlotExportFormat::EPS);
}

TEST(XvfbPlotExportWizard, WholeAnimationOrCurrentImage)
{
    // Animated from 0 to 2 seconds, which adds the page asking for the whole sequence or the
    // current image before the format page.
    ExportView view(2);
    PlotExportWizard w(&view, &view.window);
    w.show();
    auto* next = button(w, "Next >");
    auto* back = button(w, "< &Back");
    next->click();
    EXPECT_TRUE(w.findChild<QRadioButton*>("wholeSequence")->isChecked());
    next->click();
    EXPECT_EQ(items(w), writable({"Animated GIF (GIF98a)", "PNG Sequence", "GIF Sequence",
                                  "BMP Sequence", "TIFF Sequence", "JPEG Sequence",
                                  "JVX Sequence", "XPD", "XPZ"}));
    EXPECT_EQ(w.selectedFormat(), PlotExportFormat::AnimatedGIF);

    pick(w, "PNG Sequence");
    w.findChild<QLineEdit*>("fileName")->setText("/tmp/plot.png");
    EXPECT_TRUE(w.findChild<QLabel*>("formatInfo")->text().endsWith(
        " The animation is exported as a sequence of image files."));
    EXPECT_EQ(w.findChild<QLabel*>("fileInfo")->text(),
              "The image files will be named plot0001.png, plot0002.png, plot0003.png...");
    // The picked format decides the numbering while the ending comes from the typed name, which is
    // still plot.png, hence plot.1.png.
    pick(w, "JVX Sequence");
    EXPECT_EQ(w.findChild<QLabel*>("fileInfo")->text(),
              "The image files will be named plot.1.png, plot.2.png, plot.3.png...");
    w.findChild<QLineEdit*>("fileName")->setText("/nonexistent/plot.jvx");
    next->click();
    ASSERT_NE(qobject_cast<PlotExportAnimationOptionsPage*>(w.optionsPage()), nullptr);
    // At the default 15 frames per second, 2 seconds make 30 steps, and the frame at the start
    // brings the count to 31.
    EXPECT_EQ(w.optionsPage()->findChild<QLabel*>("imageCount")->text(), " results in 31 images");
    back->click();
    pick(w, "PNG Sequence");
    // Picking another format drops the options page made for the old one; Next then builds the
    // page that fits, so a pointer to the earlier page must not be kept.
    EXPECT_EQ(w.optionsPage(), nullptr);
    next->click();
    auto* raster = w.optionsPage();
    ASSERT_NE(qobject_cast<PlotExportRasterOptionsPage*>(raster), nullptr);
    EXPECT_NE(raster->findChild<QSpinBox*>("frames"), nullptr);
    EXPECT_EQ(raster->findChild<QLabel*>("imageCount")->text(), " results in 31 images");

    // Back to the animation page and the other choice: a new default and no
    // options page.
    back->click();
    // The first step back went from the options to the formats, this one goes on to the animation
    // page.
    back->click();
    w.findChild<QRadioButton*>("currentImage")->setChecked(true);
    next->click();
    EXPECT_EQ(w.optionsPage(), nullptr);
    EXPECT_EQ(w.selectedFormat(), PlotExportFormat::PNG);
    // Unlike the list for a still plot, the one for a single image of an animation has no XPD or
    // XPZ.
    EXPECT_EQ(items(w), writable({"PNG", "GIF", "BMP", "TIFF", "JPEG", "EPS", "SVG", "JVX",
                                  "JVD"}));
    EXPECT_TRUE(w.findChild<QLabel*>("fileInfo")->text().isEmpty());
    next->click();
    ASSERT_NE(w.optionsPage(), nullptr);
    // One image has no frame rate, so the raster page leaves the row out.
    EXPECT_EQ(w.optionsPage()->findChild<QSpinBox*>("frames"), nullptr);
    w.accept();
    // A time that is not NaN is what marks the record as a single image, see isImageSequence().
    EXPECT_FALSE(std::isnan(w.exportFormat().time));
}

// Builds the page directly on a record, without a wizard, so showPage() and savePage() are called
// here by hand.
TEST(XvfbPlotExportWizard, RasterOptionRowsByFormat)
{
    ExportView view(1.5);
    struct Case {
        PlotExportFormat::Format format;
        bool reduce, quality;
    } cases[] = {
        {PlotExportFormat::PNG, true, false},  {PlotExportFormat::BMP, true, false},
        {PlotExportFormat::GIF, false, false}, {PlotExportFormat::TIFF, false, false},
        {PlotExportFormat::JPEG, false, true}, {PlotExportFormat::AnimatedGIF, false, false},
    };
    for (const Case& c : cases) {
        PlotExportFormat f;
        f.format = c.format;
        // Must come before the page is made, which shows the record's values: the 75 expected for
        // JPEG is set here.
        f.setDefaultOptions();
        PlotExportRasterOptionsPage page(&f, &view, nullptr);
        page.showPage();
        const auto* reduce = page.findChild<QCheckBox*>("reduceColors");
        EXPECT_EQ(reduce != nullptr, c.reduce) << int(c.format);
        if (reduce) {
            EXPECT_EQ(reduce->text(), "Reduce to 256 &colors");
        }
        auto* quality = page.findChild<QSlider*>("quality");
        ASSERT_EQ(quality != nullptr, c.quality) << int(c.format);
        if (quality) {
            EXPECT_EQ(quality->value(), 75);
            EXPECT_EQ(page.findChild<QLabel*>("qualityValue")->text(), "  75%");
            quality->setValue(5);
            EXPECT_EQ(page.findChild<QLabel*>("qualityValue")->text(), "   5%");
        }
        auto* res = page.findChild<QSpinBox*>("resolution");
        // The text stands for 0, the resolution's default: one step of 50 from it lands on 50.
        EXPECT_EQ(res->text(), "Auto");
        EXPECT_EQ(res->singleStep(), 50);
        EXPECT_EQ(res->maximum(), 1200);
        res->stepUp();
        EXPECT_EQ(res->value(), 50);
        auto* frames = page.findChild<QSpinBox*>("frames");
        ASSERT_NE(frames, nullptr);
        // At 1 frame per second, 1.5 seconds truncate to one step, and the closing frame makes 2
        // images.
        frames->setValue(1);
        EXPECT_EQ(page.findChild<QLabel*>("imageCount")->text(), " results in 2 images");
        // Writes the controls back into f, where the changed rate and resolution are then read.
        page.savePage(true);
        EXPECT_EQ(f.framesPerSecond, 1);
        EXPECT_EQ(f.resolution, 50);
    }
}

TEST(XvfbPlotExportWizard, FileNamesAreTrimmedAndReplacingIsAskedOnlyForTypedNames)
{
    QTemporaryDir dir;
    // The tag in the name would vanish from a box that reads its text as markup, so the question
    // must be plain text.
    const QString existing = dir.filePath("old <b>x.png");
    {
        // Opening for writing creates the file, and the end of the block closes it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ExportView view;
    PlotExportWizard w(&view, &view.window);
    w.show();
    button(w, "Next >")->click();
    auto* edit = w.findChild<QLineEdit*>("fileName");

    // Empty: a warning, the page stays.
    QStringList boxes;
    // Makes the act for a ModalWatcher: it notes the text and text format of a message box, then
    // clicks the button named by choice. It holds boxes by reference and choice as a bare pointer,
    // so both must outlive the watcher.
    auto answer = [&](const char* choice) {
        return [&boxes, choice](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) {
                boxes << box->text() + (box->textFormat() == Qt::PlainText ? "|plain" : "|rich");
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == choice)
                        b->click();
            }
        };
    };
    {
        // The watcher has to exist before the click, because the click does not return until the
        // modal box is answered; its timer fires inside the box's own event loop.
        ModalWatcher watcher(answer("OK"));
        button(w, "Next >")->click();
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Please enter a file name.|"));
    boxes.clear();

    edit->setText("  " + existing + "  ");
    {
        ModalWatcher watcher(answer("Change File Name"));
        button(w, "Next >")->click();
    }
    ASSERT_EQ(boxes.size(), 1);
    // The name appears without the blanks typed around it, so trimming comes before the check for
    // an existing file.
    EXPECT_EQ(boxes[0], QString("File '%1' already exists. Replace it?|plain").arg(existing));
    // Changing the name keeps the format page, and no options page has been made yet.
    EXPECT_EQ(w.optionsPage(), nullptr);

    // Chosen in the file dialog (which asks itself): no second question.
    boxes.clear();
    // The watcher acts again on every tick while the dialog is open; this flag lets the name be
    // typed only once.
    bool typed = false;
    {
        ModalWatcher watcher([&](QWidget* m) {
            if (auto* fd = qobject_cast<QFileDialog*>(m)) {
                // This is the object name of the line edit in Qt's own file dialog; a native
                // dialog has no such child.
                auto* line = fd->findChild<QLineEdit*>("fileNameEdit");
                if (line && !typed) {
                    typed = true;
                    line->setText(existing);
                    // Return is sent from a later event, so this act ends first and the watcher's
                    // timer is free to answer the question that the key press may open.
                    QTimer::singleShot(0, line, [line] { QTest::keyClick(line, Qt::Key_Return); });
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
                // A box whose parent is the file dialog is its own replace question and gets a
                // Yes. Any other box is noted, and the check below expects none.
                if (box->parentWidget() && qobject_cast<QFileDialog*>(box->parentWidget()))
                    box->button(QMessageBox::Yes)->click();
                else
                    boxes << box->text();
            }
        });
        w.findChild<QPushButton*>("choose")->click();
        EXPECT_EQ(edit->text(), existing);
        button(w, "Next >")->click();
    }
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
    ASSERT_NE(w.optionsPage(), nullptr);
    EXPECT_EQ(w.currentPage(), w.optionsPage());

    // Typed again: asked again; replacing goes on with the trimmed name.
    button(w, "< &Back")->click();
    // Editing the field ends the exemption that the chosen name had, even though the trimmed name
    // is the same.
    edit->setText(" " + existing + "\t ");
    {
        ModalWatcher watcher(answer("Replace File"));
        button(w, "Next >")->click();
    }
    // The list was empty after the dialog, so this one entry is the new question.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(w.currentPage(), w.optionsPage());
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The record holds the name without the blank and the tab around it.
    EXPECT_EQ(w.exportFormat().fileName, existing);
}
