/*
 * Keeps the scene graph of a plot canvas in step with its document and draws it. Document events
 * are routed from the canvas to the scenes and on to their child nodes, and a node that takes a
 * change answers true. Changes that affect placement mark the layout dirty, and updateCanvas later
 * settles it: it sizes the canvas, paints the 2D overlay, and gives each scene its area. Playback
 * clamps or advances one shared time and hands it to the scenes before a redraw. The same tree can
 * be lent to another canvas for a single drawing, which is how vector output is collected, and
 * must then be given back.
 */
#include "scene3d_canvas.h"

#include "scene3d/scene3d_qtimage.h"

#include "scene3d_feedback.h"
#include "scene3d_synth.h"
#include "scene3d_util.h"
#include "scene3d_coordsys.h"
#include "plot/plot_coordsys.h"

#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_document.h"
#include "plot/plot_propertyimpl.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_view3d.h"
#include "plot/plot_animation.h"

#include <cmath>
#include <unordered_map>
#include <limits>
#include <new>

namespace Graph3D {

using PlotDom::getToken;

namespace {

// Largest viewport side in pixels (16384) where no canvas reports a limit: off screen, without a
// canvas, or when the reported value is not positive.
constexpr int OFFSCREEN_VIEWPORT_LIMIT = 0x4000;

Mut::Token tagOf(MDom::Node* n)
{
    // A null node gives a default token, so callers can compare tags without testing the node
    // first.
    return n ? n->nodeName() : Mut::Token();
}

// Canvas events reach the scene canvas while it lives.
class CanvasEvents : public VRS::BehaviorNode {
public:
    // The pointer is not owned. The canvas's destructor sets it to null before it removes this
    // node, so an event that still arrives here does nothing.
    explicit CanvasEvents(MSceneCanvas* c) : owner(c) {}
    const char* className() const override { return "MSceneCanvasEvents"; }
    bool handleEvent(VRS::InputEvent* e) override
    {
        if (owner)
            owner->resizeCallback(e);
        return false;
    }
    MSceneCanvas* owner;
};

// The playback clock reaches the scene canvas while it lives.
using PlaybackTick = OwnerTick<MSceneCanvas>;

}  // namespace

// ---- canvas ------------------------------------------------------------------

MSceneCanvas::MCanvasThing::MCanvasThing()
    : frameBuffer(new VRS::FrameBufferGL(0)),
      depthBuffer(new VRS::DepthBufferGL(6, false, false, 0x0201 /*GL_LESS*/, 1.0, 0.0, 1.0))
{}

void MSceneCanvas::MCanvasThing::setImage(VRS::Image* image)
{
    // A null image leaves the frame buffer's earlier image and operation as they were.
    if (!frameBuffer || !image)
        return;
    frameBuffer->setCopyFromImage(image);
    frameBuffer->enableOperation(VRS::FrameBufferGL::CopyFromImage);
}

// Applies the depth and frame buffer settings ahead of the children, by pushing them and popping
// them at once in reverse order, so the engine's stacks are balanced again before the children are
// traversed.
void MSceneCanvas::MCanvasThing::preEvaluate(VRS::Engine* engine)
{
    VRS::SceneThing::preEvaluate(engine);
    // Later passes of a rendering must not copy the image again over what the first pass drew. A
    // processor that is not a Rendering does not return here.
    if (auto* r = dynamic_cast<VRS::Rendering*>(engine->processor()); r && r->currentPass() != 0)
        return;
    if (viewport)
        engine->push(viewport);
    engine->push(depthBuffer.get());
    engine->push(frameBuffer.get());
    engine->pop(frameBuffer.get());
    engine->pop(depthBuffer.get());
    if (viewport)
        engine->pop(viewport);
}

MSceneCanvas::MSceneCanvas(MGLCanvas* c, PlotDom::PlotDocument* doc, MDom::IErrorReport* report)
    : MINode(this, new MCanvasThing),
      lightModel(new VRS::LightModelGL(2, VRS::Color(0, 0, 0, 1))),
      passThrough(new VRS::PassThroughGL(0)),
      transparentStyle(new MTransparentStyle(false)),
      viewport(new VRS::Viewport(VRS::Area(0, 0, 0, 0))),
      glCanvas(c),
      document(doc),
      errorReport(report),
      clearBuffer(new VRS::ColorBufferGL(64)),
      canvasThing(static_cast<MCanvasThing*>(sceneThing.get())),
      animBegin(std::numeric_limits<double>::quiet_NaN()),
      animEnd(std::numeric_limits<double>::quiet_NaN()),
      animTime(std::numeric_limits<double>::quiet_NaN())
{
    // Balanced by the unref in the destructor. drawToCanvas swaps the pointer without touching
    // this count, so the original canvas must be back in place before this object dies.
    if (glCanvas)
        glCanvas->ref();
    canvasThing->setViewport(viewport.get());
    // An off-screen canvas gets no event node, clock or manipulator, which is why other methods
    // test these members before using them.
    if (glCanvas && !glCanvas->isOffscreen()) {
        canvasBehavior = new CanvasEvents(this);
        canvasBehavior->activate(0);
        glCanvas->append(canvasBehavior.get());
        timeBehavior = new PlaybackTick(this, "MSceneCanvasTick");
        // The clock rests until startAnimation activates it.
        timeBehavior->deactivate(0);
        glCanvas->append(timeBehavior.get());
        manipulator = new MManipulator(this, VRS::InputEvent::Button1, 0, 0);
        glCanvas->append(manipulator.get());
    }
    docObserver = new MDocObserver(this);
    if (document)
        document->addObserver(docObserver);
    // Must stay last: parsing creates scenes, sizes the canvas and builds the tree, and so uses
    // all the nodes set up above.
    parseDocument();
}

MSceneCanvas::~MSceneCanvas()
{
    if (manipulator)
        manipulator->forgetTarget();
    // Lets the scenes go while the canvas is still referenced. If a scene was active, the active
    // scene observer is still told of the change here.
    cleanUp();
    animationObservers.clear();
    if (glCanvas) {
        if (canvasBehavior) {
            // The owner is cleared before the node is removed, so a node that something else still
            // holds cannot call into a destroyed canvas.
            static_cast<CanvasEvents*>(canvasBehavior.get())->owner = nullptr;
            glCanvas->remove(canvasBehavior.get());
        }
        if (timeBehavior) {
            static_cast<PlaybackTick*>(timeBehavior.get())->owner = nullptr;
            glCanvas->remove(timeBehavior.get());
        }
        if (manipulator)
            glCanvas->remove(manipulator.get());
        // Only our part: the canvas's root also holds its own renderer.
        glCanvas->sceneRootNode()->remove(sceneThing.get());
        glCanvas->unref();
    }
    // The observer is deleted by hand, so the document has to drop its pointer first.
    if (document)
        document->removeObserver(docObserver);
    delete docObserver;
}

// Each retained marker needs one release. markedElement remembers whose marker the pass-through
// token stands for, so that the next call, or cleanUp with null, can give it back.
void MSceneCanvas::markElement(PlotDom::PlotElement* e)
{
    releaseMarker(markedElement);
    markedElement = e;
    passThrough->setToken(retainMarker(e));
    passThrough->modified();
}

void MSceneCanvas::cleanUp()
{
    // Nothing of the old tree stays held by a drag.
    if (manipulator)
        manipulator->forgetTarget();
    scenes.clear();
    sceneThing->clear();
    canvasElement = nullptr;
    markElement(nullptr);
    // Comes last, so the observer hears of the change when the list of scenes is already empty.
    setActiveScene(nullptr);
}

// Appends the scene at the end of the list whatever the element's place among its siblings. The
// list order decides the drawing order, which scene a click finds first and which layout rectangle
// a scene receives.
MScene* MSceneCanvas::newScene(PlotDom::Scene3d* e)
{
    Mut::Ref<MScene> s(new MScene(this, e));
    // The ratio corrects for pixels that are not square: 96 dpi across and 120 dpi down give 1.25.
    // Without a usable horizontal resolution the scene keeps its default.
    if (glCanvas && glCanvas->getDpiX() > 0)
        s->pixelAspect = double(glCanvas->getDpiY()) / glCanvas->getDpiX();
    s->getViewport()->modified();
    scenes.push_back(s);
    return s.get();
}

// Rebuilds everything from the document's root. If the root is not a Canvas the tree stays empty
// and canvasElement null, which the layout methods take as nothing to do.
void MSceneCanvas::parseDocument()
{
    ++parses;
    // Redisplay stays off until the end, so that no half-built tree is drawn.
    if (glCanvas)
        glCanvas->disableRedisplay();
    cleanUp();
    // NaN stands for a bound that is not given; setup treats the document as animated only when
    // both are numbers and differ. animTime is left alone, so the playback position survives a new
    // parse as far as the new range allows.
    animBegin = animEnd = std::numeric_limits<double>::quiet_NaN();
    MDom::Element* root = document ? document->documentElement() : nullptr;
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(root);
    if (canvas && root->nodeName() == getToken(PlotDom::id_Canvas)) {
        markElement(canvas);
        canvasElement = canvas;
        for (MDom::Node* c = root->firstChild(); c; c = c->nextSibling()) {
            Mut::Token const tag = c->nodeName();
            if (tag == getToken(PlotDom::id_Scene3d)) {
                if (auto* s = dynamic_cast<PlotDom::Scene3d*>(c))
                    newScene(s);
            } else if (tag == getToken(PlotDom::id_TimeRange)) {
                auto* e = dynamic_cast<PlotDom::PlotElement*>(c);
                auto num = [e](int id) {
                    if (!e || !e->hasProperty(getToken(id)))
                        return std::numeric_limits<double>::quiet_NaN();
                    return PlotDom::DoubleTrait::fromVariant(e->getProperty(getToken(id)));
                };
                animBegin = num(PlotDom::id_TimeBegin);
                animEnd = num(PlotDom::id_TimeEnd);
            }
        }
        if (!scenes.empty())
            setActiveScene(scenes.front().get());
        // Runs the size, time and tree steps in that order, now that the scenes exist.
        updateAttribute(PlotDom::tok_All);
    }
    if (glCanvas)
        glCanvas->enableRedisplay();
}

void MSceneCanvas::buildSG()
{
    sceneThing->clear();
    // The order matters: these nodes set state for the scenes that follow, and the clear has to
    // come before anything a scene draws.
    sceneThing->append({passThrough.get(), viewport.get(), transparentStyle.get(), lightModel.get(),
                        clearBuffer.get()});
    for (auto& s : scenes)
        sceneThing->append(s->getSceneThing());
    if (glCanvas) {
        // The tree may hang in the root from an earlier build, and a second entry would draw it
        // twice.
        if (!glCanvas->sceneRootNode()->contains(sceneThing.get()))
            glCanvas->sceneRootNode()->append(sceneThing.get());
        redrawNow();
    }
}

// Compares identity, not content; null never matches, even while there is no canvas element.
bool MSceneCanvas::isElement(const PlotDom::PlotElement* e)
{
    return e && e == static_cast<const PlotDom::PlotElement*>(canvasElement.get());
}

void MSceneCanvas::for_each_child(const Mut::Token& attribute)
{
    // Runs over a copy of the references, so a scene that is added or removed during the update
    // neither upsets the loop nor disappears in the middle of its own call.
    for (auto& s : std::vector<Mut::Ref<MScene>>(scenes))
        s->updateAttribute(attribute);
}

// Takes every attribute as handled and marks the layout for each, including those without a branch
// of their own.
bool MSceneCanvas::updateAttribute(Mut::Token a)
{
    if (a == PlotDom::tok_All) {
        // Without the update flag no layout is done yet: the tree is only built two steps later,
        // and buildSG redraws with whatever layout is still due.
        setMGLCanvasSize(false);
        setup();
        buildSG();
    } else if (a == getToken(PlotDom::id_Width) || a == getToken(PlotDom::id_Height)) {
        setMGLCanvasSize(true);
    } else if (a == tok_CanvasChanged) {
        setMGLCanvasSize(true);
        for_each_child(a);
    } else if (a == getToken(PlotDom::id_Layout) && canvasElement) {
        // The scenes receive the new layout value itself, such as Relative or Tabular, as the
        // attribute name; setLayoutAttr goes by these values.
        for_each_child(canvasElement->getLayout());
    }
    markLayout();
    return true;
}

// Translates document events into calls on elements. Replacements are handled before they happen,
// while the old children are still linked in the document, and the parent gets a general update
// once they are done. Whatever the event, a layout still marked dirty at the end is settled before
// the redisplay is posted.
void MSceneCanvas::onEvent(MDom::DomEvent& event)
{
    Mut::Token const type = event.type();
    if (type == PlotDom::tok_AfterPropertyChange || type == MDom::tok_AfterRemoveAttribute) {
        if (auto* a = dynamic_cast<MDom::DomAttributeEvent*>(&event))
            updateElement(*a);
    } else if (type == MDom::tok_BeforeReplaceChildren) {
        auto& r = static_cast<MDom::BeforeReplaceChildrenEvent&>(event);
        auto* parent = dynamic_cast<PlotDom::PlotElement*>(r.target());
        // The children taken out, and the chain of nodes put in their place.
        std::vector<MDom::Node*> olds, news;
        // The count bounds the walk, because the sibling chain goes on past the replaced children.
        // The new nodes are a chain of their own and are read to its end.
        for (MDom::Node* n = r.first(); n && olds.size() < r.count(); n = n->nextSibling())
            olds.push_back(n);
        for (MDom::Node* n = r.newNodes(); n; n = n->nextSibling())
            news.push_back(n);
        bool text = false;
        for (MDom::Node* n : olds)
            text = text || n->nodeName() == tok_Text;
        for (MDom::Node* n : news)
            text = text || n->nodeName() == tok_Text;
        if (parent && text) {
            // Text stands for its element, changed inside the grandparent.
            if (auto* grand = dynamic_cast<PlotDom::PlotElement*>(parent->parentNode())) {
                // Replacing one text by another gives both a removal and an addition, in this
                // order, so the element is built afresh instead of being present twice.
                if (!olds.empty())
                    removeElement(grand, parent);
                if (!news.empty())
                    addElement(grand, parent, parent->nodeName());
            }
        } else if (parent) {
            for (MDom::Node* n : olds)
                if (auto* e = dynamic_cast<PlotDom::PlotElement*>(n))
                    removeElement(parent, e);
            for (MDom::Node* n : news)
                if (auto* e = dynamic_cast<PlotDom::PlotElement*>(n))
                    addElement(parent, e, e->nodeName());
        }
    } else if (type == MDom::tok_AfterReplaceChildren) {
        if (auto* t = dynamic_cast<MDom::Element*>(event.target())) {
            // The change is reported under the element's own node name as the attribute, which
            // tells the receiver that its content changed and not one of its properties.
            MDom::DomAttributeEvent a(t, PlotDom::tok_AfterPropertyChange, t->nodeName());
            updateElement(a);
        }
        markLayout();
    } else if (type == MDom::tok_AfterReplaceText) {
        MDom::Node* text = event.target();
        // A text node has no scene node of its own, so the change goes to its parent element,
        // named after the text node.
        if (auto* p = text ? dynamic_cast<MDom::Element*>(text->parentNode()) : nullptr) {
            MDom::DomAttributeEvent a(p, PlotDom::tok_AfterPropertyChange, text->nodeName());
            updateElement(a);
        }
    } else if (type == MDom::tok_BeforeSelectionChange || type == MDom::tok_AfterSelectionChange) {
        // The event before the change deselects the element selected so far, and the one after it
        // selects the new one.
        if (document)
            updateSelection(static_cast<PlotDom::PlotElement*>(document->selectedElement()),
                            type == MDom::tok_AfterSelectionChange);
    }
    if (layoutDirty)
        updateCanvas();
    if (glCanvas)
        glCanvas->postForRedisplay();
}

bool MSceneCanvas::updateElement(MDom::DomAttributeEvent& event)
{
    Mut::Token const a = event.name();
    if (a == PlotDom::tok_Consistent)
        return true;
    // Targets that are not elements give null here and are refused below.
    auto* t = static_cast<PlotDom::PlotElement*>(dynamic_cast<MDom::Element*>(event.target()));
    if (!t)
        return false;
    if (isElement(t))
        return updateAttribute(a);
    // Headers, footers and legends are painted into the overlay image by updateCanvas, so a new
    // layout is enough and no scene is asked.
    Mut::Token const tag = t->nodeName();
    if (tag == getToken(PlotDom::id_Header) || tag == getToken(PlotDom::id_Footer) ||
        tag == getToken(PlotDom::id_LegendText) || a == getToken(PlotDom::id_LegendEntry)) {
        markLayout();
        return true;
    }
    if (!anyScene([&](MScene* s) { return s->updateElement(t, a); }))
        return false;
    markLayout();
    return true;
}

// Asks the scenes in list order and stops at the first that answers true, so an element is handled
// by one scene at most. The copy lets the callback change the list.
bool MSceneCanvas::anyScene(const std::function<bool(MScene*)>& ask)
{
    for (auto& s : std::vector<Mut::Ref<MScene>>(scenes))
        if (ask(s.get()))
            return true;
    return false;
}

bool MSceneCanvas::rebuildIf(bool handled)
{
    if (handled) {
        // The current time is applied before the tree is rebuilt, so new nodes are animated before
        // buildSG draws them. Marking the layout afterwards makes the next update place the scenes
        // again.
        setup();
        buildSG();
        markLayout();
    }
    return handled;
}

// Passes a new element to whoever owns its parent. The child may be null when only a kind of
// element is asked for, as insertElement does.
bool MSceneCanvas::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                              Mut::Token tag)
{
    bool handled = false;
    if (isElement(parent)) {
        if (tag == getToken(PlotDom::id_Scene3d)) {
            if (auto* s = dynamic_cast<PlotDom::Scene3d*>(child))
                newScene(s);
        }
        // Any child of the canvas leads to a rebuild, even one that is not a scene.
        handled = true;
    } else if (tag == getToken(PlotDom::id_LegendText)) {
        markLayout();
        return true;
    } else {
        handled = anyScene([&](MScene* s) { return s->addElement(parent, child, tag); });
    }
    return rebuildIf(handled);
}

bool MSceneCanvas::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    bool handled = false;
    if (isElement(parent)) {
        if (tagOf(child) == getToken(PlotDom::id_Scene3d)) {
            for (size_t i = 0; i < scenes.size(); ++i) {
                if (!scenes[i]->isElement(child))
                    continue;
                // This reference keeps the scene alive while the active scene moves on and the
                // list entry is erased.
                Mut::Ref<MScene> gone = scenes[i];
                if (gone == activeScene) {
                    MScene* next = nullptr;
                    // The first remaining scene takes over. With scenes A, B and C, removing an
                    // active B activates A, and removing an active A activates B; removing the
                    // only scene leaves none.
                    if (scenes.size() > 1)
                        next = (i == 0 ? scenes[1] : scenes[0]).get();
                    setActiveScene(next);
                }
                scenes.erase(scenes.begin() + long(i));
                break;
            }
        }
        handled = true;
    } else {
        handled = anyScene([&](MScene* s) { return s->removeElement(parent, child); });
    }
    return rebuildIf(handled);
}

bool MSceneCanvas::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    // The canvas element has no highlight here, so selecting it, or nothing, needs no scene.
    if (!e || isElement(e))
        return true;
    return anyScene([&](MScene* s) { return s->updateSelection(e, selected); });
}

bool MSceneCanvas::dragStart(int, int, VRS::ButtonEvent*)
{
    if (canvasElement)
        selectModelNode(canvasElement.get());
    return false;
}

void MSceneCanvas::setActiveScene(MScene* s)
{
    // Setting the same scene again is not reported, so the observer only hears of real changes.
    if (s == activeScene.get())
        return;
    activeScene = s;
    if (activeSceneObserver)
        activeSceneObserver->activeSceneChanged();
}

MScene* MSceneCanvas::setActiveScene(int x, int y)
{
    getAbsCoordinates(x, y);
    // Goes backwards because later scenes are drawn over earlier ones, so the topmost scene under
    // the point wins. A point outside them all leaves no scene active.
    for (auto it = scenes.rbegin(); it != scenes.rend(); ++it) {
        if ((*it)->hits(x, y)) {
            setActiveScene(it->get());
            return it->get();
        }
    }
    setActiveScene(nullptr);
    return nullptr;
}

// True for a camera or one of four kinds of light, provided the start of the first selected range
// lies in or under a CoordinateSystem3d element.
bool MSceneCanvas::canInsertElement(Mut::Token tag)
{
    static const int kinds[] = {PlotDom::id_Camera, PlotDom::id_AmbientLight,
                                PlotDom::id_DistantLight, PlotDom::id_PointLight,
                                PlotDom::id_SpotLight};
    bool known = false;
    for (int k : kinds)
        known = known || tag == getToken(k);
    if (!known || !document)
        return false;
    MDom::Range* r = document->firstSelectedRange();
    MDom::Node* n =
        r && r->startContainer() ? r->startContainer()->findChild(r->startOffset()) : nullptr;
    // Climbs from the selected node itself, so selecting the coordinate system directly counts as
    // well.
    for (; n; n = n->parentNode())
        if (n->nodeName() == getToken(PlotDom::id_CoordinateSystem3d))
            return true;
    return false;
}

void MSceneCanvas::insertElement(Mut::Token tag)
{
    // The coordinate-system nodes create cameras and lights; until they
    // exist no scene takes the insertion.
    if (!canInsertElement(tag))
        return;
    // canInsertElement has already made sure that the document, the range and its container are
    // there.
    MDom::Range* r = document->firstSelectedRange();
    MDom::Node* n = r->startContainer()->findChild(r->startOffset());
    while (n && n->nodeName() != getToken(PlotDom::id_CoordinateSystem3d))
        n = n->parentNode();
    auto* cs = dynamic_cast<PlotDom::PlotElement*>(n);
    if (!cs)
        return;
    // A new undo task before and after keeps the insertion apart from neighbouring edits.
    document->newUndoTask();
    addElement(cs, nullptr, tag);
    document->newUndoTask();
}

// Works on the active scene, or on all scenes if none is active. Fitting takes precedence over a
// computed view, and a scene for which the callback gives no view falls back to resetView.
void MSceneCanvas::resetViews(bool fit, const ComputedView& computed)
{
    std::vector<MScene*> targets;
    if (activeScene)
        targets.push_back(activeScene.get());
    else
        for (auto& s : getScenes())
            targets.push_back(s.get());
    for (MScene* s : targets) {
        PlotDom::View3d* to = nullptr;
        if (fit)
            s->getView()->viewFitContents();
        else if (computed && computed(s, to))
            s->getView()->resetTo(to);
        else
            s->getView()->resetView(true);
    }
    redrawNow();
}

void MSceneCanvas::redrawNow()
{
    if (layoutDirty)
        updateCanvas();
    if (glCanvas)
        glCanvas->redisplay();
}

void MSceneCanvas::storeViews()
{
    if (!document)
        return;
    document->newUndoTask();
    // Set before the views are stored, so that they are saved for this time; NaN says that the
    // document has no playback range.
    document->setCurrentAnimationTime(animated ? animTime
                                               : std::numeric_limits<double>::quiet_NaN());
    for (auto& s : getScenes())
        s->getView()->storeView();
    document->newUndoTask();
}

// ---- layout ------------------------------------------------------------------

int MSceneCanvas::mmToPixels(double mm, int dpi)
{
    if (mm == 0)
        return 0;
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 100 mm at 96 dpi gives 96 *
    // 5670 / 1440 = 378.
    return int(dpi * (mm / 10 * 567) / 1440 + 0.5);
}

VRS::Area MSceneCanvas::unit2Pixel(const VRS::Area& a) const
{
    // Without a canvas both directions count as 96 dpi.
    int const dx = glCanvas ? glCanvas->getDpiX() : 96, dy = glCanvas ? glCanvas->getDpiY() : 96;
    return VRS::Area(mmToPixels(a.x, dx), mmToPixels(a.y, dy), mmToPixels(a.width, dx),
                     mmToPixels(a.height, dy));
}

int MSceneCanvas::viewportLimit(bool vertical) const
{
    if (!glCanvas || glCanvas->isOffscreen())
        return OFFSCREEN_VIEWPORT_LIMIT;
    // The canvas keeps its width limit first and its height limit second.
    int const max = glCanvas->maxViewportSize[vertical ? 1 : 0];
    return max > 0 ? max : OFFSCREEN_VIEWPORT_LIMIT;
}

bool MSceneCanvas::tooLarge(int w, int h) const
{
    // A side exactly at the limit is still allowed.
    return w > viewportLimit(false) || h > viewportLimit(true);
}

void MSceneCanvas::setMGLCanvasSize(bool update)
{
    if (!canvasElement || !glCanvas)
        return;
    int const w = mmToPixels(canvasElement->getWidth(), glCanvas->getDpiX());
    int const h = mmToPixels(canvasElement->getHeight(), glCanvas->getDpiY());
    // Kept because updateCanvas checks it again: the visible part may be small enough to draw
    // while the whole canvas is not.
    requestedSize = VRS::Area(0, 0, w, h);
    // A size beyond what GL can draw switches drawing off before any image
    // of that size is asked for.
    if (tooLarge(w, h))
        sceneThing->setNodeState(0);
    glCanvas->setCanvasSize(requestedSize);
    if (update)
        updateCanvas();
}

// Turns window coordinates, with y running down, into the viewport's, with y running up. With a
// client height of 600 and a canvas area at (20, 10), the point (100, 50) becomes (120, 560).
void MSceneCanvas::getAbsCoordinates(int& x, int& y) const
{
    if (!glCanvas)
        return;
    VRS::Area const client = glCanvas->getClientSize();
    x += glCanvas->canvasArea.x;
    y = client.height - y + glCanvas->canvasArea.y;
}

// Computes the whole layout: the canvas and its visible part, the overlay image with the scenes'
// rectangles, the GL viewport, and at last each scene's area. An early return leaves layoutDirty
// as it was, so a layout that could not be done yet is tried again at a later redraw.
void MSceneCanvas::updateCanvas()
{
    if (!glCanvas || !canvasElement)
        return;
    VRS::Area const client = glCanvas->getClientSize();
    if (client.width <= 0 || client.height <= 0)
        return;
    VRS::Area ca = glCanvas->canvasArea;
    // Only the visible part needs an image and a viewport; off screen, or before a visible part is
    // known, that is the whole canvas.
    VRS::Area va =
        glCanvas->isOffscreen() || glCanvas->visibleArea.width <= 0 ? ca : glCanvas->visibleArea;
    scaleX = scaleY = 1.0;
    if (glCanvas->fitViewport) {
        double const cw = canvasElement->getWidth();
        double const aspect = canvasElement->getHeight() / (cw > 0 ? cw : 1);
        // Compares the canvas's proportions with the window's. A 200 by 100 mm canvas in an 800 by
        // 600 window gives r = 0.67, so the full width is used with a height of 400. A 100 by 200
        // mm canvas gives 2.67, so the full height is used with a width of 300.
        double const r = aspect * client.width / (client.height > 0 ? client.height : 1);
        VRS::Area fit =
            r > 1 ? VRS::Area(client.x, client.y, int(client.width / r + 0.5), client.height)
                  : VRS::Area(client.x, client.y, client.width, int(r * client.height + 0.5));
        // Taken against the unfitted size, hence before ca is overwritten below. getPreferredArea
        // uses these factors to place scenes in the fitted canvas.
        if (ca.width > 0)
            scaleX = double(fit.width) / ca.width;
        if (ca.height > 0)
            scaleY = double(fit.height) / ca.height;
        ca = va = fit;
    }
    int const dpi = glCanvas->getDpiX();
    // The image is reused while its size still fits. For a size that is empty or beyond the limits
    // none is made, and the scenes are then placed from the document instead.
    if (!annotationImage || annotationImage->width() != va.width ||
        annotationImage->height() != va.height) {
        annotationImage = va.width > 0 && va.height > 0 && !tooLarge(va.width, va.height) &&
                                  !tooLarge(requestedSize.width, requestedSize.height)
                              ? MImageBridge::getImage(va.width, va.height, dpi)
                              : nullptr;
        canvasThing->setImage(annotationImage.get());
    }
    // Filled by renderAnnotation with four numbers per rectangle. It stays empty without an image,
    // which selects the other way of placing scenes further down.
    sceneRects.clear();
    if (annotationImage)
        MImageBridge::renderAnnotation(annotationImage.get(), document.get(), ca.width, ca.height,
                                       va.width, va.height, va.x, va.y, glCanvas->fitViewport, true,
                                       sceneRects);
    // A canvas smaller than the window is centred: 800 pixels in a window of 1000 start at 100. A
    // larger one keeps its scroll offset.
    if (client.width >= ca.width)
        ca.x = int(client.width / 2.0 - ca.width / 2.0 + 0.5);
    if (client.height >= ca.height)
        ca.y = int(client.height / 2.0 - ca.height / 2.0 + 0.5);
    VRS::Area const vp(ca.x, ca.y, va.width, va.height);
    if (vp.width < 1 || vp.height < 1 || tooLarge(vp.width, vp.height) ||
        tooLarge(requestedSize.width, requestedSize.height)) {
        // State 0 switches the tree off. The layout is not marked as done, so drawing can resume
        // once the size is acceptable again.
        sceneThing->setNodeState(0);
        return;
    }
    // Only undoes an earlier switching off; any other state is left as it is.
    if (sceneThing->nodeState() == 0)
        sceneThing->setNodeState(2);
    viewport->setArea(vp);
    // The canvas area's origin in window pixels; rectangles come y down.
    int const ox = vp.x - va.x;
    // The canvas's lower edge in the window. If 600 of 800 pixels are visible from the top and the
    // viewport starts at 0, this is 0 - (800 - 0 - 600) = -200, so the canvas reaches 200 pixels
    // below the window.
    int const oy = vp.y - (ca.height - va.y - va.height);
    auto toArea = [&](std::size_t i) {
        // The four numbers come as top, left, bottom, right. Since y is turned over, the bottom
        // edge gives the area's origin.
        long const t = sceneRects[i], l = sceneRects[i + 1], b = sceneRects[i + 2],
                   r = sceneRects[i + 3];
        return VRS::Area(int(l + ox), int(ca.height - b + oy), int(r - l), int(b - t));
    };
    std::size_t next = 0;
    // The first rectangle bounds the clearing, and the ones after it belong to the scenes in list
    // order.
    if (sceneRects.size() >= 4) {
        clearBuffer->setScissor(toArea(0));
        next = 4;
    } else {
        clearBuffer->setScissor(vp);
    }
    // The overlay already paints the canvas: clearing its frame would wipe
    // the headers, footers and legends copied in before.
    if (annotationImage && next)
        clearBuffer->disableOperation(VRS::ColorBufferGL::Clear);
    else
        clearBuffer->enableOperation(VRS::ColorBufferGL::Clear);
    if (next == 0) {
        // Nothing drawn the 2D way: each scene takes its place from the
        // document, in the canvas pixels of this layout.
        for (auto& s : scenes) {
            // This area is already measured from the bottom, so it is only shifted and not turned
            // over.
            VRS::Area a = s->getPreferredArea();
            a.x += ox;
            a.y += oy;
            s->setArea(a);
            s->doLayout();
        }
    } else {
        for (auto& s : scenes) {
            // If there are fewer rectangles than scenes, the remaining scenes keep the area they
            // had.
            if (next + 4 > sceneRects.size())
                break;
            s->setArea(toArea(next));
            s->doLayout();
            next += 4;
        }
    }
    layoutDirty = false;
    ++layouts;
}

void MSceneCanvas::canvasChanged()
{
    // This already lays out once for the new size, but only then do the scenes adapt to the new
    // resolution, so a second layout follows.
    updateAttribute(tok_CanvasChanged);
    updateCanvas();
}

void MSceneCanvas::resizeCallback(VRS::InputEvent* e)
{
    if (!glCanvas)
        return;
    if (dynamic_cast<VRS::ResizeEvent*>(e)) {
        VRS::Area const client = glCanvas->getClientSize();
        // A window without any extent has nothing to lay out and keeps the previous layout.
        if (client.width > 0 && client.height > 0) {
            setMGLCanvasSize(true);
            if (layoutDirty)
                updateCanvas();
            glCanvas->postForRedisplay();
        }
    }
    if (auto* c = dynamic_cast<VRS::ConfigureEvent*>(e);
        c && c->code() == VRS::ConfigureEvent::Scrolled) {
        markLayout();
        redrawNow();
    }
}

// ---- camera steps ------------------------------------------------------------

void MSceneCanvas::moveCamera(MoveCameraCmd cmd)
{
    if (!activeScene)
        return;
    activeScene->getAnimation()->rotateCameraStep(cmd);
    redrawNow();
}

void MSceneCanvas::setDefAnimationSpeed(double s)
{
    // Reaches only the scenes present now; newScene does not pass this speed on.
    for (auto& sc : scenes)
        sc->getAnimation()->setSpeed(s);
}

// ---- playback ----------------------------------------------------------------

void MSceneCanvas::setup()
{
    // Prepares playback from the range last parsed. A first run starts at the beginning, while a
    // later one keeps the current time and lets applyTime clamp it.
    animated = !std::isnan(animBegin) && !std::isnan(animEnd) && animBegin != animEnd;
    if (std::isnan(animTime))
        animTime = animBegin;
    applyTime(animTime);
}

void MSceneCanvas::setCurrentTime(double t)
{
    animTime = t;
    // Stores the time and tells the observers, but moves no scene; callers follow up with
    // animateScenes. The copy allows an observer to unregister itself during the call.
    for (auto* o : std::vector<PlotDom::IAnimationObserver*>(animationObservers))
        o->currentTime(t);
}

Mut::Token MSceneCanvas::animationStyle() const
{
    if (!canvasElement)
        return getToken(PlotDom::id_RunOnce);
    return canvasElement->getAnimationStyle();
}

void MSceneCanvas::setTime(double t)
{
    // Unlike applyTime alone this also redraws; setup leaves that out because its callers build
    // and draw the tree themselves.
    applyTime(t);
    redrawNow();
}

void MSceneCanvas::applyTime(double t)
{
    // With a range from 0 to 10, 12 becomes 10 and -1 becomes 0. Without a range both bounds are
    // NaN, the comparisons fail, and a given time passes unchanged.
    if (std::isnan(t) || t < animBegin)
        t = animBegin;
    else if (t > animEnd)
        t = animEnd;
    setCurrentTime(t);
    animateScenes();
}

void MSceneCanvas::animateScenes()
{
    for (auto& s : std::vector<Mut::Ref<MScene>>(scenes))
        s->animate(animTime);
}

void MSceneCanvas::step(bool back)
{
    if (!document)
        return;
    double const t = document->getNextAnimationTime(animTime, back);
    // NaN means that there is no further time in this direction, and the current one stays.
    if (!std::isnan(t))
        setTime(t);
}

void MSceneCanvas::setNextStep()
{
    step(false);
}

void MSceneCanvas::setPreviousStep()
{
    step(true);
}

void MSceneCanvas::startAnimation()
{
    // Starts measuring from now, so the time spent paused is not added at the first tick.
    lastTick = VRS::VRSTime::now();
    // Only back-and-forth playback keeps its direction, so that it resumes backwards if it was
    // stopped on the way back.
    if (animationStyle() != getToken(PlotDom::id_BackAndForth))
        direction = 0.0;
    // An off-screen canvas has no clock to run on.
    if (timeBehavior)
        timeBehavior->activate(0);
    running = true;
}

void MSceneCanvas::stopAnimation()
{
    if (running && timeBehavior)
        timeBehavior->deactivate(0);
    running = false;
    // Observers are told even if playback was not running.
    for (auto* o : std::vector<PlotDom::IAnimationObserver*>(animationObservers))
        o->stopped();
}

void MSceneCanvas::observeAnimation(PlotDom::IAnimationObserver* o)
{
    if (o)
        animationObservers.push_back(o);
}

void MSceneCanvas::unobserveAnimation(PlotDom::IAnimationObserver* o)
{
    // Removes a single entry, so an observer registered twice needs two calls to be gone.
    auto it = std::find(animationObservers.begin(), animationObservers.end(), o);
    if (o && it != animationObservers.end())
        animationObservers.erase(it);
}

// Advances the time by the real time since the last tick, scaled by speed, and handles the ends of
// the range. With the end at 10, a time of 9.8 and a step of 0.5, looping goes back to the
// beginning, back-and-forth stays at 10 and turns round, and other styles stay at 10 and stop.
void MSceneCanvas::timeCallback()
{
    double const now = VRS::VRSTime::now();
    double const delta = (now - lastTick) * speed;
    lastTick = now;
    // A direction of 0 runs forwards, any other value backwards.
    double const next = direction == 0.0 ? animTime + delta : animTime - delta;
    if (next > animEnd) {
        Mut::Token const style = animationStyle();
        if (style == getToken(PlotDom::id_Loop)) {
            setCurrentTime(beginTime());
            startAnimation();
        } else if (style == getToken(PlotDom::id_BackAndForth)) {
            setCurrentTime(animEnd);
            direction = 1.0;
        } else {
            setCurrentTime(animEnd);
            stopAnimation();
        }
    } else if (next <= animBegin) {
        // Reached when running backwards; setting the direction to 0 sends playback forwards
        // again.
        setCurrentTime(animBegin);
        direction = 0.0;
    } else {
        setCurrentTime(next);
    }
    // Runs after every case, so the last position is also shown when playback has just stopped.
    animateScenes();
    redrawNow();
}

// ---- drawing elsewhere -------------------------------------------------------

MGLCanvas* MSceneCanvas::drawToCanvas(MGLCanvas* target, bool restore)
{
    MGLCanvas* previous = glCanvas;
    // Without a target nothing is changed, and the current canvas is returned.
    if (!target)
        return previous;
    if (previous)
        previous->disableRedisplay();
    target->disableRedisplay();
    // The own canvas already holds the tree and keeps it.
    bool const attach = !target->sceneRootNode()->contains(sceneThing.get());
    if (attach)
        target->append(sceneThing.get());
    // Lends the tree to the target: from here on sizes, resolution and limits come from it. If
    // restore is false, the caller has to pass the returned canvas to restoreCanvas, which also
    // ends the redisplay lock set above.
    glCanvas = target;
    canvasChanged();
    // Opened for exactly one drawing and closed again before the tree is taken out.
    target->enableRedisplay();
    target->redisplay();
    target->disableRedisplay();
    if (attach)
        target->remove(sceneThing.get());
    if (restore)
        restoreCanvas(previous);
    return previous;
}

void MSceneCanvas::restoreCanvas(MGLCanvas* canvas)
{
    glCanvas = canvas;
    // The layout still fits the other canvas, so it is redone for this one before redisplay is
    // allowed again.
    canvasChanged();
    if (canvas)
        canvas->enableRedisplay();
}

void MSceneCanvas::renderOpaque(bool flag)
{
    for (auto& s : scenes)
        s->renderOpaque(flag);
}

// Draws the scenes into a feedback buffer and passes the result to the vectorizer. Returns 1 on
// success, 0 on failure or if nothing was drawn, and 2 if the vectorizer was aborted.
int MSceneCanvas::drawToVectorizer(MFeedbackVectorizer* vectorizer, MGLCanvasFactory* factory,
                                   MProgressInfo* progress)
{
    if (!vectorizer || !factory)
        return 0;
    renderOpaque(true);
    int result = 1;
    // The size needed is not known beforehand. A negative render result means that the buffer was
    // too small, and the drawing is repeated on a new canvas with twice the room.
    for (long size = FEEDBACK_SIZE;; size *= 2) {
        // A scene that still overflows this much is given up.
        if (size > FEEDBACK_LIMIT) {
            result = 0;
            break;
        }
        VRS::SO<MGLCanvas> canvas;
        std::vector<float> buffer;
        MGLCanvas* previous = nullptr;
        // Records that the canvas was swapped. The previous pointer cannot tell, since it may
        // rightly be null.
        bool held = false;
        int n = 0;
        try {
            canvas = factory->create();
            if (!canvas)
                throw std::bad_alloc();
            buffer.assign(size_t(size), 0.0f);
            canvas->setFeedbackBuffer(buffer.data(), int(size));
            previous = drawToCanvas(canvas.get(), false);
            held = true;
            n = canvas->getRenderResult();
            if (n > 0) {
                if (!vectorizer->parseFeedbackBuffer(buffer.data(), buffer.data() + n, progress)) {
                    result = 0;
                    n = 0;
                }
            } else if (n == 0) {
                result = 0;
            }
        } catch (const MFeedbackVectorizerAborted&) {
            result = 2;
            // Zero ends the loop below, because only a negative count asks for another try.
            n = 0;
        } catch (...) {
            result = 0;
            n = 0;
        }
        if (held)
            restoreCanvas(previous);
        if (canvas) {
            // The buffer is declared after the canvas and so is destroyed first; the canvas must
            // not keep a pointer to it.
            canvas->setFeedbackBuffer(nullptr, 0);
            VRS::Clock::systemClock()->removeManager(canvas.get());
        }
        if (n >= 0)
            break;
    }
    // Each way out of the loop leads here, so the scenes return to their normal drawing.
    renderOpaque(false);
    return result;
}

// ---- fonts -------------------------------------------------------------------

VRS::KxBitmapFont* MText2d::createFont2d(const PlotDom::FontStyle& style,
                                         VRS::KxBitmapFont::Orientation orientation,
                                         MSceneCanvas* canvas)
{
    return createFont2d(style, orientation, canvas ? canvas->getGLCanvas() : nullptr);
}

VRS::KxBitmapFont* MText2d::getDefaultFont2d(VRS::KxBitmapFont::Orientation orientation,
                                             MSceneCanvas* canvas)
{
    return getDefaultFont2d(orientation, canvas ? canvas->getGLCanvas() : nullptr);
}

// ---- scene -------------------------------------------------------------------

MScene::MScene(MSceneCanvas* c, PlotDom::Scene3d* e)
    : MINode(c, nullptr),
      viewport(new VRS::Viewport(VRS::Area(0, 0, 1, 1))),
      blendBuffer(new VRS::ColorBufferGL(532, false, 0x0302, 0x0303)),
      passThrough(new VRS::PassThroughGL(0)),
      background(new MSceneBackground(nullptr)),
      synthesizer(new MSceneSynthesizerGL),
      rayRequest(new VRS::RayRequest(1, new VRS::Filter(selectionFilterTag(), 6),
                                     VRS::Ray(VRS::Vector(0, 0, 0), VRS::Vector(0, 0, 1)), 0))
{
    // The view has to exist before parseElement, which sets it up and hangs the children under it.
    view = new MSceneView(this);
    animation = new MAnimation(this);
    parseElement(e);
}

MScene::~MScene()
{
    // Gives back the marker that parseElement retained for the element.
    releaseMarker(element.get());
}

// Rebuilds the scene's children from its element; updateAttribute also calls it with the same
// element for a complete refresh. A null element leaves the scene without children and gives
// false.
bool MScene::parseElement(PlotDom::Scene3d* e)
{
    // The marker is only exchanged when the element changes, so a refresh keeps retain and release
    // balanced.
    if (element.get() != e) {
        releaseMarker(element.get());
        passThrough->setToken(retainMarker(e));
        passThrough->modified();
    }
    element = e;
    viewElement = nullptr;
    childNodes.clear();
    if (!e)
        return false;
    for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling()) {
        // No break here: if there are several View3d children, the last one counts, as addElement
        // and removeElement also have it.
        if (auto* v = dynamic_cast<PlotDom::View3d*>(c))
            viewElement = v;
        if (auto* cs = dynamic_cast<PlotDom::CoordinateSystem3d*>(c))
            childNodes.push_back(Mut::Ref<MINode>(new MCoordinateSystem3d(this, cs)));
    }
    background->parseElement(e);
    view->setView(viewElement.get(), e->getOrthogonalProjection());
    buildSG();
    return true;
}

bool MScene::isElement(const PlotDom::PlotElement* e)
{
    return e && e == static_cast<const PlotDom::PlotElement*>(element.get());
}

bool MScene::updateAttribute(Mut::Token a)
{
    if (a == PlotDom::tok_All)
        return parseElement(element.get());
    if (a == tok_CanvasChanged) {
        canvas->markLayout();
        // Fonts, line widths and mark sizes follow the canvas's resolution.
        for_each_child(a);
        return true;
    }
    static const int layoutTokens[] = {
        PlotDom::id_Relative,   PlotDom::id_Absolute, PlotDom::id_Tabular,
        PlotDom::id_Horizontal, PlotDom::id_Vertical, PlotDom::id_Left,
        PlotDom::id_Bottom,     PlotDom::id_Width,    PlotDom::id_Height};
    // These may arrive as parts of one larger layout change, so setLayoutAttr decides when the
    // layout is really due.
    for (int id : layoutTokens) {
        if (a == getToken(id)) {
            setLayoutAttr(a);
            return true;
        }
    }
    if (a == getToken(PlotDom::id_Lighting) || a == getToken(PlotDom::id_YXRatio) ||
        a == getToken(PlotDom::id_ZXRatio)) {
        for_each_child(a);
        return true;
    }
    if (a == getToken(PlotDom::id_BackgroundTransparent)) {
        // State 0 leaves the background out of the drawing, and 2 puts it back.
        background->setNodeState(element && element->getBackgroundTransparent() ? 0 : 2);
        return true;
    }
    return background->updateAttribute(a);
}

bool MScene::updateElement(PlotDom::PlotElement* e, Mut::Token a)
{
    if (isElement(e))
        return updateAttribute(a);
    // Accepted without effect: a change to the stored view does not move the view on display.
    if (e && e == static_cast<PlotDom::PlotElement*>(viewElement.get()))
        return true;
    return childUpdatesElement(e, a);
}

bool MScene::addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child, Mut::Token tag)
{
    if (!isElement(parent))
        return MINode::addElement(parent, child, tag);
    if (auto* cs = dynamic_cast<PlotDom::CoordinateSystem3d*>(child)) {
        childNodes.push_back(Mut::Ref<MINode>(new MCoordinateSystem3d(this, cs)));
        buildSG();
        return true;
    }
    // The last View3d child holds the stored view.
    if (auto* v = dynamic_cast<PlotDom::View3d*>(child)) {
        viewElement = v;
        return true;
    }
    // A View3d asked for by tag alone, without a child, still counts as handled.
    return tag == getToken(PlotDom::id_View3d);
}

bool MScene::removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child)
{
    if (!isElement(parent))
        return MINode::removeElement(parent, child);
    if (child && child == static_cast<PlotDom::PlotElement*>(viewElement.get())) {
        viewElement = nullptr;
        // The removal has not happened in the document yet, so the child itself must be skipped
        // while the last remaining View3d is looked up.
        for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
            if (c != child)
                if (auto* v = dynamic_cast<PlotDom::View3d*>(c))
                    viewElement = v;
        return true;
    }
    return MINode::removeElement(parent, child);
}

bool MScene::updateSelection(PlotDom::PlotElement* e, bool selected)
{
    if (isElement(e)) {
        // Deselecting does not take the active role away.
        if (selected)
            canvas->setActiveScene(this);
        return true;
    }
    return childUpdatesSelection(e, selected);
}

bool MScene::animate(const double& t)
{
    bool any = view->animate(t);
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        any = n->animate(t) || any;
    return any;
}

void MScene::renderOpaque(bool flag)
{
    if (synthesizer)
        synthesizer->renderOpaque(flag);
}

void MScene::buildSG()
{
    sceneThing->clear();
    // The viewport, blending and background must be in place before the view's contents are drawn,
    // so the view is appended last.
    sceneThing->append({passThrough.get(), viewport.get(), blendBuffer.get(), background.get()});
    view->clear();
    for (auto& n : childNodes)
        if (!view->contains(n->getSceneThing()))
            view->append(n->getSceneThing());
    sceneThing->append(view.get());
}

bool MScene::dragStart(int, int, VRS::ButtonEvent*)
{
    selectModelNode(element.get());
    return false;
}

VRS::FilterTag* MScene::selectionFilterTag()
{
    // One tag for all scenes, created at first use, so that each scene's ray request filters by
    // the same tag.
    static VRS::SO<VRS::FilterTag> tag(VRS::FilterTag::newUniqueTag(1));
    return tag.get();
}

MIDragable* MScene::findSelectedObject(const VRS::Shape* shape)
{
    return childSelectedObject(shape);
}

VRS::Vector MScene::toDevice(int x, int y) const
{
    VRS::Area const& a = viewport->getArea();
    // Maps the viewport to the range from -1 to 1. For an area starting at 100 with a width of
    // 200, x = 100 gives -1, 200 gives 0 and 300 gives 1. An empty area gives 0 and avoids the
    // division.
    double const nx = a.width > 0 ? 2.0 * (x - a.x) / a.width - 1 : 0;
    double const ny = a.height > 0 ? 2.0 * (y - a.y) / a.height - 1 : 0;
    return VRS::Vector(nx, ny, -1);
}

// Shoots a ray through the pixel. Normally the object to drag is returned; with query set the
// result is null and the observer gets the position instead, along with wx and wy exactly as they
// came in.
MIDragable* MScene::performRayRequest(int x, int y, bool query, int wx, int wy)
{
    MGLCanvas* gl = canvas->getGLCanvas();
    if (!rayRequest || !gl)
        return nullptr;
    // One engine picks for every scene of every canvas.
    static VRS::SO<VRS::Engine> engine(new VRS::Engine);
    if (!gl->isInstalled(engine.get()))
        gl->install(engine.get());
    rayRequest->setRay(VRS::Ray(toDevice(x, y), VRS::Vector(0, 0, 1)), 0);
    gl->makeCurrent();
    engine->push(viewport.get());
    {
        // A temporary parent puts the request in front of the view, so it is in effect when the
        // shapes are traversed, without changing the scene's own tree. Clearing it detaches both
        // again.
        VRS::SO<VRS::SceneThing> tmp(new VRS::SceneThing);
        tmp->append(rayRequest.get());
        tmp->append(view.get());
        tmp->evaluate(engine.get());
        tmp->clear();
    }
    engine->pop(viewport.get());
    gl->releaseCurrent();
    const std::vector<VRS::Intersection>& hits = rayRequest->intersections();
    PlotDom::IQueryObserver* observer = canvas->getQueryObserver();
    if (hits.empty()) {
        if (query && observer)
            observer->queryNoHit(wx, wy);
        return nullptr;
    }
    const VRS::Intersection& hit = hits.front();
    if (!query)
        return findSelectedObject(hit.shape.get());
    MCoordinateSystem3d* cs = findCoordinateSystem(hit.shape.get());
    if (!cs) {
        if (observer)
            observer->queryNoHit(wx, wy);
        return nullptr;
    }
    // Shape coordinates to the view's scene, then out of the system's scaling.
    const VRS::Vector p =
        cs->getInverseScalingMatrix() * (hit.viewing.inverse() * (hit.modelview * hit.hitPoint));
    if (observer)
        observer->queryPosition3dChanged(wx, wy, p.x, p.y, p.z);
    return nullptr;
}

MCoordinateSystem3d* MScene::findCoordinateSystem(const VRS::Shape* shape)
{
    // The coordinate system is the child that recognises the shape as its own.
    for (auto& n : std::vector<Mut::Ref<MINode>>(childNodes))
        if (n->findSelectedObject(shape))
            return dynamic_cast<MCoordinateSystem3d*>(n.get());
    return nullptr;
}

bool MScene::hits(int x, int y) const
{
    VRS::Area const& a = viewport->getArea();
    // The edges count as inside, so a point on the border of two adjoining scenes hits both.
    return x >= a.x && x <= a.x + a.width && y >= a.y && y <= a.y + a.height;
}

void MScene::doLayout()
{
    // An area that is empty or too large for the canvas hides the scene and leaves its viewport
    // untouched.
    if (area.width < 1 || area.height < 1 || area.width > canvas->viewportLimit(false) ||
        area.height > canvas->viewportLimit(true)) {
        sceneThing->setNodeState(0);
        return;
    }
    sceneThing->setNodeState(2);
    viewport->setArea(area);
    view->handleResize(area, pixelAspect);
}

VRS::Area MScene::getPreferredArea() const
{
    PlotDom::Canvas* c = canvas->getCanvasElement();
    if (!c || !element)
        return VRS::Area();
    double left = element->getLeft(), bottom = element->getBottom();
    double width = element->getWidth(), height = element->getHeight();
    // A relative layout stores fractions of the canvas: a left of 0.25 on a 200 mm wide canvas is
    // 50 mm, which at scale 1 and 96 dpi becomes 189 pixels.
    if (c->getLayout() == getToken(PlotDom::id_Relative)) {
        left *= c->getWidth();
        width *= c->getWidth();
        bottom *= c->getHeight();
        height *= c->getHeight();
    }
    auto mm = [](double v, double s) { return int(v * s + 0.5); };
    double const sx = canvas->getScaleX(), sy = canvas->getScaleY();
    return canvas->unit2Pixel(
        VRS::Area(mm(left, sx), mm(bottom, sy), mm(width, sx), mm(height, sy)));
}

// Gathers the single changes of a layout switch into one new layout. After a switch each scene
// waits until its four position values have arrived, and only the last scene lifts the freeze and
// marks the layout. The state is shared through the canvas, while layoutPending belongs to the
// scene.
void MScene::setLayoutAttr(const Mut::Token& a)
{
    MSceneCanvas::LayoutSwitch& st = canvas->layoutSwitch;
    PlotDom::Canvas* c = canvas->getCanvasElement();
    Mut::Token const relativeTok = getToken(PlotDom::id_Relative);
    if (!st.known) {
        st.known = true;
        st.relative = c && c->getLayout() == relativeTok;
    }
    if (a == relativeTok) {
        layoutPending = true;
        st.lastScene = true;
        st.mask = 0;
        canvas->layoutFrozen = true;
        return;
    }
    if (a == getToken(PlotDom::id_Tabular) || a == getToken(PlotDom::id_Horizontal) ||
        a == getToken(PlotDom::id_Vertical) || a == getToken(PlotDom::id_Absolute)) {
        st.lastScene = true;
        // Leaving a relative layout changes the unit of the position values, so the scene waits
        // for new ones. Between the other layouts the old values stay usable and nothing is
        // frozen.
        if (st.relative) {
            layoutPending = true;
            st.mask = 0;
            canvas->layoutFrozen = true;
            return;
        }
    }
    if (layoutPending) {
        if (a == getToken(PlotDom::id_Left))
            st.mask |= 1;
        else if (a == getToken(PlotDom::id_Bottom))
            st.mask |= 2;
        else if (a == getToken(PlotDom::id_Width))
            st.mask |= 4;
        else if (a == getToken(PlotDom::id_Height))
            st.mask |= 8;
        // Left, bottom, width and height set the bits 1, 2, 4 and 8, so 15 means that all four
        // have come, in whatever order. The mask is shared by the scenes, so one scene's four
        // values have to arrive together.
        if (st.mask != 15)
            return;
        st.mask = 0;
    }
    bool const isRelative = c && c->getLayout() == relativeTok;
    if (st.lastScene) {
        // An earlier scene is finished with its own part but leaves the freeze to the last one.
        if (!canvas->isLastScene(this)) {
            layoutPending = false;
            return;
        }
        st.lastScene = false;
        canvas->layoutFrozen = false;
    }
    canvas->markLayout();
    st.relative = isRelative;
    layoutPending = false;
}

}  // namespace Graph3D
