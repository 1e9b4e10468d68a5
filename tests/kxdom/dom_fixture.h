// Concrete element and document classes over the DOM core, and an observer
// that logs what it sees.
#ifndef TESTS_KXDOM_FIXTURE_H
#define TESTS_KXDOM_FIXTURE_H

#include "dom/mdom_document.h"
#include "dom/mdom_operation.h"
#include "dom/mdom_range.h"
#include "dom_code.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace DomTest {

using Mut::Token;

inline Token tok(char const* s) { return Token(s, true); }

// Attributes kept in a map; values print as longs or strings.
class TestElement : public MDom::Element {
public:
    TestElement(MDom::Document* doc, Token tag) : Element(doc), mTag(tag) {}

    MDom::Node* cloneNode(bool deep) override
    {
        TestElement* e = new TestElement(ownerDocument(), mTag);
        e->mAttrs = mAttrs;
        if (deep)
            cloneChildren(e);
        return e;
    }
    Token tagName() const override { return mTag; }
    Mut::Variant getAttribute(Token name) const override
    {
        auto it = mAttrs.find(name.text());
        return it == mAttrs.end() ? Mut::Variant() : it->second;
    }
    bool hasAttribute(Token name) const override { return mAttrs.count(name.text()) != 0; }
    void setAttributeRaw(Token name, Mut::Variant const& v) override { mAttrs[name.text()] = v; }
    void removeAttributeRaw(Token name) override { mAttrs.erase(name.text()); }
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override
    {
        for (MDom::Node* n = newNodes; n; n = n->nextSibling())
            if (n->nodeName() == veto)
                return false;
        return InnerNode::mayReplaceChildren(first, count, newNodes);
    }
    bool readOnly() const override { return locked; }
    void afterParentChanged() override { ++parentChanges; }
    void afterRemovedFrom(MDom::Node* parent) override
    {
        removedFrom = parent;
        EXPECT_NE(parentNode(), parent); // already out (an undo may have put it back outside the document)
    }
    void putAttributesXml(std::ostream& os) override
    {
        for (auto const& a : mAttrs) {
            os << ' ' << a.first << "=\"";
            if (auto l = Mut::dynamicCast<Mut::LongVariant>(&a.second))
                os << l->val();
            else if (auto s = Mut::dynamicCast<Mut::StringVariant>(&a.second))
                os << s->val();
            os << '"';
        }
    }

    Token veto;            // children named so are refused
    bool locked = false;   // read-only
    int parentChanges = 0;
    MDom::Node* removedFrom = nullptr; // the last parent a model operation took it from

private:
    Token mTag;
    std::map<std::string, Mut::Variant> mAttrs;
};

class TestDocument : public MDom::Document {
public:
    MDom::Element* createElement(Token tag) override { return new TestElement(this, tag); }
    TestElement* element(char const* tag) { return static_cast<TestElement*>(createElement(tok(tag))); }
};

// Logs "type target-name" per event, and batch calls.
class LogObserver : public MDom::IDocObserver {
public:
    explicit LogObserver(std::string n = "") : name(std::move(n)) {}
    void unObserve(Token type) override { log.push_back("unObserve " + std::string(type.isNull() ? "*" : type.text())); }
    void beforeBatchChanges() override { log.push_back("beforeBatch"); }
    void afterBatchChanges() override { log.push_back("afterBatch"); }
    void onEvent(MDom::DomEvent& e) override
    {
        std::string line = name + e.type().text();
        if (e.target())
            line += std::string(" ") + e.target()->nodeName().text();
        log.push_back(line);
        if (onEventHook)
            onEventHook(e);
    }

    std::string name;
    std::vector<std::string> log;
    std::function<void(MDom::DomEvent&)> onEventHook;
};

inline std::string xml(MDom::Node* n)
{
    std::ostringstream os;
    n->putXml(os);
    return os.str();
}

class DomFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        doc = new TestDocument;
        root = doc->element("R");
        doc->appendChild(root);
    }
    void TearDown() override
    {
        doc->tearDown();
        root = nullptr;
        doc = nullptr;
    }

    // An element named tag appended to parent (outside any operation when
    // parent is outside the document).
    TestElement* add(MDom::Node* parent, char const* tag)
    {
        TestElement* e = doc->element(tag);
        parent->appendChild(e);
        return e;
    }

    // Observers outlive the document's tearDown.
    LogObserver obs;
    LogObserver obs2{"2:"};
    Mut::Ref<TestDocument> doc;
    Mut::Ref<TestElement> root;
};

} // namespace DomTest

#endif
