// The export pipeline of the plot views: native XML and its gzip form, the
// JavaView files, raster and vector images, image sequences and animated
// GIFs.
#include "plotexport.h"

#include "plotexportformat.h"
#include "plotexportview.h"
#include "plotexportwizard.h"

#include "mut/mut_crypto.h"
#include "plot/plot_document.h"
#include "plot/plot_jvd_writer.h"
#include "plot/plot_jvx_writer.h"
#include "uicore/dialoghelpers.h"
#include "uicore/waitcursor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>

namespace {

// Looks the text up under one fixed context. Where no translation is found, Qt returns the English
// text itself.
QString tr(const char* text)
{
    return QCoreApplication::translate("PlotViewMixin", text);
}

// Writes a filter's output to a file opened on first need.
class FileByteSink : public Mut::ByteSink {
public:
    // The file is created or emptied right here, and a failure is thrown, so an existing object
    // has an open file. exportXPZ turns this and the write errors below into its own message.
    explicit FileByteSink(const QString& name)
        : mOut(QFile::encodeName(name).constData(),
               std::ios::out | std::ios::binary | std::ios::trunc)
    {
        if (!mOut.good())
            throw std::runtime_error("can not open file");
    }
    void write(const unsigned char* data, std::size_t n) override
    {
        mOut.write(reinterpret_cast<const char*>(data), std::streamsize(n));
        if (!mOut.good())
            throw std::runtime_error("can not write to file");
    }
    void flush() override
    {
        mOut.flush();
        if (!mOut.good())
            throw std::runtime_error("can not write to file");
    }

private:
    std::ofstream mOut;
};

// An output stream into a byte filter, through a small buffer.
class FilterStreamBuf : public std::streambuf {
public:
    // The target is kept by reference and must outlive the buffer.
    explicit FilterStreamBuf(Mut::ByteFilter& target) : mTarget(target)
    {
        setp(mBuffer, mBuffer + sizeof mBuffer);
    }
    // Hands the pending bytes to the filter and makes the whole buffer free again. The stream's
    // flush() ends up here, which is how a last, partly filled buffer gets out.
    int sync() override
    {
        const std::ptrdiff_t n = pptr() - pbase();
        if (n > 0)
            mTarget.put(reinterpret_cast<const unsigned char*>(pbase()), std::size_t(n));
        setp(mBuffer, mBuffer + sizeof mBuffer);
        return 0;
    }
    // Called when the 4096 bytes are full: sync() empties the buffer, so the character that did
    // not fit always finds room. An eof argument asks for the emptying alone.
    int_type overflow(int_type c) override
    {
        sync();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int_type uflow() override { return traits_type::eof(); }

private:
    Mut::ByteFilter& mTarget;
    char mBuffer[4096];
};

// The native XML to a stream; false when the document threw.
bool putDocument(PlotExportView* view, PlotDom::PlotDocument* doc, std::ostream& out)
{
    try {
        // The views' state has to be in the document before it is written.
        view->storeViews();
        doc->putXml(out);
        // Pushes out what the stream still buffers, so that a late write error shows before the
        // caller checks the result.
        out.flush();
        return true;
    } catch (...) {
        return false;
    }
}

bool exportXPD(PlotExportView* view, PlotDom::PlotDocument* doc, const PlotExportFormat& f)
{
    std::ofstream out(QFile::encodeName(f.fileName).constData(),
                      std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.good()) {
        view->setExportError(f.silent, tr("can not create file"));
        return false;
    }
    // Both tests are needed: putDocument tells of an exception, while a plain ofstream only
    // records a failed write in its state.
    if (!putDocument(view, doc, out) || out.bad()) {
        view->setExportError(f.silent, tr("can not write to file"));
        return false;
    }
    return true;
}

bool exportXPZ(PlotExportView* view, PlotDom::PlotDocument* doc, const PlotExportFormat& f)
{
    try {
        // Declaration order matters: the filter writes to the sink and the buffer to the filter,
        // and destruction runs the other way round.
        FileByteSink sink(f.fileName);
        std::unique_ptr<Mut::ByteFilter> gzip = Mut::cryptoCodec().gzip(sink);
        FilterStreamBuf buffer(*gzip);
        std::ostream out(&buffer);
        // Without this the stream would swallow an exception from the filter or the sink and
        // merely set badbit, which is not tested here. With it the exception reaches putDocument,
        // which returns false.
        out.exceptions(std::ios::badbit);
        if (!putDocument(view, doc, out))
            throw std::runtime_error("can not write to file");
        // The order is fixed: putDocument has flushed the last text into the filter, end()
        // completes the gzip data, and only then can the sink be flushed.
        gzip->end();
        sink.flush();
        return true;
    } catch (const std::exception&) {
        view->setExportError(f.silent, tr("can not write to file"));
        return false;
    }
}

// JVX or JVD of the document at the format's time.
bool exportJavaView(PlotExportView* view, PlotDom::JavaViewWriter& writer,
                    const PlotExportFormat& f)
{
    std::ofstream out(QFile::encodeName(f.fileName).constData(),
                      std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.good()) {
        view->setExportError(f.silent, tr("can not create file"));
        return false;
    }
    try {
        // The time goes to the writer directly, so the result depends on f.time rather than on a
        // frame image.
        writer.write(&out, f.time);
    } catch (const PlotDom::JavaViewExportError& e) {
        view->setExportError(f.silent, QString::fromLatin1(e.what()));
        return false;
    }
    out.flush();
    if (out.bad()) {
        view->setExportError(f.silent, tr("can not write to file"));
        return false;
    }
    return true;
}

// Asks before an existing frame file is replaced: 0 replace, 1 replace
// all, 2 stop.
int askReplace(PlotExportView* view, const QString& fileName, bool offerAll)
{
    QMessageBox box(QMessageBox::Warning, messageBoxTitle(),
                    tr("File '%1' already exists. Replace it?").arg(fileName),
                    QMessageBox::NoButton, view->thisWidget()->window());
    // Keeps a file name that contains markup characters from being shown as rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* replace = box.addButton(tr("Replace File"), QMessageBox::AcceptRole);
    QPushButton* all = offerAll ? box.addButton(tr("Replace All"), QMessageBox::YesRole) : nullptr;
    QPushButton* stop = box.addButton(tr("Stop Exporting"), QMessageBox::RejectRole);
    // Enter, Escape and closing the box all mean stop, so replacing a file takes a deliberate
    // click.
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    box.exec();
    if (box.clickedButton() == replace)
        return 0;
    // The button is null when it was not offered, hence the test before the comparison.
    if (all && box.clickedButton() == all)
        return 1;
    return 2;
}

}  // namespace

// Turns an image into packed palette indices for the GIF writer. An empty colors lets Qt choose
// the table; otherwise the pixels are mapped to the given one, which is how later animation frames
// come to share the first frame's colours. When it returns false, out and usedColors are
// unchanged.
bool toIndexedImage(const QImage& source, const QVector<unsigned>& colors, Gif::IndexedImage& out,
                    QVector<unsigned>* usedColors)
{
    if (source.isNull())
        return false;
    QImage indexed;
    if (!colors.isEmpty())
        // The nearest colours of the table, taken from true colour.
        indexed = source.convertToFormat(QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_Indexed8, colors);
    else if (source.format() != QImage::Format_Indexed8)
        indexed = source.convertToFormat(QImage::Format_Indexed8);
    else
        indexed = source;
    const QVector<QRgb> table = indexed.colorTable();
    if (indexed.isNull() || table.isEmpty() || table.size() > 256)
        return false;
    out.width = indexed.width();
    out.height = indexed.height();
    out.palette.clear();
    for (QRgb c : table)
        out.palette.push_back({static_cast<unsigned char>(qRed(c)),
                               static_cast<unsigned char>(qGreen(c)),
                               static_cast<unsigned char>(qBlue(c))});
    // Copied line by line because QImage pads its scan lines to multiples of 4 bytes: a width of 5
    // takes 8 bytes there but 5 in pixels.
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(indexed.constScanLine(y), out.width,
                    out.pixels.begin() + std::ptrdiff_t(y) * out.width);
    // Stored last, since the caller may pass the same vector as colors, as the animated GIF does
    // for its first frame.
    if (usedColors)
        *usedColors = table;
    return true;
}

// The file sequences differ only in the export they call for a frame. File name and time are
// already set in frame by createImageSequence.
bool PlotExportImageFileSequence::createImage(const PlotExportFormat& frame)
{
    return mView->doExportFile(frame);
}

bool PlotExportQtImageFileSequence::createImage(const PlotExportFormat& frame)
{
    return mView->doExportQtImageFile(frame);
}

bool PlotExportGIFFileSequence::createImage(const PlotExportFormat& frame)
{
    return mView->doExportGIF(frame);
}

bool PlotExportJVXFileSequence::createImage(const PlotExportFormat& frame)
{
    return mView->doExportJVX(frame);
}

// The writer uses the file without closing it; closing is left to writeFile. mFirstColors starts
// empty, which lets the first frame choose the table.
PlotExportGIF98aSequence::PlotExportGIF98aSequence(PlotExportView* view, std::FILE* file)
    : mView(view),
      mFirstFrame(true),
      mImage(file, true)
{}

bool PlotExportGIF98aSequence::createImage(const PlotExportFormat& frame)
{
    QImage rendered;
    if (!mView->doExportImage(frame, rendered))
        return false;
    Gif::IndexedImage indexed;
    // The first frame passes an empty table and gets its own back in mFirstColors. Every later
    // frame is mapped to that table, since the GIF has no other.
    if (!toIndexedImage(rendered, mFirstColors, indexed, mFirstFrame ? &mFirstColors : nullptr)) {
        mView->setExportError(frame.silent, tr("can not convert image"));
        return false;
    }
    // GIF delays are whole hundredths of a second, so the rate is rounded: 30 frames per second
    // give 3.33 and thus 3, and 15 give 6.67 and thus 7.
    const int delay =
        frame.framesPerSecond >= 1 ? int(std::floor(100.0 / frame.framesPerSecond + 0.5)) : 0;
    if (!mImage.addFrame(indexed, delay, 0)) {
        mView->setExportError(frame.silent, QString::fromLatin1(mImage.error().c_str()));
        return false;
    }
    mFirstFrame = false;
    return true;
}

// To be called once after the last frame, as the file lacks its trailer until then.
bool PlotExportGIF98aSequence::finish()
{
    return mImage.finish();
}

PlotExportView::~PlotExportView() = default;

// Counts both ends of the time range: 10 frames per second over 0 to 2 make 21. A partial step is
// cut off, so 0 to 0.25 makes 3. A still plot, an empty range or a rate below 1 counts as one
// frame.
int PlotExportView::frameCount(int fps)
{
    double begin = 0, end = 0;
    animationTimeRange(begin, end);
    if (fps < 1 || !(end > begin))
        return 1;
    // The slack keeps a product such as 10 * 0.3 = 2.9999999999999996 from
    // losing a frame.
    return int(fps * (end - begin) * (1 + 1e-12)) + 1;
}

// Stores the text for exportError(). A silent export has no message box, so its text goes to the
// log as well.
void PlotExportView::setExportError(bool silent, const QString& text)
{
    mExportError = text;
    if (silent)
        qWarning("%s", qPrintable(QStringLiteral("Graphics export failed: %1.").arg(text)));
}

void PlotExportView::exportDocument()
{
    if (!domDocument())
        return;
    // Stopped before the wizard opens; exportImage does this itself only for silent exports.
    stopAnimation();
    QWidget* parent = thisWidget()->window();
    PlotExportWizard wizard(this, parent);
    if (wizard.exec() != QDialog::Accepted)
        return;
    // An image sequence the user stops returns true, so no error box follows it.
    if (!exportImage(wizard.exportFormat())) {
        QMessageBox box(QMessageBox::Critical, messageBoxTitle(),
                        tr("Graphics export failed: %1.").arg(exportError()), QMessageBox::Ok,
                        parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool PlotExportView::exportImage(const PlotExportFormat& format)
{
    WaitCursor wait;
    // Keeps a message from an earlier export from being shown for this one.
    mExportError.clear();
    PlotDom::PlotDocument* doc = domDocument();
    if (!doc) {
        setExportError(format.silent, tr("no graphics to export"));
        return false;
    }
    const bool animated = isAnimated();
    // A silent export has no wizard before it, so the view is brought to the requested time here.
    // A sequence sets the time of every frame itself.
    if (format.silent && animated) {
        stopAnimation();
        if (!format.isImageSequence(true))
            setAnimationTime(format.time);
    }
    // XPD, XPZ and JVD ignore this and write one file; AnimatedGIF takes the sequence path
    // whatever it says.
    const bool sequence = format.isImageSequence(animated);
    switch (format.format) {
    case PlotExportFormat::XPD:
        return exportXPD(this, doc, format);
    case PlotExportFormat::XPZ:
        return exportXPZ(this, doc, format);
    case PlotExportFormat::JVX:
        if (sequence) {
            PlotExportJVXFileSequence frames(this);
            return createImageSequence(format, frames);
        }
        return doExportJVX(format);
    case PlotExportFormat::JVD: {
        PlotDom::JVDWriter writer(doc);
        return exportJavaView(this, writer, format);
    }
    case PlotExportFormat::GIF:
        if (sequence) {
            PlotExportGIFFileSequence frames(this);
            return createImageSequence(format, frames);
        }
        return doExportGIF(format);
    case PlotExportFormat::AnimatedGIF: {
        // Checked before the file is created, so a refused export leaves
        // nothing behind.
        if (format.framesPerSecond < 1) {
            setExportError(format.silent, tr("no frames"));
            return false;
        }
        return writeFile(format, [&](std::FILE* file) {
            PlotExportGIF98aSequence frames(this, file);
            // A stop by the user also returns true, so finish() still runs and the frames made so
            // far become a complete GIF.
            if (!createImageSequence(format, frames))
                return false;
            if (!frames.finish()) {
                setExportError(format.silent, tr("can not write to file"));
                return false;
            }
            return true;
        });
    }
    default:
        break;
    }
    // Formats without a case above are split here: those Qt can write, and the rest, which go
    // through doExportFile.
    if (format.isQtImageFormat()) {
        if (sequence) {
            PlotExportQtImageFileSequence frames(this);
            return createImageSequence(format, frames);
        }
        return doExportQtImageFile(format);
    }
    if (sequence) {
        PlotExportImageFileSequence frames(this);
        return createImageSequence(format, frames);
    }
    return doExportFile(format);
}

bool PlotExportView::doExportJVX(const PlotExportFormat& format)
{
    PlotDom::JVXWriter writer(domDocument());
    return exportJavaView(this, writer, format);
}

bool PlotExportView::doExportGIF(const PlotExportFormat& format)
{
    // Rendering and conversion come before writeFile, so if either fails, an existing file of that
    // name is not emptied.
    QImage rendered;
    if (!doExportImage(format, rendered))
        return false;
    Gif::IndexedImage indexed;
    if (!toIndexedImage(rendered, QVector<unsigned>(), indexed)) {
        setExportError(format.silent, tr("can not convert image"));
        return false;
    }
    return writeFile(format, [&](std::FILE* file) {
        Gif::Writer writer(file, false);
        if (writer.addFrame(indexed) && writer.finish())
            return true;
        setExportError(format.silent, tr("can not write to file"));
        return false;
    });
}

// Opens the file, lets write fill it and closes it in either case. The callback sets its own error
// text when it returns false.
bool PlotExportView::writeFile(const PlotExportFormat& format,
                               const std::function<bool(std::FILE*)>& write)
{
    std::FILE* file = std::fopen(QFile::encodeName(format.fileName).constData(), "wb");
    if (!file) {
        setExportError(format.silent, tr("can not create file"));
        return false;
    }
    bool const ok = write(file);
    // Closing writes the remaining buffer and can itself fail. That is reported only after a
    // successful write, so an earlier and more exact message is not overwritten.
    if (std::fclose(file) != 0 && ok) {
        setExportError(format.silent, tr("can not write to file"));
        return false;
    }
    return ok;
}

bool PlotExportView::doExportQtImageFile(const PlotExportFormat& format)
{
    QImage rendered;
    if (!doExportImage(format, rendered))
        return false;
    QImageWriter writer(format.fileName, format.qtImageFormatName());
    // Asked first to tell a file that cannot be created from a failure during the write, for which
    // the toolkit's own text is used.
    if (!writer.canWrite()) {
        setExportError(format.silent, tr("can not create file"));
        return false;
    }
    // Quality is the lossy JPEG's; the toolkit reads it as the compression
    // of PNG (100: none), and writes TIFF uncompressed unless asked.
    if (format.format == PlotExportFormat::JPEG)
        writer.setQuality(format.quality);
    else if (format.format == PlotExportFormat::TIFF)
        writer.setCompression(1);
    if (!writer.write(rendered)) {
        setExportError(format.silent, writer.errorString());
        return false;
    }
    return true;
}

// Converts w and h to pixels, where 1440 units span as many pixels as the resolution says: at 96,
// a w of 7200 gives 480. Results are rounded to the nearest pixel.
QSize PlotExportView::exportPixelSize(const PlotExportFormat& format, long w, long h, int& dpi)
{
    int rx = format.resolution, ry = format.resolution;
    // A resolution below 1 means that of the screen, which may differ between the two axes; dpi
    // then receives the horizontal one.
    if (format.resolution < 1) {
        const QSize screen = deviceResolution(thisWidget());
        rx = screen.width();
        ry = screen.height();
    }
    dpi = rx;
    return QSize(int(double(rx) * w / 1440 + 0.5), int(double(h) * ry / 1440 + 0.5));
}

// Renders the frames in order through context, which either writes one file per frame or appends
// to a single stream. Returns false for a failure, but true when the user stops, so callers treat
// a stopped export as a success with fewer frames.
bool PlotExportView::createImageSequence(const PlotExportFormat& format,
                                         PlotExportImageSequenceContext& context)
{
    if (format.framesPerSecond < 1) {
        setExportError(format.silent, tr("no frames"));
        return false;
    }
    double begin = 0, end = 0;
    animationTimeRange(begin, end);
    const int frames = frameCount(format.framesPerSecond);
    QProgressDialog progress(thisWidget()->window());
    progress.setWindowTitle(messageBoxTitle());
    progress.setLabelText(tr("Creating Images..."));
    progress.setCancelButtonText(tr("Stop"));
    progress.setRange(0, frames);
    // The dialog stays hidden for exports expected to take less than two seconds.
    progress.setMinimumDuration(2000);
    PlotExportFormat frame = format;
    int index = 1;
    // A silent export must not ask, so it replaces existing files from the start.
    bool replaceAll = format.silent;
    // Events are processed by hand because the loop blocks the event loop; otherwise a click on
    // Stop would not be noticed.
    auto stepProgress = [&]() {
        progress.setValue(std::min(index, frames));
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    // Exactly the frames the wizard announced: each time from its index, so
    // no accumulated rounding adds one before the last, which is at end.
    while (index < frames) {
        // With 10 frames per second over 0 to 0.25 there are 3 frames: this loop makes those at 0
        // and 0.1, and the code after it makes the last at 0.25.
        const double t = begin + double(index - 1) / format.framesPerSecond;
        if (!format.silent && stepProgress())
            return true;
        if (context.asFiles()) {
            // Built from the original name each time; starting from frame.fileName would add a
            // number to an already numbered name.
            frame.fileName = format.indexedImageFileName(format.fileName, index);
            if (!replaceAll && QFile::exists(frame.fileName)) {
                const int answer = askReplace(this, frame.fileName, true);
                if (answer == 2)
                    return true;
                if (answer == 1)
                    replaceAll = true;
            }
        }
        // The view and the frame both get the time, because images are rendered from the view
        // while the JavaView writer reads it from the format.
        setAnimationTime(t);
        frame.time = t;
        const bool ok = context.createImage(frame);
        ++index;
        if (!ok)
            return false;
    }
    if (!format.silent && stepProgress())
        return true;
    frame.fileName = format.indexedImageFileName(format.fileName, index);
    // Only this file is left, so the question comes without the choice to replace all.
    if (context.asFiles() && !replaceAll && QFile::exists(frame.fileName) &&
        askReplace(this, frame.fileName, false) == 2)
        return true;
    // Uses end itself rather than a computed time, so the last image shows the exact final state.
    // With a single frame the loop is skipped and this is the only image.
    setAnimationTime(end);
    frame.time = end;
    return context.createImage(frame);
}
