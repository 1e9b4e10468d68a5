/*
 * Creates plot elements by tag, writes the document as a kernel command, and manages the selection
 * and the animation time. Creation goes through a table of maker functions indexed by token id.
 * The selection lives in the first selected range: selecting puts the range around one element,
 * and the queries and the deletion read the element back from it, so no separate pointer can get
 * out of step. Command output and animation time start at the document element, and a root of an
 * unsuitable class leads to no output or to NaN.
 */
#include "plot/plot_document.h"

#include "plot/plot_cmd.h"
#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_element.h"
#include "plot/plot_ellipsoid.h"
#include "plot/plot_expr.h"
#include "plot/plot_field3d.h"
#include "plot/plot_hints.h"
#include "plot/plot_img.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_object.h"
#include "plot/plot_point.h"
#include "plot/plot_points.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_propmeta.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_pts3d.h"
#include "plot/plot_scene.h"
#include "plot/plot_sphere.h"
#include "plot/plot_stdobjtype.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_time_range.h"
#include "plot/plot_arc2d.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_field2d.h"
#include "plot/plot_line2d.h"
#include "plot/plot_text2d.h"
#include "plot/plot_vertical_asymptote.h"
#include "plot/plot_line3d.h"
#include "plot/plot_plane.h"
#include "plot/plot_arrow3d.h"
#include "plot/plot_box.h"
#include "plot/plot_circle3d.h"
#include "plot/plot_cone.h"
#include "plot/plot_view2d.h"
#include "plot/plot_view3d.h"
#include "plot/plot_camera.h"
#include "plot/plot_clipping_box.h"
#include "plot/plot_group.h"
#include "plot/plot_light.h"
#include "plot/plot_ticks.h"
#include "plot/plot_transform.h"

#include <ostream>

namespace PlotDom {

namespace {

// Gives the constructors one common signature, so that their addresses fit in one table. The
// caller gets a newly allocated element.
template <class T>
PlotElement* make(PlotDocument* doc)
{
    return new T(doc);
}

typedef PlotElement* (*Maker)(PlotDocument*);

// The element classes by tag; tags without a class answer null.
Maker const* factory()
{
    // Indexed directly by token id, with one slot more than id_Count_ so that id_Count_ itself is
    // a valid index. The empty initialiser sets all slots to null, which is how a tag without a
    // class is recognised.
    static Maker makers[id_Count_ + 1] = {};
    // Filling the table as the initialiser of a static runs it once, on the first call, and makes
    // concurrent first calls wait until it is complete. An element class that gets no line here
    // cannot be created by its tag.
    static bool const filled = [] {
        makers[id_Canvas] = make<Canvas>;
        makers[id_CoordinateSystem2d] = make<CoordinateSystem2d>;
        makers[id_CoordinateSystem3d] = make<CoordinateSystem3d>;
        makers[id_CoordinateSystem2dStyle] = make<CoordinateSystem2dStyle>;
        makers[id_CoordinateSystem3dStyle] = make<CoordinateSystem3dStyle>;
        makers[id_Header] = make<Header>;
        makers[id_Footer] = make<Footer>;
        makers[id_XAxisTitle] = make<XAxisTitle>;
        makers[id_YAxisTitle] = make<YAxisTitle>;
        makers[id_ZAxisTitle] = make<ZAxisTitle>;
        makers[id_Title] = make<Title>;
        makers[id_LegendText] = make<LegendText>;
        makers[id_ParameterName] = make<ParameterName>;
        makers[id_TitlePositionX] = make<TitlePositionX>;
        makers[id_TitlePositionY] = make<TitlePositionY>;
        makers[id_TitlePositionZ] = make<TitlePositionZ>;
        makers[id_IExpr] = make<IExpr>;
        makers[id_VExpr] = make<VExpr>;
        makers[id_ParameterBegin] = make<ParameterBegin>;
        makers[id_ParameterEnd] = make<ParameterEnd>;
        makers[id_AxesOriginX] = make<AxesOriginX>;
        makers[id_AxesOriginY] = make<AxesOriginY>;
        makers[id_AxesOriginZ] = make<AxesOriginZ>;
        makers[id_XTicksAnchor] = make<XTicksAnchor>;
        makers[id_YTicksAnchor] = make<YTicksAnchor>;
        makers[id_ZTicksAnchor] = make<ZTicksAnchor>;
        makers[id_XTicksDistance] = make<XTicksDistance>;
        makers[id_YTicksDistance] = make<YTicksDistance>;
        makers[id_ZTicksDistance] = make<ZTicksDistance>;
        makers[id_ViewingBoxXMin] = make<ViewingBoxXMin>;
        makers[id_ViewingBoxXMax] = make<ViewingBoxXMax>;
        makers[id_ViewingBoxYMin] = make<ViewingBoxYMin>;
        makers[id_ViewingBoxYMax] = make<ViewingBoxYMax>;
        makers[id_ViewingBoxZMin] = make<ViewingBoxZMin>;
        makers[id_ViewingBoxZMax] = make<ViewingBoxZMax>;
        makers[id_Expr] = make<Expr>;
        makers[id_ExprSeq] = make<ExprSeq>;
        makers[id_ColorFunc] = make<ColorFunc>;
        makers[id_TextOrientation] = make<TextOrientation>;
        makers[id_Matrix2d] = make<Matrix2d>;
        makers[id_Matrix3d] = make<Matrix3d>;
        makers[id_Hints] = make<Hints>;
        makers[id_ObjType] = make<ObjType>;
        makers[id_Points2d] = make<Points2d>;
        makers[id_Points3d] = make<Points3d>;
        makers[id_Point2d] = make<Point2d>;
        makers[id_Point3d] = make<Point3d>;
        makers[id_Obj2d] = make<Obj2d>;
        makers[id_Obj3d] = make<Obj3d>;
        makers[id_ObjStyle] = make<ObjStyle>;
        makers[id_Img2d] = make<Img2d>;
        makers[id_Img3d] = make<Img3d>;
        makers[id_TimeRange] = make<TimeRange>;
        makers[id_Pt2d] = make<Pt2d>;
        makers[id_Pts2d] = make<Pts2d>;
        makers[id_PropCat] = make<PropCat>;
        makers[id_Prop] = make<Prop>;
        makers[id_PropInfo] = make<PropInfo>;
        makers[id_Scene2d] = make<Scene2d>;
        makers[id_Scene3d] = make<Scene3d>;
        makers[id_Scene2dStyle] = make<Scene2dStyle>;
        makers[id_Scene3dStyle] = make<Scene3dStyle>;
        makers[id_View2d] = make<View2d>;
        makers[id_View3d] = make<View3d>;
        makers[id_Poly2d] = make<Poly2d>;
        makers[id_Poly3d] = make<Poly3d>;
        makers[id_Mesh3d] = make<Mesh3d>;
        makers[id_Surf3d] = make<Surf3d>;
        makers[id_Field2d] = make<Field2d>;
        makers[id_Text2d] = make<Text2d>;
        makers[id_Line2d] = make<Line2d>;
        makers[id_Arrow2d] = make<Arrow2d>;
        makers[id_Arc2d] = make<Arc2d>;
        makers[id_VerticalAsymptote] = make<VerticalAsymptote>;
        makers[id_ColorArray2d] = make<ColorArray2d>;
        makers[id_DensityArray2d] = make<DensityArray2d>;
        makers[id_Pts3d] = make<Pts3d>;
        makers[id_Lines3d] = make<Lines3d>;
        makers[id_Field3d] = make<Field3d>;
        makers[id_Text3d] = make<Text3d>;
        makers[id_Ellipsoid] = make<Ellipsoid>;
        makers[id_Sphere] = make<Sphere>;
        makers[id_Line3d] = make<Line3d>;
        makers[id_Plane] = make<Plane>;
        makers[id_Arrow3d] = make<Arrow3d>;
        makers[id_Box] = make<Box>;
        makers[id_Circle3d] = make<Circle3d>;
        makers[id_Cone] = make<Cone>;
        makers[id_Group2d] = make<Group2d>;
        makers[id_Group3d] = make<Group3d>;
        makers[id_Transform2d] = make<Transform2d>;
        makers[id_Transform3d] = make<Transform3d>;
        makers[id_Tr2d] = make<Tr2d>;
        makers[id_Tr3d] = make<Tr3d>;
        makers[id_Camera] = make<Camera>;
        makers[id_AmbientLight] = make<AmbientLight>;
        makers[id_PointLight] = make<PointLight>;
        makers[id_DistantLight] = make<DistantLight>;
        makers[id_SpotLight] = make<SpotLight>;
        makers[id_ClippingBox] = make<ClippingBox>;
        makers[id_XTicksAt] = make<XTicksAt>;
        makers[id_YTicksAt] = make<YTicksAt>;
        makers[id_ZTicksAt] = make<ZTicksAt>;
        makers[id_TickPos] = make<TickPos>;
        return true;
    }();
    (void)filled;
    return makers;
}

}  // namespace

MDom::Element* PlotDocument::createElement(Mut::Token tag)
{
    // Checked before the text of the tag is used for the lookup.
    if (tag.isNull())
        return nullptr;
    int const id = getTokenId(tag.text());
    // Id 0 stands for a tag that is no known token. It is kept away from the table, and both this
    // case and an empty slot end in null.
    Maker const m = id ? factory()[id] : nullptr;
    return m ? m(this) : nullptr;
}

MDom::Element* PlotDocument::getStdObjType(Mut::Token type)
{
    return StdObjTypeMgr::object()->getType(type);
}

void PlotDocument::domError(char const* format, va_list args)
{
    // Without a handler the message is dropped.
    if (!mError)
        return;
    // The handler is called twice, for the prefix and for the message, and a va_list cannot be
    // reused once a call has read from it. Each call therefore gets its own copy, ended before the
    // next one is made, and args stays unread for the caller.
    va_list copy;
    va_copy(copy, args);
    mError("PlotDom error: ", copy);
    va_end(copy);
    va_copy(copy, args);
    mError(format, copy);
    va_end(copy);
}

void PlotDocument::fixupTree()
{
    // Does nothing for an empty document or for a root that is no PlotElement.
    if (MDom::Element* root = documentElement())
        if (PlotElement* p = dynamic_cast<PlotElement*>(root))
            p->fixupTree();
}

void PlotDocument::putCmd(std::ostream& os, bool replot)
{
    // Tested before anything is written, so a document without a plot root leaves the stream
    // untouched instead of holding an empty call.
    PlotElement* root = dynamic_cast<PlotElement*>(documentElement());
    if (!root)
        return;
    // Millimetres apply unless the root both knows OutputUnits and has it set to a token. The
    // property is asked for first because the root may be of a class without it.
    Mut::Token unit = getToken(id_MM);
    if (root->hasProperty(getToken(id_OutputUnits)) &&
        root->hasAttribute(getToken(id_OutputUnits))) {
        // Kept in a named variable because t points into it.
        Mut::Variant const v = root->getAttribute(getToken(id_OutputUnits));
        if (Mut::TokenVariant const* t = Mut::dynamicCast<Mut::TokenVariant>(&v))
            unit = t->val();
    }
    // Shares the stream with the direct writes around it, so the opening, the items and the
    // closing come out in call order.
    CmdOStream cmd(os, unit);
    os << (replot ? "plot::replot(" : "plot(") << '\n';
    root->putCmd(cmd);
    os << "):";
}

// ---------------------------------------------------------------------------
// Selection

void PlotDocument::selectElement(MDom::Element* e)
{
    if (!e) {
        deselect();
        return;
    }
    // An existing selected range is moved rather than joined by a second one, since
    // selectedElement() looks only at the first.
    MDom::Range* r = firstSelectedRange();
    if (!r)
        r = createRange(true);
    if (r)
        r->selectNode(e);
}

bool PlotDocument::selectElementId(Mut::FixedStringBase<char> id)
{
    if (!id.text()) {
        deselect();
        return false;
    }
    // An id that is not found gives null, which selectElement() treats as a request to deselect. A
    // failed search thus clears the old selection as well as answering false.
    MDom::Element* e = findElementId(documentElement(), id);
    selectElement(e);
    return e != nullptr;
}

MDom::Element* PlotDocument::selectedElement()
{
    MDom::Range* r = firstSelectedRange();
    // A range stands for an element only if it encloses exactly one child of one container. With
    // the third child selected the offsets are 2 and 3; offsets 2 and 4 span two children and give
    // null.
    if (!r || r->startContainer() != r->endContainer() || r->endOffset() != r->startOffset() + 1)
        return nullptr;
    MDom::Node* n = r->startContainer()->findChild(r->startOffset());
    // The enclosed child may be a node that is no element, such as text, and then the answer is
    // null.
    return n ? n->asElement() : nullptr;
}

void PlotDocument::deselect()
{
    // The range is kept and collapsed to its start. Both offsets are then equal, so
    // selectedElement() answers null, and selectElement() can use the range again.
    if (MDom::Range* r = firstSelectedRange())
        r->collapse(true);
}

bool PlotDocument::canDeleteSelection()
{
    MDom::Element* e = selectedElement();
    // The canvas can never be deleted.
    if (!e || e->nodeName() == getToken(id_Canvas))
        return false;
    Mut::Token const tag = e->nodeName();
    if (tag == getToken(id_Scene2d) || tag == getToken(id_Scene3d) ||
        tag == getToken(id_CoordinateSystem2d) || tag == getToken(id_CoordinateSystem3d)) {
        // A scene or coordinate system may go only if a sibling with the same tag stays behind.
        // The tags must match exactly: a canvas with one Scene2d and one Scene3d can lose neither
        // of them.
        MDom::Node* parent = e->parentNode();
        if (!parent)
            return false;
        for (MDom::Node* n = parent->firstChild(); n; n = n->nextSibling())
            if (n != e && n->nodeName() == tag)
                return true;
        return false;
    }
    return true;
}

void PlotDocument::deleteSelection()
{
    if (!canDeleteSelection())
        return;
    // Holds a reference, so that the element outlives its removal from the parent.
    Mut::Ref<MDom::Element> e = selectedElement();
    MDom::Node* parent = e->parentNode();
    if (!parent)
        return;
    // One undo task begins here and another after the loop, which groups the removal and the
    // changes to Consistent into one step.
    newUndoTask();
    parent->removeChild(e);
    Mut::Token const consistent = getToken(id_Consistent);
    // Starts at the old parent and goes up to the top, because every ancestor that carries
    // Consistent described a content that has now changed. Ancestors without the attribute do not
    // get one.
    for (MDom::Node* n = parent; n; n = n->parentNode()) {
        MDom::Element* a = n->asElement();
        if (!a || !a->hasAttribute(consistent))
            continue;
        Mut::Variant const v = a->getAttribute(consistent);
        Mut::BoolVariant const* b = Mut::dynamicCast<Mut::BoolVariant>(&v);
        // A value that is already false is left alone, which saves a needless change; a value that
        // is no boolean is replaced by false.
        if (!b || b->val())
            a->setAttribute(consistent, Mut::BoolVariant(false));
    }
    newUndoTask();
}

// ---------------------------------------------------------------------------
// Animation time

void PlotDocument::setCurrentAnimationTime(double t)
{
    if (MDom::Element* root = documentElement())
        root->setAttribute(getToken(id_CurrentTime), Mut::DoubleVariant(t));
}

double PlotDocument::getInitialAnimationTime()
{
    Canvas* c = dynamic_cast<Canvas*>(documentElement());
    if (!c)
        return kModelNaN;
    // NaN marks a current time that is not set. As NaN is unequal to itself, the comparison below
    // fails for it and the initial time is used instead.
    double const now = c->getCurrentTime();
    return now == now ? now : c->getInitialTime();
}

double PlotDocument::getNextAnimationTime(double t, bool backward)
{
    // Stays NaN if the root is no PlotElement or if the tree offers no next time, so callers must
    // test for NaN before using the result.
    double next = kModelNaN;
    if (PlotElement* root = dynamic_cast<PlotElement*>(documentElement()))
        root->getNextAnimationTime(t, backward, next);
    return next;
}

}  // namespace PlotDom
