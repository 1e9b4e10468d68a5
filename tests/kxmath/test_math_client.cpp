/*
 * Sends formula values through the binary stream and back, and lets a client handler answer calls
 * on a formula tree. Formulas supplies the template table and a sample tree, Stream pairs a heap
 * buffer with the scanner that works on it, and Handler lends the table to the call dispatcher. A
 * test writes with one parser, then copies the bytes or rewinds the buffer before another parser
 * reads them. Status 0 means success; 2 is expected where a value is refused, and the result
 * pointer must then be null.
 */
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/math_client.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tark;

namespace {

struct Formulas {
    Formulas()
    {
        plus = table.get_template("plus")->create_node();
        plus->append(ident("x"));
        plus->append(ident("y"));
    }
    MathNode* ident(char const* t)
    {
        MathNode* n = table.get_template("ci")->create_node();
        n->text(t);
        return n;
    }
    // Declared before plus so that it is destroyed after the nodes made from its templates.
    TemplateTable table;
    Mut::Ref<MathNode> plus;
};

// Copies by length, because the binary data may hold zero bytes that would end a C string.
std::string bytes(MTmemoryStream& s)
{
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

class Stream {
public:
    explicit Stream(std::string const& data = std::string())
    {
        unsigned put;
        if (!data.empty())
            s.write(data.data(), unsigned(data.size()), put);
        // Writing leaves the position at the end of the data; without the rewind the scanner would
        // find nothing to read.
        s.rewind();
    }
    // Must stay above x, which is built from its address.
    MTheapStream s{512, 512};
    MTxdrScanner x{&s, 2};
};

class Handler : public MathClientCallHandler {
public:
    explicit Handler(TemplateTable* t) : mTable(t) {}
    // The same number that the tests pass to each MathArgParser.
    long client_id() override { return 3; }
    TemplateTable* template_table() override { return mTable; }

private:
    TemplateTable* mTable;
};

} // namespace

TEST(FormulaValues, FormulasTravelAsMathContent)
{
    Formulas f;
    MathNodeArg const arg(f.plus.get());
    Stream out;
    MathArgParser w(&f.table, 3, &out.x);
    ASSERT_EQ(w.write(&arg), 0);
    // After the stream header: the same bytes that the kernel's formulas use.
    Stream expect;
    MT_2D_Parser p(&expect.x);
    ASSERT_EQ(p.write(&f.table, f.plus.get(), true), 0);
    EXPECT_EQ(bytes(out.s), bytes(expect.s));

    Stream in(bytes(out.s));
    MathArgParser r(&f.table, 3, &in.x);
    VarArg* v = nullptr;
    ASSERT_EQ(r.read(&v), 0);
    // Frees the value even if an assertion below leaves the test early, and keeps it when v is
    // reused further down.
    std::unique_ptr<VarArg> owned(v);
    MathNodeArg* back = dynamic_cast<MathNodeArg*>(v);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->math_node()->is_equal(f.plus.get()));
    char const* sig = ".";
    EXPECT_TRUE(back->match_type(sig));

    // Without the formula kind the same value is no object reference.
    Stream plain(bytes(out.s));
    VarArgParser base(3, &plain.x);
    // v still points at the value held by owned, so the null check proves that a refused read
    // clears the pointer.
    EXPECT_EQ(base.read(&v), 2);
    EXPECT_EQ(v, nullptr);
}

TEST(FormulaValues, MathContentWithTextIsRefused)
{
    Formulas f;
    // A MathContent value of length 3: domain, content, text.
    Stream s;
    MT_2D_Parser p(&s.x);
    ASSERT_EQ(p.write(&f.table, f.plus.get(), false), 0);
    std::string data = bytes(s.s);
    // XDR words are four bytes, high byte first. Code, flags and length fill bytes 0 to 11, so
    // byte 11 is the low byte of the length. The announced third child is appended below.
    data[11] = 3; // the length word of the outer header
    std::string tail;
    {
        Stream t;
        unsigned short code = 0x400A;
        // The text child has a header with zero flags and zero length, followed by the character
        // count 1 and the one character.
        unsigned long flags = 0, len = 0, n = 1;
        unsigned put;
        t.x.write(&code, 1, put);
        t.x.write(&flags, 1, put);
        t.x.write(&len, 1, put);
        t.x.write(&n, 1, put);
        t.x.write("a", put);
        tail = bytes(t.s);
    }
    Stream in(data + tail);
    MathArgParser r(&f.table, 3, &in.x);
    VarArg* v = nullptr;
    EXPECT_EQ(r.read(&v), 2);
    EXPECT_EQ(v, nullptr);
}

TEST(FormulaValues, PeerReadsTheContentOfARoot)
{
    Formulas f;
    Mut::Ref<MathRootNode> root(new MathRootNode(f.plus.get()));
    Handler h(&f.table);
    DOMObjectMgr mgr;
    long const id = mgr.dom_node_id(root.get());
    // Takes ownership of the call, writes it to one stream, lets the handler answer into another
    // and returns the decoded reply. Both streams are rewound between writing and reading. The
    // checks inside are EXPECT, since ASSERT cannot be used in a function that returns a value.
    auto send = [&](ListArg* call, bool& error) {
        std::unique_ptr<VarArg> owned(call);
        Stream in, out;
        MathArgParser w(&f.table, 3, &in.x);
        EXPECT_EQ(w.write(call), 0);
        in.s.rewind();
        MTmemoryStream* o = &out.s;
        h.invoke(&mgr, &in.s, error, &o);
        out.s.rewind();
        MathArgParser r(&f.table, 3, &out.x);
        VarArg* v = nullptr;
        EXPECT_EQ(r.read(&v), 0);
        return std::unique_ptr<VarArg>(v);
    };
    // Builds the list of target id, method name and optional argument; a null arg leaves just two
    // elements. The raw pointer is released by send.
    auto call = [&](char const* name, VarArg* arg) {
        ListArg* l = new ListArg;
        l->push_back(new ClientObjectArg(id));
        l->push_back(new StringArg(name));
        if (arg)
            l->push_back(arg);
        return l;
    };
    // Starts as true so that the false expected below can only come from invoke.
    bool error = true;
    std::unique_ptr<VarArg> content = send(call("getAttribute", new StringArg("content")), error);
    EXPECT_FALSE(error);
    MathNodeArg* m = dynamic_cast<MathNodeArg*>(content.get());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->math_node()->is_equal(f.plus.get()));
    // The content went through bytes, so the reader holds an equal tree of its own and not the
    // original node.
    EXPECT_NE(m->math_node(), f.plus.get());

    // Tries to append the root to itself; the refusal comes back as an error flag plus a message
    // in the reply.
    std::unique_ptr<VarArg> r = send(call("appendChild", new ClientObjectArg(id)), error);
    EXPECT_TRUE(error);
    char const* text = nullptr;
    ASSERT_TRUE(r->string_val(text));
    EXPECT_STREQ(text, "The operation is not allowed according to the DTD");

    // Outside a scene the content stays.
    ListArg* set = call("setAttribute", new StringArg("content"));
    set->push_back(new MathNodeArg(f.ident("z")));
    send(set, error);
    EXPECT_FALSE(error);
    // Compares pointers: the very same node is still in place, although the call reported no
    // error.
    EXPECT_EQ(root->node(), f.plus.get());
    // The assignment destroys the earlier reply, so text has to be fetched again from the new one.
    r = send(call("tagName", nullptr), error);
    ASSERT_TRUE(r->string_val(text));
    EXPECT_STREQ(text, "math");
}
