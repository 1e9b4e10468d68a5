#include "plot/plot_stdobjtype.h"

#include "plot/plot_document.h"
#include "plot/plot_element.h"
#include "plot/plot_hints.h"
#include "plot/plot_tokens.h"

#include <vector>

namespace PlotDom {

namespace {

// One row of a type's layout: a top-level category, a sub-category of the
// last top-level one, or an entry. Entries after a sub-category belong to
// it; a top-level category's own entries are listed before its
// sub-categories and placed after them.
enum class Kind : uint8_t { Top, Sub, Entry };

struct Item {
    Kind kind;
    char const* name;
    int16_t dom, opt, type;
    bool recalc;
};

constexpr Item top(char const* name)
{
    return {Kind::Top, name, 0, 0, 0, false};
}
constexpr Item sub(char const* name)
{
    return {Kind::Sub, name, 0, 0, 0, false};
}
// An attribute entry.
constexpr Item attr(int dom, int type)
{
    return {Kind::Entry, nullptr, int16_t(dom), 0, int16_t(type), false};
}
// An attribute entry whose change needs a recalculation.
constexpr Item recalc(int dom, int type)
{
    return {Kind::Entry, nullptr, int16_t(dom), 0, int16_t(type), true};
}
// An option entry: the value lives in the child dom whose Opt is opt.
constexpr Item opt(int dom, int opt, int type = 0)
{
    return {Kind::Entry, nullptr, int16_t(dom), int16_t(opt), int16_t(type), false};
}

struct TypeRow {
    int16_t type;
    std::initializer_list<Item> items;
};

// The 53 standard types; categories and entries in display order, written
// by the build from gen/plot_objtypes.txt.
TypeRow const kTypes[] = {
#include "plot/plot_objtypes.inc"
};

StdObjTypeMgr::BuildHook gHook = nullptr;

Mut::Token word(int id)
{
    return id ? getToken(id) : Mut::Token();
}

// A new element of the tag; deleted again when the hook or fill throws.
template <class F>
MDom::Element* make(MDom::Document* doc, int tag, F fill)
{
    MDom::Element* e = doc->createElement(getToken(tag));
    if (!e)
        throw MDom::DomException(9);
    return fillClone(e, [&](MDom::Element* x) {
        if (gHook)
            gHook(x);
        fill(x);
    });
}

MDom::Element* newType(MDom::Document* doc, Mut::Token type)
{
    return make(doc, id_ObjType, [&](MDom::Element* e) {
        e->setAttribute(getToken(id_Type), Mut::TokenVariant(type));
    });
}

MDom::Element* newCat(MDom::Document* doc, char const* name)
{
    return make(doc, id_PropCat, [&](MDom::Element* e) {
        e->setAttribute(getToken(id_Name),
                        Mut::FixedStringVariant(Mut::FixedStringBase<char>(name)));
    });
}

// The element newParent() makes with the children appended; on failure it
// and every child not yet appended are deleted.
template <class Make>
MDom::Element* adopt(Make newParent, std::initializer_list<MDom::Element*> children)
{
    std::vector<Mut::Ref<MDom::Element>> hold(children.begin(), children.end());
    return fillClone(newParent(), [&](MDom::Element* x) {
        for (MDom::Element* c : hold)
            if (c)
                x->appendChild(c);
    });
}

// The complete ObjType of row, outside the document's tree.
Mut::Ref<MDom::Element> buildType(MDom::Document* doc, TypeRow const& row)
{
    Mut::Ref<MDom::Element> type = newType(doc, getToken(row.type));
    Mut::Ref<MDom::Element> cat;
    Mut::Ref<MDom::Element> subCat;
    std::vector<Mut::Ref<MDom::Element>> own;
    auto closeCat = [&] {
        if (!cat)
            return;
        for (MDom::Element* e : own)
            cat->appendChild(e);
        own.clear();
        type->appendChild(cat);
    };
    auto entry = [&](Item const& it) {
        Mut::Ref<MDom::Element> info =
            mkInfo(doc, word(it.dom), word(it.opt), word(it.type), it.recalc);
        if (subCat)
            subCat->appendChild(info);
        else
            own.push_back(info);
    };
    for (Item const& it : row.items) {
        switch (it.kind) {
        case Kind::Top:
            closeCat();
            cat = newCat(doc, it.name);
            subCat = nullptr;
            break;
        case Kind::Sub:
            subCat = newCat(doc, it.name);
            cat->appendChild(subCat);
            break;
        case Kind::Entry:
            entry(it);
            break;
        }
    }
    closeCat();
    return type;
}

}  // namespace

std::recursive_mutex& critical()
{
    // Never destroyed: a request at exit still finds it.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

StdObjTypeMgr* StdObjTypeMgr::object()
{
    // Never destroyed, and with it the type document.
    static StdObjTypeMgr* const mgr = new StdObjTypeMgr;
    return mgr;
}

void StdObjTypeMgr::setBuildHook(BuildHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(critical());
    gHook = hook;
}

MDom::Element* StdObjTypeMgr::type(Mut::Token type)
{
    std::lock_guard<std::recursive_mutex> lock(critical());
    if (!mDoc) {
        Mut::Ref<PlotDocument> doc = new PlotDocument;
        Mut::Ref<MDom::Element> canvas = doc->createElement(getToken(id_Canvas));
        doc->appendChild(canvas);
        doc->ref();
        mDoc = doc;
    }
    MDom::Element* root = mDoc->documentElement();
    if (!root)
        return nullptr;
    for (MDom::Node* n = root->firstChild(); n; n = n->nextSibling())
        if (ObjType* t = dynamic_cast<ObjType*>(n))
            if (t->getType() == type)
                return t;
    for (TypeRow const& row : kTypes)
        if (getToken(row.type) == type) {
            Mut::Ref<MDom::Element> built = buildType(mDoc, row);
            root->appendChild(built);
            return built;
        }
    return nullptr;
}

MDom::Element* mkType(MDom::Document* doc, Mut::Token type,
                      std::initializer_list<MDom::Element*> cats)
{
    return adopt([&] { return newType(doc, type); }, cats);
}

MDom::Element* mkCat(MDom::Document* doc, char const* name,
                     std::initializer_list<MDom::Element*> children)
{
    return adopt([&] { return newCat(doc, name); }, children);
}

MDom::Element* mkInfo(MDom::Document* doc, Mut::Token dom, Mut::Token opt, Mut::Token type,
                      bool recalc)
{
    return make(doc, id_PropInfo, [&](MDom::Element* e) {
        e->setAttribute(getToken(id_Dom), Mut::TokenVariant(dom));
        e->setAttribute(getToken(id_Opt), Mut::TokenVariant(opt));
        e->setAttribute(getToken(id_Type), Mut::TokenVariant(type));
        e->setAttribute(getToken(id_Recalc), Mut::BoolVariant(recalc));
    });
}

MDom::Element* findElementId(MDom::Element* start, Mut::FixedStringBase<char> id)
{
    if (!start)
        return nullptr;
    Mut::Token const idWord = getToken(id_id);
    if (start->hasAttribute(idWord)) {
        Mut::Variant const v = start->getAttribute(idWord);
        if (Mut::FixedStringVariant const* s = Mut::dynamicCast<Mut::FixedStringVariant>(&v)) {
            Mut::FixedStringBase<char> const own = s->val();
            bool const same = own.text() == id.text() || (own.text() && id.text() && own == id);
            if (same)
                return start;
        }
    }
    for (MDom::Node* n = start->firstChild(); n; n = n->nextSibling())
        if (MDom::Element* c = n->asElement())
            if (MDom::Element* found = findElementId(c, id))
                return found;
    return nullptr;
}

}  // namespace PlotDom
