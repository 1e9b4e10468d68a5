// Groups: library objects of one coordinate system gathered under one
// element, with the group's own styles met first by the style search.
#ifndef PLOT_GROUP_H
#define PLOT_GROUP_H

#include "plot/plot_element.h"

namespace PlotDom {

class GroupBase : public ContentPlotElement {
public:
    using ContentPlotElement::ContentPlotElement;

    void afterParentChanged() override;
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;
    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    void normalizeAttribute(MDom::Element* from, Mut::Token name) override;
    void normalizeAttributes() override;
    void putCmd(CmdOStream& cmd) override;
    void getNextAnimationTime(double t, bool backward, double& next) override;
    // Gives clone this group's attributes and, with deep, clones of its children.
    void copyInto(GroupBase* clone, bool deep);

    uint32_t attributeFlags = 0;
    Mut::FixedStringBase<char> id;
    Mut::FixedStringBase<char> name;  // locale encoding
    bool consistent = false;
    bool visible = true;
};

class Group2d : public ContainerOf<Group2d, GroupBase, id_Group2d, id_Obj2d, id_Group2d,
                                   id_Transform2d, id_ObjStyle> {
public:
    using ContainerOf::ContainerOf;
};

class Group3d : public ContainerOf<Group3d, GroupBase, id_Group3d, id_Obj3d, id_Group3d,
                                   id_Transform3d, id_ObjStyle> {
public:
    using ContainerOf::allowedContentChild;
    using ContainerOf::ContainerOf;

    bool allowedContentChild(MDom::Node* n) const override;
};

// Whether n may stand in a Group3d or a Transform3d: an Obj3d only with a
// Type that is no camera, light or clipping box.
bool allowedIn3dContainer(MDom::Node* n);

// Groups and transformations nest at most this deep where they are drawn:
// a document read from a file (whose elements nest at most 256 deep) has
// none deeper, one built by commands may.
constexpr int kMaxGroupNesting = 256;
// Whether n stands inside more than kMaxGroupNesting groups and
// transformations, itself counted; looks no further up than that.
bool nestsTooDeep(MDom::Node* n);
// Says on the console, and to the document's error callback, that groups
// below kMaxGroupNesting are left out of the drawing.
void reportTooDeep(MDom::Node* n);

}  // namespace PlotDom

#endif
