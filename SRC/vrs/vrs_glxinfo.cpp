// The display's OpenGL as Xlib and GLX see it: the plain-text report of
// every screen and visual, and whether GLX can be used at all.
#include "vrs/vrs_glxinfo.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QWidget>
#include <QX11Info>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// After every Qt header: Xlib's macros (None, Bool, Status …) clash with
// Qt's names.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The report being written; set only while getGLXInfo runs.
QByteArray* gData = nullptr;

// Appends one printf piece to the report, cut at 127 characters.
void vStreamPrintF(const char* format, va_list args)
{
    // One buffer serves all calls and is overwritten by each, and the target pointer is shared
    // too, so reports must be written one at a time, not from two threads.
    static char buff[128];
    // With no report open the text is silently dropped.
    if (!gData)
        return;
    // A piece of 200 characters keeps its first 127 and loses the rest, including a newline at the
    // end of the format, so long text has to be sent in several pieces.
    std::vsnprintf(buff, sizeof buff, format, args);
    buff[sizeof buff - 1] = '\0';
    gData->append(buff);
}

// Declared apart from its definition because GCC does not take an attribute placed after the
// parameter list of a definition. With it the compiler checks the arguments against the format
// string.
void streamPrintF(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void streamPrintF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vStreamPrintF(format, args);
    va_end(args);
}

// Points gData at out while it lives, then back at what it found.
class ReportTarget {
public:
    // The earlier target is saved before gData is changed, so reports can nest. The destructor
    // also puts it back on an early return or an exception.
    explicit ReportTarget(QByteArray* out) : mSaved(gData) { gData = out; }
    ~ReportTarget() { gData = mSaved; }
    // A copy would restore the saved pointer a second time, possibly after another report had
    // begun.
    ReportTarget(const ReportTarget&) = delete;
    ReportTarget& operator=(const ReportTarget&) = delete;

private:
    QByteArray* mSaved;
};

// Splits a space-separated extension string into names and writes them with commas on indented,
// wrapped lines. A null or empty list writes nothing, not even a newline.
void print_extension_list(const char* ext)
{
    if (!ext || !*ext)
        return;
    const int indent = 4, max = 79;
    streamPrintF("    ");
    int width = indent;
    const char* start = ext;
    for (;;) {
        const char* end = start;
        while (*end && *end != ' ')
            ++end;
        const int len = int(end - start);
        // The width so far includes the indent. A first name of 40 characters gives 4 + 40 = 44,
        // and its separator makes that 47; a second of 33 would reach 80, above 79, so it starts a
        // new line and the width becomes 33 + 4 = 37.
        if (width + len > max) {
            streamPrintF("\n    ");
            width = len + indent;
        } else {
            width += len;
        }
        // The name is not terminated inside the list, so the precision limits the output to its
        // length and no copy is needed.
        streamPrintF("%.*s", len, start);
        // Stops at the terminator or at a single trailing space, so the last name gets a newline
        // and no comma. Reading end[1] is in bounds because *end is a space by then.
        if (!*end || !end[1]) {
            streamPrintF("\n");
            return;
        }
        streamPrintF(", ");
        width += 2 + 1;
        start = end + 1;
    }
}

// A copy of the display name without the screen number of its last
// ":host.screen" part; null when it cannot be made.
char* cutDisplayName(const char* name)
{
    // The copy is malloc'ed and belongs to the caller, who must release it with free. The name
    // itself must not be null.
    char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (!copy)
        return nullptr;
    std::strcpy(copy, name);
    // Looking for the dot only after the last colon keeps dots in the host name: "my.host:0.1"
    // becomes "my.host:0". A name without a colon or a screen number is copied unchanged.
    if (char* colon = std::strrchr(copy, ':'))
        if (char* dot = std::strchr(colon, '.'))
            *dot = '\0';
    return copy;
}

// Finds an RGB visual with at least one bit per colour, or returns null. The caller releases the
// result with XFree.
XVisualInfo* chooseRGBVisual(Display* dpy, int screen)
{
    int single[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
    int dbl[] = {GLX_RGBA, GLX_RED_SIZE,     1,   GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE,
                 1,        GLX_DOUBLEBUFFER, None};
    // glXChooseVisual considers only single-buffered visuals unless GLX_DOUBLEBUFFER is listed, so
    // a screen that offers only double-buffered ones needs the second attempt.
    XVisualInfo* visinfo = glXChooseVisual(dpy, screen, single);
    if (!visinfo)
        visinfo = glXChooseVisual(dpy, screen, dbl);
    return visinfo;
}

// The two bases are required output arguments of the query; only its yes or no is used.
bool displayHasGLX(Display* dpy)
{
    int errorBase, eventBase;
    return glXQueryExtension(dpy, &errorBase, &eventBase);
}

void print_display_info(Display* dpy)
{
    streamPrintF("name of display: %s\n", DisplayString(dpy));
}

// Some drivers set themselves up fully only after a visual with every
// buffer was asked for.
void mesa_hack(Display* dpy, int scrnum)
{
    // Each size asks for at least one bit. The visual found is released at once, since only the
    // request matters.
    int attribs[] = {
        GLX_RGBA, GLX_RED_SIZE,         1,   GLX_GREEN_SIZE,      1, GLX_BLUE_SIZE,
        1,        GLX_DEPTH_SIZE,       1,   GLX_STENCIL_SIZE,    1, GLX_ACCUM_RED_SIZE,
        1,        GLX_ACCUM_GREEN_SIZE, 1,   GLX_ACCUM_BLUE_SIZE, 1, GLX_ACCUM_ALPHA_SIZE,
        1,        GLX_DOUBLEBUFFER,     None};
    if (XVisualInfo* visinfo = glXChooseVisual(dpy, scrnum, attribs))
        XFree(visinfo);
}

// Writes the GLX, OpenGL and GLU strings of one screen. The OpenGL strings can be read only while
// a context is current, so a temporary window and context are made, and every exit after that must
// undo them.
void print_screen_info(Display* dpy, int scrnum, bool allowDirect)
{
    XVisualInfo* visinfo = chooseRGBVisual(dpy, scrnum);
    if (!visinfo) {
        streamPrintF("Error: couldn't find RGB GLX visual\n");
        return;
    }
    Window root = RootWindow(dpy, scrnum);
    XSetWindowAttributes attr;
    attr.background_pixel = 0;
    attr.border_pixel = 0;
    // The chosen visual may differ from the root window's. X then refuses a window that inherits
    // its colormap or border from the parent, so both are set explicitly and named in the mask.
    attr.colormap = XCreateColormap(dpy, root, visinfo->visual, AllocNone);
    attr.event_mask = StructureNotifyMask | ExposureMask;
    const unsigned long mask = CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
    // The window is never mapped, so nothing appears on the screen; it exists only to make the
    // context current.
    Window win = XCreateWindow(dpy, root, 0, 0, 100, 100, 0, visinfo->depth, InputOutput,
                               visinfo->visual, mask, &attr);

    // Direct rendering is only a request here. GLX may still give an indirect context, which is
    // why the report asks glXIsDirect later.
    GLXContext ctx = glXCreateContext(dpy, visinfo, nullptr, allowDirect ? True : False);
    XFree(visinfo);
    auto dropWindow = [&] {
        XDestroyWindow(dpy, win);
        XFreeColormap(dpy, attr.colormap);
    };
    if (!ctx) {
        streamPrintF("Error: glXCreateContext failed\n");
        dropWindow();
        return;
    }
    // Whatever context the application had current is current again after.
    GLXContext oldContext = glXGetCurrentContext();
    // The old drawable and display must be read before the new context is made current, because
    // the restore needs all three values.
    GLXDrawable oldDrawable = glXGetCurrentDrawable();
    Display* oldDisplay = glXGetCurrentDisplay();
    // Order matters: the temporary context is first replaced, or released when there was none
    // before, then destroyed, and its window goes last. A context destroyed while current would
    // live on until released.
    auto dropContext = [&] {
        if (oldContext && oldDisplay)
            glXMakeCurrent(oldDisplay, oldDrawable, oldContext);
        else
            glXMakeCurrent(dpy, None, nullptr);
        glXDestroyContext(dpy, ctx);
        dropWindow();
    };
    if (!glXMakeCurrent(dpy, win, ctx)) {
        streamPrintF("Error: glXMakeCurrent failed\n");
        dropContext();
        return;
    }

    const char* serverVendor = glXQueryServerString(dpy, scrnum, GLX_VENDOR);
    const char* serverVersion = glXQueryServerString(dpy, scrnum, GLX_VERSION);
    const char* serverExtensions = glXQueryServerString(dpy, scrnum, GLX_EXTENSIONS);
    const char* clientVendor = glXGetClientString(dpy, GLX_VENDOR);
    const char* clientVersion = glXGetClientString(dpy, GLX_VERSION);
    const char* clientExtensions = glXGetClientString(dpy, GLX_EXTENSIONS);
    const char* glxExtensions = glXQueryExtensionsString(dpy, scrnum);
    auto text = [](const GLubyte* s) { return reinterpret_cast<const char*>(s); };
    const char* glVendor = text(glGetString(GL_VENDOR));
    const char* glRenderer = text(glGetString(GL_RENDERER));
    const char* glVersion = text(glGetString(GL_VERSION));
    const char* glExtensions = text(glGetString(GL_EXTENSIONS));
    const char* gluVersion = text(gluGetString(GLU_VERSION));
    const char* gluExtensions = text(gluGetString(GLU_EXTENSIONS));
    // Passing null to %s is undefined, and these queries can return null. The extension lists need
    // no such guard because their printer checks for itself.
    auto safe = [](const char* s) { return s ? s : ""; };

    char* displayName = cutDisplayName(DisplayString(dpy));
    if (!displayName) {
        streamPrintF("Error: malloc() failed\n");
        dropContext();
        return;
    }
    streamPrintF("display: %s  screen: %d\n", displayName, scrnum);
    std::free(displayName);
    streamPrintF("direct rendering: %s\n", glXIsDirect(dpy, ctx) ? "Yes" : "No");
    streamPrintF("server glx vendor string: %s\n", safe(serverVendor));
    streamPrintF("server glx version string: %s\n", safe(serverVersion));
    streamPrintF("server glx extensions:\n");
    print_extension_list(serverExtensions);
    streamPrintF("client glx vendor string: %s\n", safe(clientVendor));
    streamPrintF("client glx version string: %s\n", safe(clientVersion));
    streamPrintF("client glx extensions:\n");
    print_extension_list(clientExtensions);
    streamPrintF("GLX extensions:\n");
    print_extension_list(glxExtensions);
    streamPrintF("OpenGL vendor string: %s\n", safe(glVendor));
    streamPrintF("OpenGL renderer string: %s\n", safe(glRenderer));
    streamPrintF("OpenGL version string: %s\n", safe(glVersion));
    streamPrintF("OpenGL extensions:\n");
    print_extension_list(glExtensions);
    streamPrintF("glu version: %s\n", safe(gluVersion));
    streamPrintF("glu extensions:\n");
    print_extension_list(gluExtensions);
    // Comes after the last use of the strings, which belong to the GL and are not copied.
    dropContext();
}

// One visual's settings as plain numbers. The fields are int because glXGetConfig writes through
// int pointers; flags such as rgba and stereo hold zero or nonzero.
struct visual_attribs {
    unsigned long id;  // an Xlib VisualID
    int klass, depth;
    int bufferSize, level, rgba, doubleBuffer, stereo, auxBuffers;
    int redSize, greenSize, blueSize, alphaSize;
    int depthSize, stencilSize;
    int accumRedSize, accumGreenSize, accumBlueSize, accumAlphaSize;
    int transparentType;
    // numMultisample receives the number of sample buffers and numSamples the samples per pixel.
    int numSamples, numMultisample;
    int visualCaveat;
};

void get_visual_attribs(Display* dpy, XVisualInfo* vInfo, visual_attribs* attribs)
{
    // Zeroing first gives every field a defined value when the function returns early or a query
    // fails.
    std::memset(attribs, 0, sizeof *attribs);
    attribs->id = static_cast<unsigned long>(vInfo->visualid);
    attribs->klass = vInfo->c_class;
    attribs->depth = vInfo->depth;

    // A display without GLX fails here, before its extension string is asked.
    int supportsGL = 0;
    if (glXGetConfig(dpy, vInfo, GLX_USE_GL, &supportsGL) != 0)
        return;
    const char* ext = glXQueryExtensionsString(dpy, vInfo->screen);
    glXGetConfig(dpy, vInfo, GLX_BUFFER_SIZE, &attribs->bufferSize);
    glXGetConfig(dpy, vInfo, GLX_LEVEL, &attribs->level);
    glXGetConfig(dpy, vInfo, GLX_RGBA, &attribs->rgba);
    glXGetConfig(dpy, vInfo, GLX_DOUBLEBUFFER, &attribs->doubleBuffer);
    glXGetConfig(dpy, vInfo, GLX_STEREO, &attribs->stereo);
    glXGetConfig(dpy, vInfo, GLX_AUX_BUFFERS, &attribs->auxBuffers);
    glXGetConfig(dpy, vInfo, GLX_RED_SIZE, &attribs->redSize);
    glXGetConfig(dpy, vInfo, GLX_GREEN_SIZE, &attribs->greenSize);
    glXGetConfig(dpy, vInfo, GLX_BLUE_SIZE, &attribs->blueSize);
    glXGetConfig(dpy, vInfo, GLX_ALPHA_SIZE, &attribs->alphaSize);
    glXGetConfig(dpy, vInfo, GLX_DEPTH_SIZE, &attribs->depthSize);
    glXGetConfig(dpy, vInfo, GLX_STENCIL_SIZE, &attribs->stencilSize);
    glXGetConfig(dpy, vInfo, GLX_ACCUM_RED_SIZE, &attribs->accumRedSize);
    glXGetConfig(dpy, vInfo, GLX_ACCUM_GREEN_SIZE, &attribs->accumGreenSize);
    glXGetConfig(dpy, vInfo, GLX_ACCUM_BLUE_SIZE, &attribs->accumBlueSize);
    glXGetConfig(dpy, vInfo, GLX_ACCUM_ALPHA_SIZE, &attribs->accumAlphaSize);
    glXGetConfig(dpy, vInfo, GLX_TRANSPARENT_TYPE_EXT, &attribs->transparentType);
    // These attributes are asked for only when the screen lists the extension; otherwise both
    // counts stay 0.
    if (ext && std::strstr(ext, "GLX_ARB_multisample")) {
        glXGetConfig(dpy, vInfo, GLX_SAMPLE_BUFFERS_ARB, &attribs->numMultisample);
        glXGetConfig(dpy, vInfo, GLX_SAMPLES_ARB, &attribs->numSamples);
    }
    if (ext && std::strstr(ext, "GLX_EXT_visual_rating"))
        glXGetConfig(dpy, vInfo, GLX_VISUAL_CAVEAT_EXT, &attribs->visualCaveat);
    else
        attribs->visualCaveat = GLX_NONE_EXT;
}

// Writes one table row. The order of the values must match the headings in print_visual_info, so
// change both together.
void print_visual_attribs_short(const visual_attribs* attribs)
{
    const char* caveat;
    if (attribs->visualCaveat == GLX_SLOW_VISUAL_EXT)
        caveat = "Slow";
    else if (attribs->visualCaveat == GLX_NON_CONFORMANT_VISUAL_EXT)
        caveat = "Ncon";
    else
        caveat = "None";
    const char* klass;
    switch (attribs->klass) {
    case StaticGray:
        klass = "sg";
        break;
    case GrayScale:
        klass = "gs";
        break;
    case StaticColor:
        klass = "sc";
        break;
    case PseudoColor:
        klass = "pc";
        break;
    case TrueColor:
        klass = "tc";
        break;
    case DirectColor:
        klass = "dc";
        break;
    default:
        klass = "";
        break;
    }
    streamPrintF("0x%2lx %2d %2s %2d %2d %2d %1s %2s %2s %2d %2d %2d %2d %2d %2d %2d", attribs->id,
                 attribs->depth, klass, attribs->transparentType != GLX_NONE_EXT ? 1 : 0,
                 attribs->bufferSize, attribs->level, attribs->rgba ? "r" : "c",
                 attribs->doubleBuffer ? "y" : ".", attribs->stereo ? "y" : ".", attribs->redSize,
                 attribs->greenSize, attribs->blueSize, attribs->alphaSize, attribs->auxBuffers,
                 attribs->depthSize, attribs->stencilSize);
    // Second piece of the same row: the first ends without a newline, and each has the
    // 127-character limit to itself.
    streamPrintF(" %2d %2d %2d %2d %2d %1d %s\n", attribs->accumRedSize, attribs->accumGreenSize,
                 attribs->accumBlueSize, attribs->accumAlphaSize, attribs->numSamples,
                 attribs->numMultisample, caveat);
}

void print_visual_info(Display* dpy, int scrnum)
{
    XVisualInfo theTemplate;
    // Only the screen is filled in, because VisualScreenMask makes Xlib compare that field alone.
    theTemplate.screen = scrnum;
    int numVisuals = 0;
    XVisualInfo* visuals = XGetVisualInfo(dpy, VisualScreenMask, &theTemplate, &numVisuals);
    streamPrintF("   visual  x  bf lv rg d st colorbuffer ax dp st accumbuffer  ms  cav\n");
    streamPrintF(" id dep cl sp sz l  ci b ro  r  g  b  a bf th cl  r  g  b  a ns b eat\n");
    streamPrintF("----------------------------------------------------------------------\n");
    // If no visual is found the count stays 0 and only the headings are written.
    for (int i = 0; i < numVisuals; ++i) {
        visual_attribs attribs;
        get_visual_attribs(dpy, &visuals[i], &attribs);
        print_visual_attribs_short(&attribs);
    }
    if (visuals)
        XFree(visuals);
}

// The connection is Qt's and must not be closed here. On another Qt platform, such as Wayland, the
// result is null and the public functions give an empty report or false.
Display* applicationDisplay()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}

}  // namespace

QByteArray getGLXInfo()
{
    QByteArray result;
    if (!QApplication::desktop())
        return result;
    Display* dpy = applicationDisplay();
    if (!dpy)
        return result;
    // Declared after result, so it is destroyed first and gData never points at a dead array.
    ReportTarget target(&result);
    print_display_info(dpy);
    const bool glx = displayHasGLX(dpy);
    const int screens = ScreenCount(dpy);
    for (int scrnum = 0; scrnum < screens; ++scrnum) {
        if (glx)
            mesa_hack(dpy, scrnum);
        // Without GLX each screen gets the error line instead of its strings, but its table of
        // visuals is still written, as that list comes from Xlib.
        if (glx)
            print_screen_info(dpy, scrnum, true);
        else
            streamPrintF("Error: couldn't find RGB GLX visual\n");
        streamPrintF("\n");
        print_visual_info(dpy, scrnum);
        if (scrnum + 1 < screens)
            streamPrintF("\n\n");
    }
    return result;
}

// The widget only has to exist, with the desktop standing in for null. The test itself uses the
// application's display and screen, and succeeds when GLX is present and an RGB visual can be
// found.
bool haveGLX(QWidget* widget)
{
    if (!widget)
        widget = QApplication::desktop();
    Display* dpy = applicationDisplay();
    if (!dpy || !widget || !displayHasGLX(dpy))
        return false;
    XVisualInfo* visinfo = chooseRGBVisual(dpy, QX11Info::appScreen());
    if (!visinfo)
        return false;
    XFree(visinfo);
    return true;
}

namespace GLXReport {

// Formats a single piece exactly as the report does, including the cut at 127 characters, and
// returns it alone. A report already being written is left untouched.
QByteArray piece(const char* format, ...)
{
    QByteArray out;
    ReportTarget target(&out);
    va_list args;
    va_start(args, format);
    vStreamPrintF(format, args);
    va_end(args);
    return out;
}

// Gives the wrapped list as the report prints it; a null or empty string gives an empty array.
QByteArray extensionList(const char* extensions)
{
    QByteArray out;
    ReportTarget target(&out);
    print_extension_list(extensions);
    return out;
}

QByteArray displayName(const char* name)
{
    // The array takes its own copy, so the malloc'ed name can be freed straight after. If the
    // allocation failed the result is empty, and free accepts the null.
    char* cut = cutDisplayName(name);
    QByteArray out(cut ? cut : "");
    std::free(cut);
    return out;
}

}  // namespace GLXReport
