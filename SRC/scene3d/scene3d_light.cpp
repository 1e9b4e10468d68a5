/*
 * Lights a 3D scene, either with a fixed built-in set or with the lights of the document. Each
 * document light is a node that copies the values of its current frame's light element into a
 * rendering light; MLightNode keeps these nodes in a list and pushes the active lights in
 * preEvaluate, then pops them in postEvaluate. The two calls share the list of applied lights and
 * the lighting flags, so they must come in pairs with no change of lighting mode in between. New
 * lights can also be created here, placed by the viewing box and inserted into the document.
 */
#include "scene3d/scene3d_light.h"

#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_util.h"

#include "scene3d/scene3d_qtcanvas.h"

#include "mut/mut_variant.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_img.h"
#include "plot/plot_light.h"
#include "plot/plot_object.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

namespace {

using PlotDom::getToken;

// Three conditions must hold: the node has an element, the object's style is visible, and the node
// itself is visible at the time shown. preEvaluate asks again on each drawing, so no visibility
// state is kept in the rendering light.
bool visibleLight(MLightNode::MLight* l)
{
    return l->getElement() && PlotDom::ObjectStyleGetter(l->getElement()).getVisible() &&
           l->getIsVisible();
}

// Light operations: lighting on, two-sided, normals rescaled.
constexpr int LIGHT_OPERATIONS =
    VRS::LightModelGL::Lighting | VRS::LightModelGL::TwoSided | VRS::LightModelGL::NormalizeNormals;

}  // namespace

const VRS::Color MLightNode::LIGHT_COLOR(1, 1, 1, 1);

// ---- MLight ----------------------------------------------------------------------

MLightNode::MLight::MLight() : MUndrawnObj3d(nullptr, nullptr) {}

void MLightNode::MLight::parseElement(PlotDom::Obj3d* object)
{
    bindAtCanvasTime(object);
}

bool MLightNode::MLight::updateAttribute(Mut::Token a)
{
    if (isToken(a, PlotDom::id_Visible) || isToken(a, PlotDom::id_VisibleBeforeBegin) ||
        isToken(a, PlotDom::id_VisibleAfterEnd)) {
        // Re-choose the frame: the visibility around the time range may differ.
        const double t = shownTime;
        currentImage = -1;
        animate(t);
    } else {
        // Selecting the same frame again runs apply once more, which copies the changed attribute
        // into the rendering light. Before a frame was chosen this does nothing.
        setCurrentImage(currentImage);
    }
    return true;
}

// Frame numbers start at 1 while getImage counts from 0, so frame 1 reads image 0. The light
// element is expected as the first child of its frame; a missing frame gives null.
PlotDom::PlotElement* MLightNode::MLight::frameLight(long n) const
{
    PlotDom::ImgBase* img = getImage(n - 1);
    return img ? dynamic_cast<PlotDom::PlotElement*>(img->firstChild()) : nullptr;
}

bool MLightNode::MLight::matches(const PlotDom::PlotElement* e) const
{
    if (!e)
        return false;
    if (e == element.get())
        return true;
    // Besides the object itself, the light element of the current frame counts as a match; the
    // elements of its other frames do not.
    return currentImage > 0 && e == frameLight(currentImage);
}

// The cast is unchecked, so callers must pass an element whose class has AmbientLight as a base.
// The intensity is clamped to 0..1: 1.7 becomes 1 and -0.2 becomes 0.
void MLightNode::MLight::colorOf(PlotDom::PlotElement* light, VRS::Color& c, double& i)
{
    auto* a = static_cast<PlotDom::AmbientLight*>(light);
    c = rgba2Color(a->lightColor);
    i = a->lightIntensity;
    if (i > 1)
        i = 1;
    // Written as a negated test so that NaN, for which every comparison is false, also becomes 0.
    if (!(i >= 0))
        i = 0;
}

void MLightNode::MLight::applyCommon(PlotDom::PlotElement* light, VRS::Light* target)
{
    VRS::Color c;
    double i;
    colorOf(light, c, i);
    // Kept on the node and not in the rendering light: preEvaluate reads it to choose the pass,
    // and so the matrix, in which the light is pushed.
    cameraCoordinates = static_cast<PlotDom::PointLight*>(light)->cameraCoordinates;
    target->setColor(c);
    target->setIntensity(i);
}

// The rendering light is made before the object is bound, because choosing a frame calls apply,
// which writes into it.
template <class L, class E>
MLightNode::MLightOf<L, E>::MLightOf(PlotDom::Obj3d* object) : light(make())
{
    parseElement(object);
}

// Frame 0 changes nothing; a frame without a light element of class E fails.
template <class L, class E>
bool MLightNode::MLightOf<L, E>::setCurrentImage(long n)
{
    // The upper bound is inclusive because frames are numbered from 1.
    if (!element || n < 0 || n > imageCount)
        return false;
    if (n == 0)
        return true;
    // On failure the rendering light keeps the values of the frame applied before.
    auto* e = dynamic_cast<E*>(frameLight(n));
    if (!e)
        return false;
    apply(e);
    return true;
}

template <>
VRS::AmbientLight* MLightNode::MAmbientLight::make()
{
    return new VRS::AmbientLight(VRS::Color(0.2), 1);
}

// An ambient light goes into the ambient colour and intensity, where the other kinds use
// applyCommon to set the main ones. The camera flag is left alone here.
template <>
void MLightNode::MAmbientLight::apply(PlotDom::AmbientLight* e)
{
    VRS::Color c;
    double i;
    colorOf(e, c, i);
    light->setAmbientColor(c);
    light->setAmbientIntensity(i);
}

// Point, distant and spot lights start with no ambient part.
template <>
VRS::DistantLight* MLightNode::MDistantLight::make()
{
    auto* l = new VRS::DistantLight(VRS::Vector(0, 0, -1), VRS::Color(1, 1, 1, 1), 0.5, 0.1);
    l->setAmbientIntensity(0);
    return l;
}

template <>
void MLightNode::MDistantLight::apply(PlotDom::DistantLight* e)
{
    applyCommon(e, light.get());
    // The vector runs from the target to the light: position (0, 0, 5) and target (0, 0, 0) give
    // (0, 0, 5). The spot light below uses the opposite sense.
    light->setDirection(toVector(e->position) - toVector(e->target));
}

template <>
VRS::PointLight* MLightNode::MPointLight::make()
{
    auto* l = new VRS::PointLight(VRS::Vector(0, 0, 0), VRS::Color(1, 1, 1, 1), 0.5, 0.1, 1, 0, 0);
    l->setAmbientIntensity(0);
    return l;
}

template <>
void MLightNode::MPointLight::apply(PlotDom::PointLight* e)
{
    applyCommon(e, light.get());
    light->setPosition(toVector(e->position));
}

template <>
VRS::SpotLight* MLightNode::MSpotLight::make()
{
    auto* l = new VRS::SpotLight(VRS::Vector(0, 0, 0), VRS::Vector(1, 0, 0), VRS::Color(1, 1, 1, 1),
                                 45, 10, 0.5, 0.05, 1, 1, 0);
    l->setAmbientIntensity(0);
    return l;
}

template <>
void MLightNode::MSpotLight::apply(PlotDom::SpotLight* e)
{
    applyCommon(e, light.get());
    // Half the opening, in degrees, kept within 1..90 (NaN becomes 1).
    double half = e->spotAngle * 0.5 * 180.0 / M_PI;
    // The element holds the full opening in radians: pi / 3 gives a half angle of 30, while 2 * pi
    // gives 180 and is cut to 90.
    if (half > 90)
        half = 90;
    if (!(half >= 1))
        half = 1;
    light->setSpotAngle(half);
    light->setPosition(toVector(e->position));
    light->setDirection(toVector(e->target) - toVector(e->position));
}

// The member templates are defined in this source file, so these instantiations supply them to
// other files. They have to follow the specialisations of make and apply, which must be declared
// before anything instantiates them.
template class MLightNode::MLightOf<VRS::AmbientLight, PlotDom::AmbientLight>;
template class MLightNode::MLightOf<VRS::DistantLight, PlotDom::DistantLight>;
template class MLightNode::MLightOf<VRS::PointLight, PlotDom::PointLight>;
template class MLightNode::MLightOf<VRS::SpotLight, PlotDom::SpotLight>;

// ---- MLightNode ------------------------------------------------------------------

MLightNode::MLightNode(MSceneCanvas* canvas, MCoordinateSystem3d* system)
    : coordinateSystem(system),
      lightModel(new VRS::LightModelGL(LIGHT_OPERATIONS, VRS::Color(0, 0, 0, 1)))
{
    automaticLights.emplace_back(
        new VRS::AmbientLight(VRS::Color(1, 1, 1, 1), AMBIENT_LIGHT_INTENSITY));
    // Direction and intensity of six white lights that form three opposite pairs, such as (5, 6,
    // -8) with (-5, -6, 8), so that surfaces facing away from one light are reached by another.
    // Their last argument, the ambient part, is 0, which leaves the ambient share to the light
    // above.
    const struct {
        double x, y, z, intensity;
    } distant[] = {{5, 6, -8, 0.5},  {-5, -6, 8, 0.6}, {-5, 6, -8, 0.2},
                   {5, -6, 8, 0.25}, {5, -6, -8, 0.2}, {-5, 6, 8, 0.25}};
    for (auto& d : distant)
        automaticLights.emplace_back(
            new VRS::DistantLight(VRS::Vector(d.x, d.y, d.z), LIGHT_COLOR, d.intensity, 0));
    // Without a GL canvas maxLights keeps its initial value; preEvaluate takes 0 or less as no
    // limit.
    if (canvas && canvas->getGLCanvas())
        maxLights = canvas->getGLCanvas()->maxLights;
    buildSG();
}

MLightNode::~MLightNode()
{
    documentLights.clear();
    automaticLights.clear();
}

// The light model is put back at once, so the node still has it after a clear. The lights are not
// children of the node and survive: preEvaluate pushes them from the two lists.
void MLightNode::clear()
{
    VRS::SceneThing::clear();
    append(lightModel.get());
}

void MLightNode::buildSG()
{
    clear();
}

// Chooses the class by the object's type. The caller owns the new node; null means that the object
// is null or no light, which addLight ignores.
MLightNode::MLight* MLightNode::factory(PlotDom::Obj3d* object)
{
    if (!object)
        return nullptr;
    const Mut::Token type = PlotDom::ObjectStyleGetter(object).getType();
    if (isToken(type, PlotDom::id_AmbientLight))
        return new MAmbientLight(object);
    if (isToken(type, PlotDom::id_SpotLight))
        return new MSpotLight(object);
    if (isToken(type, PlotDom::id_PointLight))
        return new MPointLight(object);
    if (isToken(type, PlotDom::id_DistantLight))
        return new MDistantLight(object);
    return nullptr;
}

void MLightNode::addLight(PlotDom::Obj3d* object)
{
    MLight* l = factory(object);
    if (!l)
        return;
    documentLights.push_back(Mut::Ref<MLight>(l));
}

void MLightNode::removeLight(const PlotDom::Obj3d* object)
{
    for (auto it = documentLights.begin(); it != documentLights.end(); ++it) {
        if ((*it)->matches(object)) {
            // Erasing invalidates the iterator, so the loop must end here; at most one light is
            // removed per call.
            documentLights.erase(it);
            return;
        }
    }
}

MLightNode::MLight* MLightNode::find(const PlotDom::PlotElement* e) const
{
    for (auto& l : documentLights)
        if (l->matches(e))
            return l.get();
    return nullptr;
}

// With a child, the existing object gets a light node, and the answer is true even if it is no
// light. Without one, the tag names the kind of light to create and insert into the document.
bool MLightNode::addElement(PlotDom::PlotElement*, PlotDom::PlotElement* child, Mut::Token tag)
{
    if (child) {
        addLight(dynamic_cast<PlotDom::Obj3d*>(child));
        return true;
    }
    if (isToken(tag, PlotDom::id_AmbientLight))
        return addAmbientLight();
    if (isToken(tag, PlotDom::id_SpotLight))
        return addSpotLight();
    if (isToken(tag, PlotDom::id_PointLight))
        return addPointLight();
    if (isToken(tag, PlotDom::id_DistantLight))
        return addDistantLight();
    return false;
}

bool MLightNode::updateElement(PlotDom::PlotElement* element, Mut::Token attribute)
{
    // Visibility is read when drawing.
    if (isToken(attribute, PlotDom::id_Visible))
        return true;
    MLight* l = find(element);
    return l && l->updateAttribute(attribute);
}

// Automatic and Explicit differ only in the flag that selects the list of lights. None switches
// off just the lighting operation, which either of the others turns on again. An unknown token
// changes nothing and returns false.
bool MLightNode::updateAttribute(Mut::Token lighting)
{
    if (isToken(lighting, PlotDom::id_Automatic)) {
        lightModel->enableOperation(LIGHT_OPERATIONS);
        automaticLighting = true;
        lightingOn = true;
    } else if (isToken(lighting, PlotDom::id_Explicit)) {
        lightModel->enableOperation(LIGHT_OPERATIONS);
        automaticLighting = false;
        lightingOn = true;
    } else if (isToken(lighting, PlotDom::id_None)) {
        lightModel->disableOperation(VRS::LightModelGL::Lighting);
        lightingOn = false;
    } else {
        return false;
    }
    return true;
}

bool MLightNode::updateSelection(PlotDom::PlotElement* element, bool)
{
    return find(element) != nullptr;
}

bool MLightNode::animate(const double& time)
{
    // The copied references keep the lights alive and the loop valid should documentLights change
    // while a light moves to another frame.
    for (auto& l : std::vector<Mut::Ref<MLight>>(documentLights))
        l->animate(time);
    return true;
}

void MLightNode::preEvaluate(VRS::Engine* engine)
{
    if (!engine) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    // Emptied even when lighting is off, so no entry from an earlier drawing is left over.
    applied.clear();
    if (!lightingOn)
        return;
    const VRS::Matrix inverse =
        coordinateSystem ? coordinateSystem->getInverseScalingMatrix() : VRS::Matrix();
    if (automaticLighting) {
        // The set stays fixed in the scene, undistorted by the axis scaling.
        engine->pushMatrices();
        // Multiplying by the inverse on the right cancels the axis scaling. It has to be in force
        // while the lights are pushed, and the old matrix returns right after, so the geometry is
        // still drawn scaled.
        engine->setModelviewMatrix(engine->modelviewMatrix() * inverse);
        for (auto& l : automaticLights)
            engine->push(l.get());
        engine->popMatrices();
        return;
    }
    // Pushes the visible lights of one coordinate kind, in list order, until the limit is reached.
    // Both passes count in the same list, and scene lights go first: with a limit of 8, six scene
    // lights leave room for two of four camera lights. Hidden lights take no place.
    auto applyPass = [&](bool camera) {
        for (auto& l : documentLights) {
            if (maxLights > 0 && int(applied.size()) >= maxLights)
                return;
            if (l->getCameraCoordinates() != camera || !visibleLight(l.get()))
                continue;
            engine->push(l->getLight());
            applied.push_back(l.get());
        }
    };
    applyPass(false);
    // Camera lights are placed in eye coordinates: undoing the scaling and
    // then the rest of the modelview leaves the identity.
    engine->pushMatrices();
    engine->setModelviewMatrix(VRS::Matrix());
    applyPass(true);
    engine->popMatrices();
}

// Reads the same flags as preEvaluate to find out which list was pushed. Changing them between the
// two calls would leave lights on the stacks or pop some that were not pushed.
void MLightNode::postEvaluate(VRS::Engine* engine)
{
    if (!engine) {
        VRS_REPORT("no engine", "engine");
        return;
    }
    if (!lightingOn)
        return;
    // Each class has its own stack: popping in push order is allowed, and
    // only what preEvaluate pushed comes off.
    if (automaticLighting) {
        for (auto it = automaticLights.rbegin(); it != automaticLights.rend(); ++it)
            engine->pop(it->get());
    } else {
        for (auto it = applied.rbegin(); it != applied.rend(); ++it)
            engine->pop((*it)->getLight());
    }
    applied.clear();
}

// Builds the object with its frame and light element, makes the node and then adds the object to
// the coordinate system. The result is true even when there is no coordinate system or no object
// could be made, in which case nothing is inserted.
bool MLightNode::insertLight(int type, const std::vector<Option>& options,
                             const std::vector<std::pair<int, std::string>>& attributes)
{
    PlotDom::CoordinateSystem3d* cs = coordinateSystem ? coordinateSystem->getElement() : nullptr;
    if (!cs)
        return true;
    MDom::Document* doc = cs->ownerDocument();
    Mut::Ref<MDom::Element> made(newOptionObject(doc, type, options));
    auto* obj = dynamic_cast<PlotDom::Obj3d*>(made.get());
    if (!obj)
        return true;
    Mut::Ref<MDom::Element> img(doc->createElement(getToken(PlotDom::id_Img3d)));
    Mut::Ref<MDom::Element> light(doc->createElement(getToken(type)));
    if (auto* pe = dynamic_cast<PlotDom::PlotElement*>(light.get()))
        for (auto& a : attributes)
            pe->setAttributeString(getToken(a.first), a.second.c_str());
    // The light must sit in the frame and the frame in the object before addLight, since the new
    // node looks for its element as the first child of a frame.
    img->appendChild(light.get());
    obj->appendChild(img.get());
    addLight(obj);
    cs->appendChild(obj);
    return true;
}

namespace {

// The local string owns the characters, so it has to live until they are copied into the result. A
// null text becomes an empty string.
std::string text(double x)
{
    const Mut::FixedStringBase<char> s = getFixedMString(x);
    return s.text() ? s.text() : "";
}

std::string text(const VRS::Vector& v)
{
    const Mut::FixedStringBase<char> s = getFixedMString(v);
    return s.text() ? s.text() : "";
}

// The options of a new light's object and the attributes of its light
// element, each value given once for both: the intensity, then what the
// calls add in turn.
struct NewLight {
    explicit NewLight(double intensity) { number(PlotDom::id_LightIntensity, intensity); }
    // Stores the value twice, as a numeric option for the object and as text for the light
    // element, so the two cannot differ. Returning the object itself lets calls be chained.
    NewLight& number(int id, double x)
    {
        options.push_back({id, x});
        attributes.emplace_back(id, text(x));
        return *this;
    }
    NewLight& position(const VRS::Vector& p)
    {
        return point(PlotDom::id_Position, p,
                     {PlotDom::id_PositionX, PlotDom::id_PositionY, PlotDom::id_PositionZ});
    }
    NewLight& target(const VRS::Vector& p)
    {
        return point(PlotDom::id_Target, p,
                     {PlotDom::id_TargetX, PlotDom::id_TargetY, PlotDom::id_TargetZ});
    }
    // The options take a point as three separate numbers, the attributes as a single text under
    // id. The array reference makes the compiler insist on exactly three coordinate ids.
    NewLight& point(int id, const VRS::Vector& p, const int (&xyz)[3])
    {
        options.insert(options.end(), {{xyz[0], p.x}, {xyz[1], p.y}, {xyz[2], p.z}});
        attributes.emplace_back(id, text(p));
        return *this;
    }
    std::vector<MObjectOption> options;
    std::vector<std::pair<int, std::string>> attributes;
};

}  // namespace

bool MLightNode::addAmbientLight()
{
    const NewLight l(AMBIENT_LIGHT_INTENSITY);
    return insertLight(PlotDom::id_AmbientLight, l.options, l.attributes);
}

namespace {

// The viewing box's upper corner, its centre and the middle of its face
// of largest y.
void boxPoints(const VRS::Bounds& b, VRS::Vector& u, VRS::Vector& m, VRS::Vector& t)
{
    // A box from (0, 0, 0) to (4, 2, 6) gives u (4, 2, 6), m (2, 1, 3) and t (2, 2, 3).
    const VRS::Vector l = b.getLLF();
    u = b.getURB();
    m = l + (u - l) * 0.5;
    t = VRS::Vector(m.x, u.y, m.z);
}

}  // namespace

// Without a coordinate system the default box is returned; positions computed from it go unused,
// because insertLight then stops before making anything.
VRS::Bounds MLightNode::viewingBox() const
{
    return coordinateSystem ? coordinateSystem->getViewingBox() : VRS::Bounds();
}

bool MLightNode::addDistantLight()
{
    VRS::Vector u, m, t;
    boxPoints(viewingBox(), u, m, t);
    NewLight l(DISTANT_LIGHT_INTENSITY);
    // The light sits in the middle of the face of largest y and aims at the centre, so it shines
    // straight along the y axis.
    l.position(t).target(m);
    return insertLight(PlotDom::id_DistantLight, l.options, l.attributes);
}

bool MLightNode::addPointLight()
{
    VRS::Vector u, m, t;
    boxPoints(viewingBox(), u, m, t);
    NewLight l(POINT_LIGHT_INTENSITY);
    l.position(u);
    return insertLight(PlotDom::id_PointLight, l.options, l.attributes);
}

bool MLightNode::addSpotLight()
{
    VRS::Vector u, m, t;
    boxPoints(viewingBox(), u, m, t);
    NewLight l(SPOT_LIGHT_INTENSITY);
    // The angle constant is in degrees but the attribute is in radians; MSpotLight's apply later
    // halves it and converts it back. A constant of 60 would arrive there as a half angle of 30.
    l.position(t).target(m).number(PlotDom::id_SpotAngle, degree2rad(SPOT_LIGHT_ANGLE));
    return insertLight(PlotDom::id_SpotLight, l.options, l.attributes);
}

}  // namespace Graph3D
