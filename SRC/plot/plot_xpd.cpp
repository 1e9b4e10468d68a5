#include "plot/plot_xpd.h"

#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_element.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_points.h"
#include "plot/plot_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PlotDom {

char const* const kPlotNamespace = "http://www.kalix.org/plot";

namespace {

enum Role : unsigned char { NONE = 0, ELEMENT = 1, ATTRIBUTE = 2 };

// Role of each vocabulary id in plot XML.
unsigned char const* roles()
{
    static unsigned char table[id_Count_ + 1] = {};
    static bool const filled = [] {
#define PLOT_XML_ELEMENT(w) table[id_##w] |= ELEMENT;
#define PLOT_XML_ATTRIBUTE(w) table[id_##w] |= ATTRIBUTE;
#include "plot/plot_xpdnames.def"
#undef PLOT_XML_ELEMENT
#undef PLOT_XML_ATTRIBUTE
        return true;
    }();
    (void)filled;
    return table;
}

bool among(int id, std::initializer_list<int> ids)
{
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}

bool isTextElement(int id)
{
    return among(id, {id_AxesOriginX,    id_AxesOriginY,    id_AxesOriginZ,    id_Expr,
                      id_Footer,         id_Header,         id_IExpr,          id_LegendText,
                      id_ParameterBegin, id_ParameterEnd,   id_ParameterName,  id_Text2d,
                      id_Text3d,         id_Title,          id_TitlePositionX, id_TitlePositionY,
                      id_TitlePositionZ, id_VExpr,          id_ViewingBoxXMax, id_ViewingBoxXMin,
                      id_ViewingBoxYMax, id_ViewingBoxYMin, id_ViewingBoxZMax, id_ViewingBoxZMin,
                      id_XAxisTitle,     id_XTicksAnchor,   id_XTicksDistance, id_YAxisTitle,
                      id_YTicksAnchor,   id_YTicksDistance, id_ZAxisTitle,     id_ZTicksAnchor,
                      id_ZTicksDistance});
}

// Elements of which a parent holds one: a second replaces the first.
bool replacesSameNamed(int id)
{
    return among(id, {id_CoordinateSystem2dStyle, id_CoordinateSystem3dStyle, id_Hints, id_Matrix2d,
                      id_Matrix3d, id_Points2d, id_Points3d, id_Scene2dStyle, id_Scene3dStyle,
                      id_TextOrientation, id_TimeRange, id_View2d, id_View3d, id_XTicksAt,
                      id_YTicksAt, id_ZTicksAt}) ||
           (isTextElement(id) && !among(id, {id_Expr, id_IExpr, id_VExpr, id_Text2d, id_Text3d}));
}

// A token attribute with a non-empty word.
bool hasWord(PlotElement* e, int attr)
{
    Mut::Token const t = getToken(attr);
    if (!e->hasAttribute(t))
        return false;
    Mut::Variant const v = e->getAttribute(t);
    Mut::TokenVariant const* w = Mut::dynamicCast<Mut::TokenVariant>(&v);
    return w && w->val().text() && *w->val().text();
}

bool hasString(PlotElement* e, int attr, bool nonEmpty)
{
    Mut::Token const t = getToken(attr);
    if (!e->hasAttribute(t))
        return false;
    Mut::Variant const v = e->getAttribute(t);
    Mut::FixedStringVariant const* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v);
    return s && (!nonEmpty || (s->val().text() && *s->val().text()));
}

// A raster without its grid size would be written with a size of 0, which
// no reader takes back.
bool positiveLong(PlotElement* e, int attr)
{
    Mut::Variant const v = e->getProperty(getToken(attr));
    Mut::LongVariant const* n = Mut::dynamicCast<Mut::LongVariant>(&v);
    return n && n->val() > 0;
}

// The attributes an element of this tag must carry.
bool requiredPresent(PlotElement* e, int id)
{
    if (among(id, {id_Lines3d, id_Obj2d, id_Obj3d, id_ObjStyle, id_ObjType, id_Surf3d,
                   id_Transform2d, id_Transform3d}))
        return hasWord(e, id_Type);
    if (among(id, {id_ColorFunc, id_ExprSeq, id_Expr}))
        return hasWord(e, id_Opt);
    if (id == id_Prop)
        return hasWord(e, id_Opt) && hasString(e, id_Val, false);
    if (id == id_PropCat)
        return hasString(e, id_Name, true);
    if (id == id_PropInfo)
        return hasWord(e, id_Dom);
    if (id == id_ColorArray2d || id == id_DensityArray2d)
        return positiveLong(e, id_XMesh) && positiveLong(e, id_YMesh);
    return true;
}

// Appends x to v. A list that outgrows its room moves to one twice as
// large, given huge pages before the move touches it: a long list is not
// faulted in a small page at a time.
template <class T>
void append(std::vector<T>& v, T const& x)
{
    if (v.size() == v.capacity() && v.capacity() >= 4096) {
        std::vector<T> larger;
        larger.reserve(2 * v.capacity());
        adviseHugePages(larger.data(), larger.capacity() * sizeof(T));
        larger.insert(larger.end(), v.begin(), v.end());
        v.swap(larger);
    }
    v.push_back(x);
}

// The blanks between the words of a point or an array.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Elements nest at most this deep, the Canvas counted; the renderers
// recurse once per level.
constexpr int kMaxNesting = 256;

}  // namespace

XpdParserHandler::XpdParserHandler(PlotDocument* doc, bool dropIds, ErrorCallback callback)
    : mDoc(doc),
      mKeepIds(!dropIds),
      mError(callback)
{
    mDoc->beginBatchChanges();
    mBatchOpen = true;
    if (!mDoc->documentElement())
        if (MDom::Element* canvas = mDoc->createElement(getToken(id_Canvas)))
            mDoc->appendChild(canvas);
}

XpdParserHandler::~XpdParserHandler()
{
    closeBatch();
}

void XpdParserHandler::closeBatch()
{
    if (mBatchOpen) {
        mBatchOpen = false;
        mDoc->endBatchChanges();
    }
}

void XpdParserHandler::error(char const* format, ...)
{
    if (!mError)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    mError("XPD error: ", copy);
    va_end(copy);
    mError(format, args);
    va_end(args);
}

void XpdParserHandler::cleanup()
{
    setCurrent(nullptr);
    mDepth = 0;
    mInArray = false;
    mColorArray = nullptr;
    mDensityArray = nullptr;
    if (MDom::Node* root = mDoc->firstChild())
        mDoc->replaceChildrenRaw(root, 1, nullptr);
    if (MDom::Element* canvas = mDoc->createElement(getToken(id_Canvas)))
        mDoc->appendChild(canvas);
    closeBatch();
}

// A name of the format: the plot namespace (or none) and a word of the
// vocabulary with the role kind ("element" or "attribute"); else reported.
bool XpdParserHandler::lookUp(char const* ns, char const* name, int& nsid, int& id, int role,
                              char const* kind)
{
    if (ns && std::strcmp(ns, kPlotNamespace) != 0) {
        error("unknown namespace '%s'\n", ns);
        return false;
    }
    nsid = ns ? 1 : 0;
    // Points are most of a large file's names.
    if (name[0] == 'P' && (name[1] == '2' || name[1] == '3') && !name[2])
        id = name[1] == '2' ? id_P2 : id_P3;
    else
        id = getTokenId(name);
    if (!id) {
        error("unknown %s '%s'\n", kind, name);
        return false;
    }
    if (!(roles()[id] & role)) {
        error("not an %s '%s'\n", kind, name);
        return false;
    }
    return true;
}

bool XpdParserHandler::elementName(char const* ns, char const* name, int& nsid, int& id)
{
    if (!lookUp(ns, name, nsid, id, ELEMENT, "element"))
        return false;
    if (id != id_P2 && id != id_P3) {
        // A word of the format whose class is not part of this build; each
        // word is tried once.
        if (mBuilt.empty())
            mBuilt.assign(std::size_t(id_Count_) + 1, 0);
        signed char& built = mBuilt[std::size_t(id)];
        if (!built)
            built = Mut::Ref<MDom::Element>(mDoc->createElement(getToken(id))) ? 1 : -1;
        if (built < 0) {
            error("unknown element '%s'\n", name);
            return false;
        }
    }
    return true;
}

bool XpdParserHandler::attributeName(char const* ns, char const* name, int& nsid, int& id)
{
    return lookUp(ns, name, nsid, id, ATTRIBUTE, "attribute");
}

void XpdParserHandler::onCharacterData(char const* data, unsigned int len)
{
    if (!mInArray) {
        // The bytes without carriage returns, a run at a time.
        char const* const end = data + len;
        while (data < end) {
            char const* cr =
                static_cast<char const*>(std::memchr(data, '\r', std::size_t(end - data)));
            char const* const stop = cr ? cr : end;
            collected.insert(collected.end(), data, stop);
            data = cr ? cr + 1 : end;
        }
        return;
    }
    // The words a run at a time; a word that the piece cuts short waits in
    // the token buffer for the rest.
    char const* p = data;
    char const* const end = data + len;
    if (!mTokenBuffer.empty()) {
        char const* w = p;
        while (p < end && !isBlank(*p))
            ++p;
        mTokenBuffer.append(w, std::size_t(p - w));
        if (p == end)
            return;
        arrayWord(mTokenBuffer.data(), mTokenBuffer.size());
        mTokenBuffer.clear();
    }
    for (;;) {
        while (p < end && isBlank(*p))
            ++p;
        char const* const w = p;
        while (p < end && !isBlank(*p))
            ++p;
        if (p == end) {
            mTokenBuffer.assign(w, std::size_t(p - w));
            return;
        }
        arrayWord(w, std::size_t(p - w));
    }
}

// A word of the current raster array, as a colour or a density.
void XpdParserHandler::arrayWord(char const* text, std::size_t length)
{
    // The word on its own, as the parsers read it.
    char small[32];
    std::string large;
    char const* word = small;
    if (length < sizeof small) {
        std::memcpy(small, text, length);
        small[length] = 0;
    } else {
        large.assign(text, length);
        word = large.c_str();
    }
    if (mColorArray) {
        RGBA c;
        if (!c.parse(word)) {
            error("%s data corrupted: '%s'\n", "ColorArray2d", word);
            throw MDom::DomException(15);
        }
        stored(sizeof c);
        append(mColorArray->colors, c);
    } else if (mDensityArray) {
        // As strtod reads it; a whole decimal word the short way.
        double v = 0;
        std::from_chars_result const r = std::from_chars(word, word + length, v);
        if (r.ec != std::errc() || r.ptr != word + length || std::isnan(v)) {
            char* stop = nullptr;
            v = std::strtod(word, &stop);
            if (stop == word) {
                error("%s data corrupted: '%s'\n", "DensityArray2d", word);
                throw MDom::DomException(15);
            }
        }
        stored(sizeof v);
        append(mDensityArray->values, v);
    }
}

// An array's grid is given before its entries: within the data limit they
// are given their room at once, so that a large array is not copied as it
// grows.
void XpdParserHandler::beginArray(PlotElement* e)
{
    mColorArray = dynamic_cast<ColorArray2d*>(e);
    mDensityArray = dynamic_cast<DensityArray2d*>(e);
    long const xMesh = mColorArray ? mColorArray->xMesh : mDensityArray ? mDensityArray->xMesh : 0;
    long const yMesh = mColorArray ? mColorArray->yMesh : mDensityArray ? mDensityArray->yMesh : 0;
    std::size_t const each = mColorArray ? sizeof(RGBA) : sizeof(double);
    double const cells = double(xMesh) * double(yMesh);
    if (xMesh < 1 || yMesh < 1 ||
        cells > double(mDataLimit - std::min(mDataLimit, mDataBytes)) / double(each))
        return;
    auto room = [](auto& v, std::size_t n) {
        v.reserve(n);
        adviseHugePages(v.data(), v.capacity() * sizeof v[0]);
    };
    if (mColorArray)
        room(mColorArray->colors, std::size_t(cells));
    else
        room(mDensityArray->values, std::size_t(cells));
}

// The last word, then at least XMesh × YMesh entries; a product beyond 64
// bits can never be met.
void XpdParserHandler::endArray()
{
    onCharacterData(" ", 1);
    mInArray = false;
    mColorArray = nullptr;
    mDensityArray = nullptr;
    long xMesh = 0, yMesh = 0;
    std::size_t entries = 0;
    char const* name = "ColorArray2d";
    char const* missing = "colors missing";
    if (ColorArray2d* a = dynamic_cast<ColorArray2d*>(mCurrent.get())) {
        xMesh = a->xMesh;
        yMesh = a->yMesh;
        entries = a->colors.size();
    } else if (DensityArray2d* d = dynamic_cast<DensityArray2d*>(mCurrent.get())) {
        xMesh = d->xMesh;
        yMesh = d->yMesh;
        entries = d->values.size();
        name = "DensityArray2d";
        missing = "values missing";
    }
    long long cells = 0;
    if (__builtin_mul_overflow(static_cast<long long>(xMesh), static_cast<long long>(yMesh),
                               &cells) ||
        (cells > 0 && static_cast<unsigned long long>(cells) > entries)) {
        error("%s data corrupted: '%s'\n", name, missing);
        throw MDom::DomException(15);
    }
}

void XpdParserHandler::startElement(int, int id, std::vector<Xml::Attribute> const& attributes)
{
    if (id == id_P2 || id == id_P3) {
        wantData();
        mChildIndex = 0;
        mInArray = false;  // its text is its own; its end refuses the parent
        return;
    }
    Mut::Token const tag = getToken(id);
    if (id != id_Canvas && !mCurrent) {
        error("illegal root element '%s'\n", tag.text());
        throw MDom::DomException(15);
    }
    if (mDepth >= kMaxNesting) {
        error("elements nest more than %d deep\n", kMaxNesting);
        throw MDom::DomException(15);
    }
    Mut::Ref<MDom::Element> made = mDoc->createElement(tag);
    PlotElement* e = dynamic_cast<PlotElement*>(made.get());
    if (!e) {
        error("unknown element '%s'\n", tag.text());
        throw MDom::DomException(15);
    }
    for (Xml::Attribute const& a : attributes) {
        if (a.id == id_id && !mKeepIds)
            continue;
        e->setAttributeString(getToken(a.id), a.value);
    }
    if (!requiredPresent(e, id))
        throw MDom::DomException(3);
    place(e, id);
    if (isTextElement(id))
        wantData();
    mInArray = id == id_ColorArray2d || id == id_DensityArray2d;
    if (mInArray) {
        wantData();
        beginArray(e);
    }
    setCurrent(e);
    mDepth = id == id_Canvas ? 1 : mDepth + 1;
}

void XpdParserHandler::place(PlotElement* e, int id)
{
    if (id == id_Canvas) {
        if (mCurrent) {
            error("illegal %s [parent %s]\n", "Canvas", mCurrent->nodeName().text());
            throw MDom::DomException(15);
        }
        if (MDom::Node* root = mDoc->firstChild())
            mDoc->replaceChildrenRaw(root, 1, e);
        else
            mDoc->replaceChildrenRaw(nullptr, 0, e);
        e->afterParentChanged();
        mChildIndex = 0;
        return;
    }
    PlotElement* p = mCurrent;
    if (id == id_IExpr || id == id_VExpr) {
        if (MDom::Node* old = p->findChild(mChildIndex))
            p->replaceChild(e, old);
        else
            p->appendChild(e);
        ++mChildIndex;
        return;
    }
    mChildIndex = 0;
    if (replacesSameNamed(id)) {
        if (MDom::Node* old = p->findChild(getToken(id)))
            p->replaceChild(e, old);
        else
            p->appendChild(e);
        return;
    }
    if (id == id_ColorArray2d || id == id_DensityArray2d)
        mTokenBuffer.clear();
    p->appendChild(e);
}

void XpdParserHandler::endElement(int, int id)
{
    if (id == id_P2 || id == id_P3) {
        endPoint(id);
        return;
    }
    if (!mCurrent)
        return;
    if (isTextElement(id))
        endText();
    if (mInArray && (id == id_ColorArray2d || id == id_DensityArray2d))
        endArray();
    if (id == id_Canvas) {
        setCurrent(nullptr);
        mDepth = 0;
        closeBatch();
        return;
    }
    setCurrent(dynamic_cast<PlotElement*>(mCurrent->parentNode()));
    --mDepth;
}

void XpdParserHandler::setCurrent(PlotElement* e)
{
    mCurrent = e;
    mListsKnown = false;
    mP2List = nullptr;
    mP3List = nullptr;
}

// The lists P2 and P3 points of the current element go to, if any.
void XpdParserHandler::findPointLists()
{
    mListsKnown = true;
    if (!mCurrent)
        return;
    int const pid = getTokenId(mCurrent->nodeName().text());
    if (among(pid, {id_Poly2d, id_Field2d, id_Pts2d}))
        mP2List = dynamic_cast<P2List*>(mCurrent.get());
    if (among(pid, {id_Mesh3d, id_Poly3d, id_Pts3d, id_Lines3d, id_Field3d, id_Surf3d}))
        mP3List = dynamic_cast<P3List*>(mCurrent.get());
}

void XpdParserHandler::endText()
{
    trimTextData();
    Mut::FixedStringBase<char> const text = utf8ToFixedMString(data());
    mCurrent->appendChild(mDoc->createTextNode(text.text()));
}

namespace {

bool parseColour(char const* word, RGBA& out)
{
    return out.parse(word);
}

}  // namespace

// A mesh says how many points it has: at its first point its lists are
// given room for all (the normals and colours that point has), within the
// data limit, so that a dense grid is not copied as they grow.
void XpdParserHandler::reserveGrid(P3List* list, bool normals, unsigned colours) const
{
    Mesh3d const* mesh = dynamic_cast<Mesh3d const*>(list);
    if (!mesh || mesh->uMesh < 1 || mesh->vMesh < 1 || mesh->uSubmesh < 0 || mesh->vSubmesh < 0)
        return;
    double const points = (double(mesh->uMesh) + double(mesh->uSubmesh) * double(mesh->uMesh - 1)) *
                          (double(mesh->vMesh) + double(mesh->vSubmesh) * double(mesh->vMesh - 1));
    std::size_t const each = sizeof(P3) + (normals ? sizeof(P3) : 0) + colours * sizeof(RGBA);
    if (points > double(mDataLimit - std::min(mDataLimit, mDataBytes)) / double(each))
        return;
    std::size_t const n = std::size_t(points);
    auto room = [n](auto& v) {
        v.reserve(n);
        adviseHugePages(v.data(), v.capacity() * sizeof v[0]);
    };
    room(list->points);
    if (normals)
        room(list->normals);
    if (colours >= 1)
        room(list->pointColors);
    if (colours == 2)
        room(list->pointColors2);
}

// A point of the point list of the current primitive.
void XpdParserHandler::endPoint(int id)
{
    char const* const name = id == id_P2 ? "P2" : "P3";
    char const* const text = data();
    auto illegal = [&] {
        error("illegal %s [parent %s]\n", name, mCurrent ? mCurrent->nodeName().text() : "");
        throw MDom::DomException(15);
    };
    auto corrupted = [&] {
        error("%s data corrupted: '%s'\n", name, text);
        throw MDom::DomException(15);
    };
    if (!mListsKnown)
        findPointLists();
    if (id == id_P2) {
        P2List* const list = mP2List;
        if (!list)
            illegal();
        P2 p;
        if (std::strchr(text, '#')) {
            if (!list->points.empty() && list->pointColors.empty())
                illegal();
            char word[11] = {0};
            RGBA c;
            if (std::sscanf(text, " %lf %lf #%10s ", &p.x, &p.y, word) != 3 ||
                !parseColour(word, c))
                corrupted();
            stored(sizeof p + sizeof c);
            append(list->points, p);
            append(list->pointColors, c);
        } else {
            if (!list->pointColors.empty())
                illegal();
            // As " %lf %lf " would read them, at a fraction of the cost: a
            // decimal number that ends at a blank or the end the short way.
            char const* const textEnd = text + std::strlen(text);
            auto number = [&](char const* from, double& v) -> char const* {
                char const* at = from;
                while (isBlank(*at))
                    ++at;
                std::from_chars_result const r = std::from_chars(at, textEnd, v);
                if (r.ec == std::errc() && r.ptr != at && (r.ptr == textEnd || isBlank(*r.ptr)) &&
                    !std::isnan(v))
                    return r.ptr;
                char* end = nullptr;
                v = std::strtod(from, &end);
                if (end == from)
                    corrupted();
                return end;
            };
            number(number(text, p.x), p.y);
            stored(sizeof p);
            append(list->points, p);
        }
        return;
    }
    P3List* const list = mP3List;
    if (!list)
        illegal();
    // The words: three or six numbers, then up to two colours, each a '#'
    // and at most 10 characters.
    double numbers[6];
    char words[2][11] = {{0}, {0}};
    unsigned count = 0, colours = 0;
    char const* const textEnd = text + std::strlen(text);
    for (char const* p = text;;) {
        while (isBlank(*p))
            ++p;
        if (!*p)
            break;
        if (*p != '#' && !colours && count < 6) {
            // A number that ends at a blank or the end is the whole word,
            // read as readDouble reads it; anything else goes the long way.
            std::from_chars_result const r = std::from_chars(p, textEnd, numbers[count]);
            if (r.ec == std::errc() && r.ptr != p && (r.ptr == textEnd || isBlank(*r.ptr)) &&
                !std::isnan(numbers[count])) {
                ++count;
                p = r.ptr;
                continue;
            }
        }
        char const* end = p;
        while (*end && !isBlank(*end))
            ++end;
        if (*p == '#') {
            if (colours == 2 || end - p - 1 > 10)
                corrupted();
            std::memcpy(words[colours], p + 1, std::size_t(end - p - 1));
            ++colours;
        } else {
            if (colours || count == 6 || !readDouble(p, end, numbers[count]))
                corrupted();
            ++count;
        }
        p = end;
    }
    if (count != 3 && count != 6)
        corrupted();
    if (!list->points.empty()) {
        unsigned const lists =
            unsigned(!list->pointColors.empty()) + unsigned(!list->pointColors2.empty());
        if ((count == 6) != !list->normals.empty() || colours != lists)
            corrupted();
    }
    if (list->points.empty())
        reserveGrid(list, count == 6, colours);
    P3 const p{numbers[0], numbers[1], numbers[2]};
    P3 const n = count == 6 ? P3{numbers[3], numbers[4], numbers[5]} : P3{0, 0, 0};
    char const* const w1 = words[0];
    char const* const w2 = words[1];
    RGBA c1, c2;
    if ((colours >= 1 && !parseColour(w1, c1)) || (colours == 2 && !parseColour(w2, c2)))
        corrupted();
    stored(sizeof p + (count == 6 ? sizeof n : 0) + colours * sizeof c1);
    append(list->points, p);
    if (count == 6)
        append(list->normals, n);
    if (colours >= 1)
        append(list->pointColors, c1);
    if (colours == 2)
        append(list->pointColors2, c2);
}

void XpdParserHandler::stored(std::size_t bytes)
{
    mDataBytes += bytes;
    if (mDataBytes <= mDataLimit)
        return;
    error("more than %.6g MiB of point and array data\n", double(mDataLimit) / (1 << 20));
    throw MDom::DomException(15);
}

bool XpdParser::parseSave(char const* data, unsigned length, bool isFinal)
{
    try {
        return parse(data, length, isFinal);
    } catch (MDom::DomException const&) {
        handler->cleanup();
        return false;
    }
}

}  // namespace PlotDom
