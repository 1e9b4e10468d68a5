/*
 * Checks how the declared type of an object's option decides the text written for it in the plot
 * command. The helpers build a declaration tree of ObjType, PropCat and PropInfo under the canvas,
 * and Prop elements holding an option name and a value under an object. A Prop finds its type
 * through its parent object: first in the document's own ObjType of that name, then in the
 * built-in catalogue. The lookup is repeated on each call, so adding or removing a declaration
 * changes the output of existing Props.
 */
#include "plot_objects.h"

#include "plot/plot_hints.h"
#include "plot/plot_propmeta.h"

using namespace PlotTest;

namespace {

class PropMeta : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        // Runs after the base SetUp so that system() works on a finished fixture. Each test gets a
        // new coordinate system to hold its objects.
        cs = system();
    }

    PropCat* cat(MDom::Node* parent, char const* name)
    {
        // The name is set before the category enters the tree, so the node is complete when its
        // parent checks it.
        PropCat* c = make<PropCat>(tok_PropCat);
        c->setAttributeString(tok_Name, name);
        parent->appendChild(c);
        return c;
    }
    // A PropInfo; null words are left unset.
    PropInfo* info(MDom::Node* parent, char const* dom, char const* opt, char const* type)
    {
        PropInfo* i = make<PropInfo>(tok_PropInfo);
        // Dom is given for each PropInfo because it is mandatory: removing it is refused with 3.
        i->setAttributeString(tok_Dom, dom);
        if (opt)
            i->setAttributeString(tok_Opt, opt);
        if (type)
            i->setAttributeString(tok_Type, type);
        parent->appendChild(i);
        return i;
    }
    ObjType* objType(char const* type)
    {
        // From the append on, this declaration replaces whatever the catalogue says about objects
        // of the same type.
        ObjType* t = make<ObjType>(tok_ObjType);
        t->setAttributeString(tok_Type, type);
        canvas->appendChild(t);
        return t;
    }
    Prop* prop(MDom::Node* parent, char const* opt, char const* val)
    {
        Prop* p = make<Prop>(tok_Prop);
        p->setAttributeString(tok_Opt, opt);
        p->setAttributeString(tok_Val, val);
        // With a null parent the Prop stays outside the tree, and the caller has to hold it in a
        // Ref or insert it.
        if (parent)
            parent->appendChild(p);
        return p;
    }
    // The option Foo of an object of type MyType, declared as type.
    std::string typed(char const* type, char const* val)
    {
        ObjType* t = objType("MyType");
        info(cat(t, "Definition"), "Prop", "Foo", type);
        // The text must be produced while the declaration is still in the document, because the
        // type is looked up during writing. Removing the declaration afterwards keeps it from
        // affecting the next case.
        std::string const s = cmd(prop(object(cs, "MyType"), "Foo", val));
        canvas->removeChild(t);
        return s;
    }

    PlotElement* cs = nullptr;
};

} // namespace

TEST_F(PropMeta, OptionsAreWrittenAsTheirDeclaredType)
{
    // A Bool or Color that cannot be read becomes NIL, while a type without a conversion, such as
    // Float, passes its text through. Colour channels are divided by 255, so alpha 80 in hex is
    // 128 / 255 = 0.501961; without alpha three numbers are written.
    struct {
        char const* type;
        char const* val;
        // A ColorList skips words before its first colour, so "red #0000ff" keeps the blue. After
        // that a broken colour ends the list: "#ff0000 #zz #00ff00" keeps the first entry and
        // loses the valid last one.
        char const* text;
    } const cases[] = {
        {"Bool", "true", "Foo=TRUE"},
        {"Bool", " 0", "Foo=FALSE"},
        {"Bool", "maybe", "Foo=NIL"},
        {"Bool", "", "Foo=NIL"},
        {"Color", "#ff000080", "Foo=[1,0,0,0.501961]"},
        {"Color", "#ff0000", "Foo=[1,0,0]"},
        {"Color", "#ff00", "Foo=NIL"},
        {"Color", "", "Foo=NIL"},
        {"ColorList", "#ff0000 #00ff00", "Foo=[[1,0,0],[0,1,0]]"},
        {"ColorList", "", "Foo=[]"},
        {"ColorList", "red #0000ff", "Foo=[[0,0,1]]"},
        {"ColorList", "#ff0000 #zz #00ff00", "Foo=[[1,0,0]]"},
        {"ColorList", "#ff0000 #", "Foo=[[1,0,0]]"},
        {"String", "a\"b", "Foo=\"a\\\"b\""},
        {"String", "", "Foo=\"\""},
        {"Font", "'Times' 12 Bold", "Foo=[\"Times\",12,Bold,[0,0,0],Left]"},
        {"Font", "'Sans \xc3\xa4' 9 Italic #ff000080 Right", "Foo=[\"Sans \xc3\xa4\",9,Italic,[1,0,0,0.501961],Right]"},
        {"Font", "", "Foo=NIL"},
        {"Float", "1.5 x", "Foo=1.5 x"},
    };
    // The writer indents by two blanks, which the table leaves out and the comparison adds.
    for (auto const& c : cases)
        EXPECT_EQ(typed(c.type, c.val), std::string("  ") + c.text) << c.type << " '" << c.val << "'";
}

TEST_F(PropMeta, UntypedOptionsAreWrittenUnchanged)
{
    ObjType* t = objType("MyType");
    PropCat* def = cat(t, "Definition");
    info(def, "Prop", "NoType", nullptr);
    // The declaration has a type, but its Dom is Expr. Just entries whose Dom is Prop count for a
    // Prop, so the value stays raw.
    info(def, "Expr", "NotProp", "Bool");
    PropCat* deep = cat(def, "Sub");
    info(deep, "Prop", "Twice", "Bool");
    // This entry is met after the nested one and must not win; as a String the value 1 would come
    // out in quotes.
    info(def, "Prop", "Twice", "String");
    ObjectBase* o = object(cs, "MyType");

    EXPECT_EQ(cmd(prop(o, "NoType", "true")), "  NoType=true");
    EXPECT_EQ(cmd(prop(o, "NotProp", "true")), "  NotProp=true");
    EXPECT_EQ(cmd(prop(o, "Unknown", "true")), "  Unknown=true");
    // The nested category comes first depth first.
    EXPECT_EQ(cmd(prop(o, "Twice", "1")), "  Twice=TRUE");
    Prop* p = prop(o, "Twice", "1");
    EXPECT_EQ(p->type(), tok_Bool);
    // Without an object parent there is no type.
    Mut::Ref<Prop> orphan = prop(nullptr, "Twice", "1");
    EXPECT_TRUE(orphan->type().isNull());
    Prop* loose = prop(nullptr, "Twice", "1");
    // The raw insertion bypasses the child rules and puts the Prop directly under the coordinate
    // system. It has a parent now, but not an object with a type.
    cs->replaceChildrenRaw(nullptr, 0, loose);
    EXPECT_TRUE(loose->type().isNull());
    EXPECT_EQ(cmd(loose), "  Twice=1");
}

TEST_F(PropMeta, TheDocumentsObjectTypeDecidesBeforeTheCatalogue)
{
    ObjectBase* hatch = object(cs, "Hatch");
    // In C++ source the value ends in a backslash and the letter n, not in a line break. Written
    // as a String the backslash is doubled; written raw it stays single.
    Prop* p = prop(hatch, "Function1", "f(x)\\n");
    // The catalogue declares Hatch's Function1 a String.
    EXPECT_EQ(p->type(), tok_String);
    EXPECT_EQ(cmd(p), "  Function1=\"f(x)\\\\n\"");
    // A plot's own Hatch type without the option: written raw.
    ObjType* own = objType("Hatch");
    info(cat(own, "Definition"), "Prop", "Other", "Bool");
    EXPECT_TRUE(p->type().isNull());
    EXPECT_EQ(cmd(p), "  Function1=f(x)\\n");
    // An unknown type with no ObjType of its own: nothing.
    EXPECT_TRUE(prop(object(cs, "Default"), "Function1", "x")->type().isNull());
    // 3D objects are typed too.
    Prop* p3 = prop(object(system(tok_CoordinateSystem3d), "Hatch", tok_Obj3d), "Function2", "y");
    // Still raw, because the document's own Hatch is in force for 3D objects too. Once it is
    // removed the catalogue applies again and adds the quotes.
    EXPECT_EQ(cmd(p3), "  Function2=y");
    canvas->removeChild(own);
    EXPECT_EQ(cmd(p3), "  Function2=\"y\"");
}

TEST_F(PropMeta, ChildRules)
{
    ObjType* t = objType("MyType");
    PropCat* c = cat(t, "A");
    PropCat* sub = cat(c, "B");
    PropInfo* i = info(c, "Prop", "Foo", "Bool");
    Mut::Ref<Prop> p = prop(nullptr, "Foo", "1");
    // The Refs keep these elements alive across refused insertions, so one element can be offered
    // to several parents.
    Mut::Ref<MDom::Element> newInfo = make(tok_PropInfo);
    Mut::Ref<MDom::Element> newCat = make(tok_PropCat);
    // A category takes categories and PropInfos, but not Props. ObjType takes no PropInfo
    // directly, and PropInfo and Prop refuse the children offered here.
    EXPECT_EQ(domCode([&] { c->appendChild(p); }), 3);
    EXPECT_EQ(domCode([&] { t->appendChild(newInfo); }), 3);
    EXPECT_EQ(domCode([&] { i->appendChild(newInfo); }), 3);
    EXPECT_EQ(domCode([&] { i->appendChild(newCat); }), 3);
    EXPECT_EQ(domCode([&] { p->appendChild(newCat); }), 3);
    EXPECT_EQ(p->firstChild(), nullptr);
    // Removal has no such limits: the category may be emptied completely.
    EXPECT_EQ(domCode([&] { c->removeChild(sub); }), 0);
    EXPECT_EQ(domCode([&] { c->removeChild(i); }), 0);
    EXPECT_EQ(c->firstChild(), nullptr);
    // An element that refuses children still allows the empty replacement, which removes and
    // inserts nothing.
    EXPECT_TRUE(p->mayReplaceChildren(nullptr, 0, nullptr));
}

TEST_F(PropMeta, AttributesWriteAndCloneAsSet)
{
    ObjType* t = objType("MyType");
    PropCat* c = cat(t, "Camera & Light");
    PropInfo* i = info(c, "Prop", "Foo", nullptr);
    i->setAttributeString(tok_Recalc, "true");
    i->setAttributeString(tok_Info, "<help>");
    EXPECT_EQ(xml(c), "<PropCat Name=\"Camera &amp; Light\"><PropInfo Dom=\"Prop\" Info=\"&lt;help&gt;\" Opt=\"Foo\" "
                      "Recalc=\"1\"></PropInfo></PropCat>");
    // Four bits stand for the four set attributes Dom, Info, Opt and Recalc; Type was passed as
    // null and has none.
    EXPECT_EQ(i->attributeFlags, 2u | 4u | 32u | 64u);
    EXPECT_FALSE(i->hasAttribute(tok_Type));
    EXPECT_EQ(domCode([&] { i->removeAttribute(tok_Dom); }), 3);
    EXPECT_EQ(domCode([&] { i->setAttributeString(tok_Hints, "x"); }), 15);
    reports().clear();

    Mut::Ref<MDom::Node> deep = c->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(c));
    // A shallow clone keeps the category's own Name and leaves out its PropInfo.
    Mut::Ref<MDom::Node> shallow = c->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<PropCat Name=\"Camera &amp; Light\"></PropCat>");

    ObjectBase* o = object(cs, "Hatch");
    Prop* p = prop(o, "Function1", "x\"y");
    Mut::Ref<MDom::Node> copy = p->cloneNode(false);
    EXPECT_EQ(xml(copy), "<Prop Opt=\"Function1\" Val=\"x&quot;y\"></Prop>");
    // The copy has no type while it is detached. Under the same object it finds the catalogue's
    // String again, so both Props write the same text.
    o->appendChild(copy);
    EXPECT_EQ(cmd(dynamic_cast<Prop*>(copy.get())), cmd(p));
    EXPECT_EQ(cmd(p), "  Function1=\"x\\\"y\"");
}

TEST_F(PropMeta, APlacedPropInfoResetsItsUnsetAttributes)
{
    struct Log : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override {}
        void afterBatchChanges() override {}
        void onEvent(MDom::DomEvent& e) override
        {
            MDom::DomAttributeEvent* a = dynamic_cast<MDom::DomAttributeEvent*>(&e);
            // Any other kind of event is logged as "?" and would make the comparison below fail.
            log.push_back(a ? a->name().text() : "?");
        }
        std::vector<std::string> log;
    } obs;
    PropCat* c = cat(objType("MyType"), "A");
    PropInfo* i = make<PropInfo>(tok_PropInfo);
    i->setAttributeString(tok_Dom, "Prop");
    i->setAttributeString(tok_Type, "Bool");
    i->recalc = true; // a stale value without its set bit
    // Observing starts after the two attributes are set, so the log holds just the events caused
    // by the insertion.
    doc->addObserver(&obs, tok_AfterPropertyChange);
    c->appendChild(i);
    doc->removeObserver(&obs);
    // The five unset attributes are announced in name order. Dom and Type were set, so they are
    // missing here and keep their values.
    EXPECT_EQ(obs.log, (std::vector<std::string>{"Enum", "Info", "Name", "Opt", "Recalc"}));
    EXPECT_FALSE(i->getRecalc());
    EXPECT_EQ(i->getType(), tok_Bool);
}
