// The scene canvas mirrors a plot document's Canvas element as a tree of
// scene nodes on one GL canvas: one MScene per Scene3d, each with its own
// viewport, view and background, laid out in the canvas's pixel area.
#pragma once

#include "scene3d_animation.h"
#include "scene3d_background.h"
#include "scene3d_node.h"
#include "scene3d_rendering.h"
#include "scene3d_view.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "dom/mdom_document.h"
#include "mut/mut_ref.h"
#include "plot/plot_animation.h"
#include "vrs/vrs_gl.h"
#include "vrs/vrs_pick.h"

#include <functional>
#include <vector>

namespace PlotDom {
class Canvas;
class PlotDocument;
class Scene3d;
class View3d;
class IQueryObserver;
}  // namespace PlotDom

namespace MDom {
class IErrorReport;
}

namespace Graph3D {

class MCoordinateSystem3d;
class MScene;
class MFeedbackVectorizer;
class MProgressInfo;

// Told when the target of the view commands changes.
class IActiveSceneObserver {
public:
    virtual ~IActiveSceneObserver() = default;
    virtual void activeSceneChanged() = 0;
};

class MSceneCanvas : public MINode {
public:
    // The canvas's own scene thing: before the scenes draw, it copies the
    // annotation overlay into the frame buffer and resets the depth buffer,
    // once per frame (not again in later passes of a rendering technique).
    class MCanvasThing : public VRS::SceneThing {
    public:
        MCanvasThing();
        const char* className() const override { return "MCanvasThing"; }
        void setImage(VRS::Image* image);
        // The overlay goes to this viewport's origin.
        void setViewport(VRS::Viewport* v) { viewport = v; }
        void preEvaluate(VRS::Engine* engine) override;

    private:
        VRS::SO<VRS::FrameBufferGL> frameBuffer;
        VRS::SO<VRS::DepthBufferGL> depthBuffer;
        VRS::Viewport* viewport = nullptr;
    };

    // Playback as the plot views drive it.
    class MAnimationControl : public PlotDom::IAnimationControl {
    public:
        explicit MAnimationControl(MSceneCanvas* c) : owner(c) {}
        bool isAnimated() override { return owner->isAnimated(); }
        double beginTime() override { return owner->beginTime(); }
        double endTime() override { return owner->endTime(); }
        double currentTime() override { return owner->currentTime(); }
        void setTime(double t) override { owner->setTime(t); }
        void setNextStep() override { owner->setNextStep(); }
        void setPreviousStep() override { owner->setPreviousStep(); }
        bool isRunning() override { return owner->isRunning(); }
        void startAnimation() override { owner->startAnimation(); }
        void stopAnimation() override { owner->stopAnimation(); }
        void setAnimationSpeed(double s) override { owner->setAnimationSpeed(s); }
        void observeAnimation(PlotDom::IAnimationObserver* o) override
        {
            owner->observeAnimation(o);
        }
        void unobserveAnimation(PlotDom::IAnimationObserver* o) override
        {
            owner->unobserveAnimation(o);
        }

    private:
        MSceneCanvas* owner;
    };

    // One camera step of the active scene: 1 turn right, 2 left, 3 tilt
    // down, 4 up, 5 zoom in, 6 out.
    enum MoveCameraCmd {
        CameraTurnRight = 1,
        CameraTurnLeft = 2,
        CameraTiltDown = 3,
        CameraTiltUp = 4,
        CameraZoomIn = 5,
        CameraZoomOut = 6
    };

    MSceneCanvas(MGLCanvas* canvas, PlotDom::PlotDocument* document, MDom::IErrorReport* report);
    ~MSceneCanvas() override;

    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement*, Mut::Token) override { return false; }
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                    Mut::Token tag) override;
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    bool animate(const double&) override { return false; }
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    VRS::Bounds boundingBox(VRS::Engine*) override { return VRS::Bounds(); }
    void buildSG() override;
    // A drag outside every scene selects the Canvas element.
    bool dragStart(int x, int y, VRS::ButtonEvent* event);
    bool dragMotion(int, int, VRS::MotionEvent*) { return false; }
    bool dragEnd(int, int, VRS::ButtonEvent*) { return false; }

    // Drops the tree and mirrors the document again.
    void parseDocument();
    void cleanUp();
    void afterBatchChanges() { parseDocument(); }
    void onEvent(MDom::DomEvent& event);
    bool updateElement(MDom::DomAttributeEvent& event);

    void setActiveScene(MScene* scene);
    // The last scene whose viewport holds the window position (origin top
    // left), edges included; none when no scene does.
    MScene* setActiveScene(int x, int y);
    MScene* getActiveScene() const { return activeScene.get(); }
    void observeActiveScene(IActiveSceneObserver* o) { activeSceneObserver = o; }
    void unobserveActiveScene(IActiveSceneObserver*) { activeSceneObserver = nullptr; }
    void observeQueryMode(PlotDom::IQueryObserver* o) { queryObserver = o; }
    void unobserveQueryMode(PlotDom::IQueryObserver*) { queryObserver = nullptr; }
    PlotDom::IQueryObserver* getQueryObserver() const { return queryObserver; }

    // Cameras and lights go into the coordinate system around the selection.
    bool canInsertElement(Mut::Token tag);
    void insertElement(Mut::Token tag);
    // The active scene's view, else every scene's: fitted to the contents,
    // or reset to its stored or default camera and fitted. A scene for which
    // computed answers true returns to the view it gives instead (null: the
    // default camera, fitted).
    using ComputedView = std::function<bool(MScene*, PlotDom::View3d*&)>;
    void resetViews(bool fitToContents, const ComputedView& computed = ComputedView());
    // Writes every scene's view and the current time as one undo step.
    void storeViews();

    bool canMoveCamera(MoveCameraCmd) const { return true; }
    void moveCamera(MoveCameraCmd cmd);
    // The camera-animation speed of every scene; playback keeps its own.
    void setDefAnimationSpeed(double s);

    // Playback over the Canvas element's time range.
    PlotDom::IAnimationControl* getAnimationControl() { return &animationControl; }
    bool isAnimated() const { return animated; }
    double beginTime() const { return animBegin; }
    double endTime() const { return animEnd; }
    double currentTime() const { return animTime; }
    // Clamped into the range; NaN shows the begin.
    void setTime(double t);
    void setNextStep();
    void setPreviousStep();
    bool isRunning() const { return running; }
    void startAnimation();
    void stopAnimation();
    void setAnimationSpeed(double s) { speed = s; }
    double getAnimationSpeed() const { return speed; }
    void observeAnimation(PlotDom::IAnimationObserver* o);
    void unobserveAnimation(PlotDom::IAnimationObserver* o);
    // Reads the range state after a rebuild or an incremental change and
    // shows the current time; the caller redraws.
    void setup();
    void setCurrentTime(double t);
    Mut::Token animationStyle() const;
    // One tick of the playback clock.
    void timeCallback();
    VRS::BehaviorCallback* getTimeBehavior() const { return timeBehavior.get(); }
    MManipulator* getManipulator() const { return manipulator.get(); }

    // Drawing on another canvas: answers the canvas current before, which
    // the caller hands back to restoreCanvas when restore is false.
    MGLCanvas* drawToCanvas(MGLCanvas* target, bool restore);
    void restoreCanvas(MGLCanvas* canvas);
    void renderOpaque(bool flag);
    // Captures the scene through the GL feedback buffer: 1 done, 0 failed,
    // 2 cancelled.
    int drawToVectorizer(MFeedbackVectorizer* vectorizer, MGLCanvasFactory* factory,
                         MProgressInfo* progress);
    // Floats of the first capture attempt and the most one attempt may use.
    static constexpr int FEEDBACK_SIZE = 100000;
    static constexpr int FEEDBACK_LIMIT = 1 << 26;

    // Layout: millimetres to pixels at the canvas's resolutions.
    void setMGLCanvasSize(bool update);
    VRS::Area unit2Pixel(const VRS::Area& mm) const;
    static int mmToPixels(double mm, int dpi);
    void getAbsCoordinates(int& x, int& y) const;
    void updateCanvas();
    void canvasChanged();
    void resizeCallback(VRS::InputEvent* event);
    bool isLastScene(const MScene* scene) const
    {
        return !scenes.empty() && scenes.back().get() == scene;
    }
    void for_each_child(const Mut::Token& attribute);
    // The largest viewport side drawn on this canvas.
    int viewportLimit(bool vertical) const;
    bool tooLarge(int w, int h) const;
    // The canvas size in pixels that the Canvas element asks for.
    const VRS::Area& getRequestedSize() const { return requestedSize; }

    MGLCanvas* getGLCanvas() const { return glCanvas; }
    PlotDom::PlotDocument* getDocument() const { return document.get(); }
    PlotDom::Canvas* getCanvasElement() const { return canvasElement.get(); }
    const std::vector<Mut::Ref<MScene>>& getScenes() const { return scenes; }
    VRS::Viewport* getViewport() const { return viewport.get(); }
    VRS::ColorBufferGL* getClearBuffer() const { return clearBuffer.get(); }
    VRS::PassThroughGL* getPassThrough() const { return passThrough.get(); }
    VRS::Image* getAnnotationImage() const { return annotationImage.get(); }
    const std::vector<long>& getSceneRects() const { return sceneRects; }
    double getScaleX() const { return scaleX; }
    double getScaleY() const { return scaleY; }
    bool isDrawing() const { return sceneThing->nodeState() != 0; }
    int parseCount() const { return parses; }
    int layoutCount() const { return layouts; }

    // Set by every change of the overlay or the scene placement unless the
    // layout is frozen while a layout switch rewrites the scene positions.
    void markLayout()
    {
        if (!layoutFrozen)
            layoutDirty = true;
    }
    bool layoutDirty = true;
    bool layoutFrozen = false;
    // Layout-change state of MScene::setLayoutAttr, kept per canvas.
    struct LayoutSwitch {
        bool known = false;
        bool relative = false;
        bool lastScene = false;
        int mask = 0;
    } layoutSwitch;

private:
    // Whether ask is true of some scene, asked in order over a copy of the
    // list (a scene may change it) until one is.
    bool anyScene(const std::function<bool(MScene*)>& ask);
    // Sets up, rebuilds and lays out again when a change was handled.
    bool rebuildIf(bool handled);
    // Lays the canvas out again when that is due, then redraws it at once.
    void redrawNow();
    // setTime without the redraw.
    void applyTime(double t);
    // Every scene to the current time.
    void animateScenes();
    // To the document's next animation time, or the one before when back.
    void step(bool back);

    class MDocObserver : public MDom::IDocObserver {
    public:
        explicit MDocObserver(MSceneCanvas* c) : owner(c) {}
        void unObserve(Mut::Token) override {}
        void beforeBatchChanges() override {}
        void afterBatchChanges() override { owner->afterBatchChanges(); }
        void onEvent(MDom::DomEvent& e) override { owner->onEvent(e); }

    private:
        MSceneCanvas* owner;
    };

    MScene* newScene(PlotDom::Scene3d* e);
    void markElement(PlotDom::PlotElement* e);

    MDocObserver* docObserver = nullptr;
    MAnimationControl animationControl{this};
    VRS::SO<VRS::BehaviorNode> canvasBehavior;
    VRS::SO<VRS::BehaviorCallback> timeBehavior;
    VRS::SO<MManipulator> manipulator;
    std::vector<PlotDom::IAnimationObserver*> animationObservers;
    VRS::SO<VRS::LightModelGL> lightModel;
    VRS::SO<VRS::PassThroughGL> passThrough;
    VRS::SO<MTransparentStyle> transparentStyle;
    VRS::SO<VRS::Viewport> viewport;
    MGLCanvas* glCanvas;
    std::vector<Mut::Ref<MScene>> scenes;
    Mut::Ref<MScene> activeScene;
    Mut::Ref<PlotDom::PlotDocument> document;
    Mut::Ref<PlotDom::Canvas> canvasElement;
    const MDom::Element* markedElement = nullptr;
    MDom::IErrorReport* errorReport;
    PlotDom::IQueryObserver* queryObserver = nullptr;
    IActiveSceneObserver* activeSceneObserver = nullptr;
    VRS::SO<VRS::ColorBufferGL> clearBuffer;
    VRS::Area requestedSize;
    MCanvasThing* canvasThing;
    VRS::SO<VRS::Image> annotationImage;
    // Clear rectangle, then one per scene: top, left, bottom, right in
    // canvas pixels, y down.
    std::vector<long> sceneRects;
    double scaleX = 1.0, scaleY = 1.0;
    bool animated = false;
    double speed = 1.0;
    bool running = false;
    double animBegin, animEnd;
    double lastTick = 0.0;
    double animTime;
    double direction = 0.0;
    int parses = 0;
    int layouts = 0;
};

class MScene : public MINode, public MIDragable {
public:
    MScene(MSceneCanvas* canvas, PlotDom::Scene3d* e);
    ~MScene() override;

    bool parseElement(PlotDom::Scene3d* e);

    bool isElement(const PlotDom::PlotElement* e) override;
    bool updateAttribute(Mut::Token attribute) override;
    bool updateElement(PlotDom::PlotElement* e, Mut::Token attribute) override;
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child,
                    Mut::Token tag) override;
    bool removeElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child) override;
    // The view's camera, then every coordinate system.
    bool animate(const double& t) override;
    bool updateSelection(PlotDom::PlotElement* e, bool selected) override;
    VRS::Bounds boundingBox(VRS::Engine*) override { return VRS::Bounds(); }
    void buildSG() override;
    void renderOpaque(bool flag);
    MAnimation* getAnimation() const { return animation.get(); }
    MSceneSynthesizerGL* getSynthesizer() const { return synthesizer.get(); }
    // Nothing draggable was hit: the scene is dragged and selects its element.
    bool dragStart(int x, int y, VRS::ButtonEvent* event) override;
    bool dragMotion(int, int, VRS::MotionEvent*) override { return false; }
    bool dragEnd(int, int, VRS::ButtonEvent*) override { return false; }

    // Places the viewport at area; off when it leaves the GL limits.
    void doLayout();
    // Keeps the layout frozen while a layout switch rewrites the positions.
    void setLayoutAttr(const Mut::Token& attribute);
    // The scene's rectangle from the document, in canvas pixels.
    VRS::Area getPreferredArea() const;
    // The position (canvas pixels, y up) lies in the viewport, edges included.
    bool hits(int x, int y) const;
    // Normalized device position of a canvas point: the viewport's edges
    // map to -1 and 1.
    VRS::Vector toDevice(int x, int y) const;
    // Picks at a canvas point (y up). Outside query mode the answer is the
    // draggable object hit; in query mode the canvas's query observer is
    // told the document position of the hit, or of no hit at the window
    // position (wx, wy), and the answer is none.
    MIDragable* performRayRequest(int x, int y, bool query, int wx, int wy);
    // Every node that may be picked carries this tag.
    static VRS::FilterTag* selectionFilterTag();
    MIDragable* findSelectedObject(const VRS::Shape* shape) override;
    // The coordinate-system node whose objects own the shape; null when none.
    MCoordinateSystem3d* findCoordinateSystem(const VRS::Shape* shape);

    PlotDom::Scene3d* getElement() const { return element.get(); }
    PlotDom::View3d* getViewElement() const { return viewElement.get(); }
    MSceneView* getView() const { return view.get(); }
    MSceneBackground* getBackground() const { return background.get(); }
    VRS::Viewport* getViewport() const { return viewport.get(); }
    VRS::PassThroughGL* getPassThrough() const { return passThrough.get(); }
    const VRS::Area& getArea() const { return area; }
    void setArea(const VRS::Area& a) { area = a; }
    double pixelAspect = 1.0;
    bool isDrawn() const { return sceneThing->nodeState() != 0; }

private:
    bool layoutPending = false;
    VRS::SO<MSceneView> view;
    Mut::Ref<MAnimation> animation;
    VRS::SO<VRS::Viewport> viewport;
    VRS::SO<VRS::ColorBufferGL> blendBuffer;
    VRS::SO<VRS::PassThroughGL> passThrough;
    VRS::SO<MSceneBackground> background;
    VRS::SO<MSceneSynthesizerGL> synthesizer;
    VRS::SO<VRS::RayRequest> rayRequest;
    Mut::Ref<PlotDom::Scene3d> element;
    Mut::Ref<PlotDom::View3d> viewElement;
    VRS::Area area;
};

}  // namespace Graph3D
