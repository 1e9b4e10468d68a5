// Attribute descriptors of plot element classes and the per-class table of
// them. The typed descriptor kinds are in plot_propertyimpl.h.
#ifndef PLOT_PROPERTY_H
#define PLOT_PROPERTY_H

#include "mut/mut_token.h"
#include "mut/mut_variant.h"

#include <atomic>
#include <iosfwd>
#include <vector>

namespace MDom {
class Element;
}

namespace PlotDom {

class CmdOStream;
class PlotElement;

// Describes one attribute of one element class.
class Property {
public:
    // id: the vocabulary id of the attribute's word.
    explicit Property(int id);
    virtual ~Property();

    Property(Property const&) = delete;
    Property& operator=(Property const&) = delete;

    Mut::Token token() const { return mToken; }

    virtual bool inherited() const;
    virtual bool mandatory() const;
    virtual Mut::Variant defaultValue(PlotElement* e) = 0;
    // Parses text and sets the value through the checked setAttribute;
    // unparsable text reports and throws DomException 12.
    virtual void setAttributeString(PlotElement* e, char const* text) = 0;
    virtual bool update(PlotElement* e, std::vector<PlotElement*>& chain);
    virtual void normalizeAttribute(PlotElement* e, MDom::Element* from);
    virtual void putXml(std::ostream& os, PlotElement* e);
    virtual void putCmd(CmdOStream& cmd, PlotElement* e);
    virtual void putXml(std::ostream& os, Mut::Variant const& v) = 0;
    virtual void putCmd(CmdOStream& cmd, Mut::Variant const& v) = 0;
    virtual void putCmd(CmdOStream& cmd, Mut::Token tag, Mut::Variant const& v) = 0;
    virtual bool hasAttribute(PlotElement* e);
    virtual bool getAttribute(PlotElement* e, Mut::Variant& out);
    virtual bool maySetAttribute(PlotElement* e, Mut::Variant const& v) = 0;
    virtual bool mayRemoveAttribute(PlotElement* e) = 0;
    virtual Mut::Variant getProperty(PlotElement* e);
    virtual bool isPropertyEnabled(PlotElement* e);
    virtual void setProperty(PlotElement* e, Mut::Variant const& v);
    virtual void setAttributeRaw(PlotElement* e, Mut::Variant const& v);
    virtual void removeAttributeRaw(PlotElement* e);
    virtual bool afterAttributeChange(PlotElement* e, MDom::Element* source);
    // Copies a member-stored value and its set bit into a clone.
    virtual void copyValue(PlotElement* from, PlotElement* to);

private:
    Mut::Token mToken;
};

struct PropertyHolder {
    Mut::Token token;
    Property* property;
};

// The descriptors of one element class, ordered by the text of their word.
class PropertyListMgr {
public:
    PropertyListMgr() : mState(0) {}
    virtual ~PropertyListMgr();

    PropertyListMgr(PropertyListMgr const&) = delete;
    PropertyListMgr& operator=(PropertyListMgr const&) = delete;

    // Builds the table with put(); runs once, under the tables' lock.
    virtual void insertAll() = 0;
    virtual void putCmd(CmdOStream& cmd, PlotElement* e);

    void init();
    Property* get(Mut::Token t);
    void put(Mut::Token t, Property* p);
    void updateProperties(PlotElement* e);
    void normalizeAttributes(PlotElement* e);
    void putXml(std::ostream& os, PlotElement* e);
    // The member values and set bits of from, into the clone to.
    void copyValues(PlotElement* from, PlotElement* to);
    std::vector<PropertyHolder> const& entries();

private:
    std::atomic<int> mState;  // 0 not built, 1 being built, 2 ready
    std::vector<PropertyHolder> mProps;
};

}  // namespace PlotDom

#endif
