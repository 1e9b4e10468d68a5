/*
 * Builds the scene nodes of a 3D coordinate system's content and keeps them in step with the
 * document. makeContentNode picks a node for a child element, and a group reads its own children
 * through it again, so the nodes nest as the elements do. An object reads its frames and title in
 * parseElement; setCurrentImage then changes which frame is shown, and buildSG lays out the scene
 * thing's list afresh. Title and highlight box are made on first need, so the code that makes them
 * must also get them into that list.
 */
#include "scene3d/scene3d_object.h"

#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_primitive.h"
#include "scene3d/scene3d_transform.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_group.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_tokens.h"
#include "plot/plot_transform.h"

#include <cmath>

namespace Graph3D {

namespace {

using PlotDom::getToken;

}  // namespace

MINode* makeContentNode(MSceneCanvas* canvas, MCoordinateSystem3d* cs, MDom::Node* child)
{
    // The nodes recurse once per level, when built and at every drawing.
    if (PlotDom::nestsTooDeep(child)) {
        // A child left out here takes all below it along, since a node that is not made reads no
        // children.
        PlotDom::reportTooDeep(child);
        return nullptr;
    }
    if (auto* g = dynamic_cast<PlotDom::Group3d*>(child))
        return new MGroup3d(canvas, cs, g);
    if (auto* t = dynamic_cast<PlotDom::Transform3d*>(child))
        return new MTransform3d(canvas, cs, t);
    // A child that fails all three casts gives null, which readContent skips.
    auto* o = dynamic_cast<PlotDom::Obj3d*>(child);
    if (!o)
        return nullptr;
    // Cameras, lights and clipping boxes have nodes of their own.
    const Mut::Token type = PlotDom::ObjectStyleGetter(o).getType();
    for (int id : {PlotDom::id_Camera, PlotDom::id_AmbientLight, PlotDom::id_PointLight,
                   PlotDom::id_DistantLight, PlotDom::id_SpotLight, PlotDom::id_ClippingBox})
        if (isToken(type, id))
            return nullptr;
    // The node comes back as a bare pointer; readContent puts it into a Ref at once.
    return new MObject3d(canvas, cs, o);
}

// ---- MContentNode ----------------------------------------------------------------

template <class E>
MContentNode<E>::MContentNode(MSceneCanvas* c, MCoordinateSystem3d* cs, E* e)
    : MINode(c, nullptr),
      element(e),
      coordinateSystem(cs)
{}

template <class E>
MContentNode<E>::~MContentNode() = default;

template <class E>
void MContentNode<E>::readContent(E* e)
{
    element = e;
    // The old nodes go before new ones are made, so a second read cannot double a child. A null e
    // leaves the node empty.
    childNodes.clear();
    if (!e)
        return;
    for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling())
        if (MINode* n = makeContentNode(canvas, coordinateSystem, c))
            childNodes.push_back(Mut::Ref<MINode>(n));
}

template <class E>
bool MContentNode<E>::isElement(const PlotDom::PlotElement* e)
{
    // A null e matches nothing, even while element is null too.
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

template <class E>
bool MContentNode<E>::updateElement(PlotDom::PlotElement* e, Mut::Token a)
{
    if (!e)
        return false;
    if (isElement(e))
        return updateAttribute(a);
    return childUpdatesElement(e, a);
}

// The template's bodies stand in this source, so an element type used with MContentNode needs a
// line here, or the program does not link.
template class MContentNode<PlotDom::Group3d>;
template class MContentNode<PlotDom::Transform3d>;

// ---- MGroup3d --------------------------------------------------------------------

MGroup3d::MGroup3d(MSceneCanvas* c, MCoordinateSystem3d* cs, PlotDom::Group3d* e)
    : MContentNode(c, cs, e)
{
    // The base constructor only stores e, so the children are read here. Virtual calls made from a
    // constructor reach no subclass; the ones needed are defined in this class.
    parseElement(e);
}

MGroup3d::~MGroup3d() = default;

bool MGroup3d::parseElement(PlotDom::Group3d* e)
{
    readContent(e);
    // id_All also runs buildSG, which hangs the things of the children just read into the scene.
    return updateAttribute(getToken(PlotDom::id_All));
}

void MGroup3d::buildSG()
{
    // Without the clear, a second build would append the child things again.
    sceneThing->clear();
    appendChildThings(sceneThing.get());
}

bool MGroup3d::updateAttribute(Mut::Token a)
{
    // Only the group's own thing is switched, and a group without an element is hidden. The
    // children's states stay as they are for when the group shows again.
    const int shown =
        element && element->visible ? VRS::SceneNode::Active : VRS::SceneNode::Inactive;
    if (isToken(a, PlotDom::id_All)) {
        sceneThing->setNodeState(shown);
        buildSG();
    } else if (isToken(a, PlotDom::id_Visible)) {
        sceneThing->setNodeState(shown);
    } else if (!isToken(a, PlotDom::id_Name)) {
        // What is neither the group's visibility nor its name concerns the content, so the
        // children get it.
        for_each_child(a);
    }
    return true;
}

bool MGroup3d::animate(const double& t)
{
    // The copy holds a reference to each child, so a step that changes childNodes upsets neither
    // the loop nor the child.
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        n->animate(t);
    return false;
}

bool MGroup3d::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    // A group is answered by identity alone and has no highlight to switch; other elements are
    // offered to the children.
    if (e && isToken(e->nodeName(), PlotDom::id_Group3d))
        return isElement(e);
    return childUpdatesSelection(e, selected);
}

VRS::Bounds MGroup3d::boundingBox(VRS::Engine* engine)
{
    return childBounds(engine);
}

// ---- MObject3d -------------------------------------------------------------------

MObject3d::MObject3d(MSceneCanvas* c, MCoordinateSystem3d* cs, PlotDom::Obj3d* e)
    : MObj3d(c, e),
      coordinateSystem(cs)
{
    // parseElement may set a title before id_All makes the styled font, and setTitleText makes no
    // title without a font, so a default one is needed first.
    titleFont = MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, canvas);
    if (e)
        parseElement(e);
}

// The Make function of titleMaterial: it runs when the material is first used, and must be static
// to serve as a template argument.
MShapeMaterialGL* MObject3d::greyMaterial()
{
    return new MShapeMaterialGL(VRS::Color(0.5));
}

MObject3d::~MObject3d()
{
    // The frames were built with a pointer to this object, so they are let go while its other
    // members still exist. The current one lives until the next line.
    frames.clear();
    currentFrame = nullptr;
    highlightMaterial.reset();
    highlightLineStyle.reset();
    titleText.reset();
    titleFont.reset();
    titleMaterial.reset();
    highlightBox.reset();
}

VRS::FilterTag* MObject3d::getSelectionFilterTag()
{
    // The scene's picking filters with this very tag.
    return MScene::selectionFilterTag();
}

VRS::EngineGL* MObject3d::getEngine()
{
    // Leaked on purpose: no GL context is current when statics go.
    static VRS::EngineGL* engine = [] {
        // Runs once, at the first call. The extra reference keeps the engine alive when a user
        // takes and drops its own.
        auto* e = new VRS::EngineGL;
        e->ref();
        return e;
    }();
    return engine;
}

bool MObject3d::parseElement(PlotDom::Obj3d* e)
{
    element = e;
    isSetUp = false;
    // A re-read starts from no frames, so frame numbers never point at
    // frames of an earlier read.
    frames.clear();
    currentFrame = nullptr;
    // No frame number is chosen yet, though addImage makes the first frame the current one.
    currentImage = -1;
    if (e) {
        for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling()) {
            if (auto* img = dynamic_cast<PlotDom::Img3d*>(c))
                addImage(new MImg3d(canvas, this, img));
            else if (isToken(c->nodeName(), PlotDom::id_Title))
                setTitleText(titleOf(c));
        }
    }
    // A title that stands before the frames in the document was made without a position, so it is
    // placed now that a frame may exist.
    updateTitlePosition();
    // This rebuilds the scene list, so it has to follow the reading of frames and title.
    updateAttribute(getToken(PlotDom::id_All));
    setup();
    return true;
}

void MObject3d::addImage(MImg3d* frame)
{
    if (!frame)
        return;
    // The list takes hold of the bare pointer. The scene thing is not touched: the frame shows
    // after the next buildSG.
    frames.push_back(Mut::Ref<MImg3d>(frame));
    if (frames.size() == 1)
        currentFrame = frame;
}

bool MObject3d::setCurrentImage(long n)
{
    if (n == 0) {
        if (currentFrame)
            sceneThing->remove(currentFrame->getSceneThing());
        // Cleared only after the thing was removed through it; a later buildSG then does not hang
        // the frame in again.
        currentFrame = nullptr;
        if (titleText)
            sceneThing->remove(titleText.get());
        return true;
    }
    if (n < 0 || std::size_t(n) > frames.size())
        return true;
    // Frame numbers start at 1: of three frames, n = 3 takes frames[2], while n = 4 has already
    // returned with the shown frame kept.
    currentFrame = frames[std::size_t(n - 1)];
    buildSG();
    updateTitlePosition();
    // Frames may differ in size, so the box is measured again. An unselected object can skip this,
    // as highLight measures when it turns on.
    if (highlighted)
        updateHighlightBox();
    return true;
}

void MObject3d::buildSG()
{
    sceneThing->clear();
    if (titleText) {
        sceneThing->append(titleMaterial.get());
        sceneThing->append(titleText.get());
    }
    sceneThing->append(getSelectionFilterTag());
    if (currentFrame)
        sceneThing->append(currentFrame->getSceneThing());
    appendHighlight();
}

void MObject3d::appendHighlight()
{
    // The highlight box exists once the object was first selected: most
    // objects of a large scene never are.
    if (!highlightBox)
        return;
    sceneThing->append({new VRS::FilterTag(0, 6), highlightMaterial.get(), highlightLineStyle.get(),
                        MPrimitive::getLineFaceStyle()});
    // Held in a local because setMask below must name the very child that was appended.
    VRS::SO<VRS::Cache> box(new VRS::Cache(highlightBox.get()));
    sceneThing->append(box.get());
    sceneThing->setMask(box.get(), HIGHLIGHT_MASK);
}

void MObject3d::highLight(bool on)
{
    highlighted = on;
    if (on && !highlightBox) {
        highlightBox = new VRS::PolygonSet(9);
        highlightLineStyle = new VRS::LineStyle(1.0, 0xFFFF, 1);
        highlightMaterial = new MShapeMaterialGL(VRS::Color(0.2, 0.2, 0.2, 1.0));
        highlightMaterial->forcedTransparent = true;
        // The list already holds title and frame, so the box is added at its end; later rebuilds
        // add it through buildSG.
        appendHighlight();
    }
    if (on)
        updateHighlightBox();
    // Filter 1 + 2 = 3 shares a bit with the box's mask 2, and filter 1 does not, so the box is
    // switched without changing the list.
    sceneThing->setFilter(on ? 1 + HIGHLIGHT_MASK : 1);
}

void MObject3d::updateHighlightBox()
{
    if (!highlightBox || !currentFrame)
        return;
    const VRS::Bounds& b = currentFrame->getBounds();
    const VRS::Vector& l = b.getLLF();
    const VRS::Vector& h = b.getURB();
    // Comparisons fail for NaN too.
    if (!(h.x >= l.x && h.y >= l.y && h.z >= l.z))
        return;
    // Five pairs, each a low and a high y at one corner. They go round from (h.x, l.z) over (h.x,
    // h.z), (l.x, h.z) and (l.x, l.z) back to the first, which closes the four sides; the faces at
    // low and high y get no polygon of their own.
    VRS::SO<VRS::Array<VRS::Vector>> v(new VRS::Array<VRS::Vector>(std::vector<VRS::Vector>{
        {h.x, l.y, l.z},
        {h.x, h.y, l.z},
        {h.x, l.y, h.z},
        {h.x, h.y, h.z},
        {l.x, l.y, h.z},
        {l.x, h.y, h.z},
        {l.x, l.y, l.z},
        {l.x, h.y, l.z},
        {h.x, l.y, l.z},
        {h.x, h.y, l.z},
    }));
    highlightBox->setVertices(v.get());
}

bool MObject3d::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    if (!isElement(e))
        return false;
    highLight(selected);
    return true;
}

bool MObject3d::updateAttribute(Mut::Token a)
{
    // Two conditions must hold: the style's visibility and isVisible, which the node keeps apart
    // from the style.
    auto shown = [this] {
        const bool visible = element && PlotDom::ObjectStyleGetter(element.get()).getVisible();
        sceneThing->setNodeState(visible && isVisible ? VRS::SceneNode::Active
                                                      : VRS::SceneNode::Inactive);
    };
    auto toFrames = [this](Mut::Token t) {
        for (auto& f : std::vector<Mut::Ref<MImg3d>>(frames))
            f->updateAttribute(t);
    };
    if (isToken(a, PlotDom::id_All)) {
        updateTitleFont();
        shown();
        buildSG();
    } else if (isToken(a, PlotDom::id_VisibleBeforeBegin) ||
               isToken(a, PlotDom::id_VisibleAfterEnd)) {
        // The time stays, but what shows outside the time range may differ, so the step for the
        // shown time runs again.
        animate(shownTime);
    } else if (isToken(a, PlotDom::id_TitleFont)) {
        updateTitleFont();
    } else if (isToken(a, PlotDom::id_TitleAlignment)) {
        setTitleAlignment();
    } else if (isToken(a, PlotDom::id_Visible)) {
        shown();
    } else if (a == tok_CanvasChanged) {
        // The font is made for a canvas and has to be made anew; the frames are told as for a
        // changed viewing box.
        updateTitleFont();
        toFrames(tok_ViewingBox);
    } else if (a == tok_ViewingBox || a == tok_Text) {
        toFrames(a);
    } else if (isToken(a, PlotDom::id_TimeBegin) || isToken(a, PlotDom::id_TimeEnd)) {
        // A new time range ends the playback that ran over the old one.
        canvas->stopAnimation();
    }
    // Name changes nothing.
    return true;
}

bool MObject3d::updateElement(PlotDom::PlotElement* e, Mut::Token a)
{
    if (!e)
        return false;
    if (isElement(e)) {
        // A full change reads the children again; updateAttribute alone would keep the old frames
        // and title.
        if (isToken(a, PlotDom::id_All))
            return parseElement(element.get());
        return updateAttribute(a);
    }
    if (isToken(e->nodeName(), PlotDom::id_Title)) {
        // Another object's title is refused, so that the caller can go on to ask other nodes.
        if (e->parentNode() != static_cast<MDom::Node*>(element.get()))
            return false;
        setTitleText(titleOf(e));
        return true;
    }
    // Changed text directly below the object goes to all frames; deeper elements are offered to
    // the frames one by one.
    if (a == tok_Text && e->parentNode() == static_cast<MDom::Node*>(element.get()))
        return updateAttribute(tok_Text);
    for (auto& f : std::vector<Mut::Ref<MImg3d>>(frames))
        if (f->updateElement(e, a))
            return true;
    return false;
}

bool MObject3d::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                           Mut::Token tag)
{
    if (isElement(parent)) {
        if (isToken(tag, PlotDom::id_Title)) {
            const char* text = titleOf(child);
            if (!text)
                return false;
            setTitleText(text);
            return true;
        }
        if (isToken(tag, PlotDom::id_TitlePositionX) || isToken(tag, PlotDom::id_TitlePositionY) ||
            isToken(tag, PlotDom::id_TitlePositionZ))
            return true;
    }
    return MINode::addElement(parent, child, tag);
}

bool MObject3d::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    if (isElement(parent) && child && isToken(child->nodeName(), PlotDom::id_Title)) {
        // The text node stays in the scene, empty, and setTitleText fills it again when a new
        // title comes.
        if (titleText)
            titleText->setText(std::string());
        return true;
    }
    return MINode::removeElement(parent, child);
}

MIDragable* MObject3d::findSelectedObject(const VRS::Shape* shape)
{
    for (auto& f : frames)
        if (MIDragable* d = f->findSelectedObject(shape))
            return d;
    return nullptr;
}

VRS::Bounds MObject3d::boundingBox(VRS::Engine* engine)
{
    // Stays the empty box for an object without frames.
    VRS::Bounds b;
    for (auto& f : frames)
        b += f->boundingBox(engine);
    return b;
}

bool MObject3d::dragStart(int, int, VRS::ButtonEvent*)
{
    selectModelNode(element.get());
    return false;
}

void MObject3d::updateTitlePosition()
{
    // Title and frame may come in either order; this does nothing until both exist.
    if (titleText && currentFrame)
        titleText->setPosition(currentFrame->getTitlePos());
}

void MObject3d::setTitleText(const char* text)
{
    // Null keeps the present title, while an empty string clears it.
    if (!text)
        return;
    if (!titleText) {
        // The title text is made with the first title: most objects of a
        // large scene have none.
        if (!*text || !titleFont)
            return;
        // Starts empty at a makeshift position; colour, place, text and alignment follow below.
        titleText = new VRS::KxBitmapText(titleFont.get(), std::string(), 0, 3,
                                          VRS::Vector(-1, -1, 0), 0, 0);
        titleMaterial->setDiffuse(titleColour);
        updateTitlePosition();
        // Without a frame the rebuild is left to parseElement's id_All or to the next
        // setCurrentImage.
        if (currentFrame)
            buildSG();
    }
    titleText->setText(text);
    setTitleAlignment();
}

void MObject3d::setTitleAlignment()
{
    if (!titleText || !element)
        return;
    const Mut::Token a = PlotDom::ObjectStyleGetter(element.get()).getTitleAlignment();
    // Center gives 1 and Right 2; other values keep 0.
    int code = 0;
    if (isToken(a, PlotDom::id_Center))
        code = 1;
    else if (isToken(a, PlotDom::id_Right))
        code = 2;
    titleText->setAlignmentH(code);
}

void MObject3d::updateTitleFont()
{
    titleFont.reset();
    for (auto& f : std::vector<Mut::Ref<MImg3d>>(frames))
        f->updateAttribute(getToken(PlotDom::id_TitleFont));
    // When no font could be made, the title is left as it is.
    if (createFont2d() && titleText)
        titleText->setFont(titleFont.get());
}

bool MObject3d::createFont2d()
{
    if (!element)
        return false;
    const PlotDom::FontStyle style = PlotDom::ObjectStyleGetter(element.get()).getTitleFont();
    VRS::SO<VRS::KxBitmapFont> font(
        MText2d::createFont2d(style, VRS::KxBitmapFont::Horizontal, canvas));
    if (!font)
        return false;
    // Font and colour change only once the new font exists, so a failure above leaves both members
    // as they were.
    titleFont = font;
    titleColour = rgba2Color(style.colour);
    titleColour.a = 0.99;
    // Touching titleMaterial would make it, so an object without a title only keeps the colour,
    // which setTitleText applies later.
    if (titleText)
        titleMaterial->setDiffuse(titleColour);
    return true;
}

}  // namespace Graph3D
