// The lights of a 3D coordinate system: a fixed automatic set, the light
// objects of the document, or none, as the scene's Lighting says.  The node
// sits above the coordinate system's content and axes, applies its lights
// before they are drawn and withdraws them afterwards.
#pragma once

#include "scene3d/scene3d_node.h"
#include "scene3d/scene3d_util.h"

#include "vrs/vrs_gl.h"

#include <vector>

namespace PlotDom {
class AmbientLight;
class DistantLight;
class Obj3d;
class PlotElement;
class PointLight;
class SpotLight;
}  // namespace PlotDom

namespace Graph3D {

class MCoordinateSystem3d;

class MLightNode : public VRS::SceneThing {
public:
    static constexpr double AMBIENT_LIGHT_INTENSITY = 0.25;
    static constexpr double DISTANT_LIGHT_INTENSITY = 0.4;
    static constexpr double POINT_LIGHT_INTENSITY = 0.25;
    static constexpr double SPOT_LIGHT_INTENSITY = 0.5;
    static constexpr double SPOT_LIGHT_ANGLE = 45;  // degrees
    static const VRS::Color LIGHT_COLOR;

    // The node of one light object; it copies the light element of the
    // current frame into its library light.
    class MLight : public MUndrawnObj3d {
    public:
        // The leaf classes bind the element once their library light exists.
        MLight();

        bool updateAttribute(Mut::Token attribute) override;

        void parseElement(PlotDom::Obj3d* object);
        // The element itself, or the light element of the shown frame.
        bool matches(const PlotDom::PlotElement* e) const;
        bool getCameraCoordinates() const { return cameraCoordinates; }
        virtual VRS::Light* getLight() const = 0;

    protected:
        // The light element of frame n (from 1); null without one.
        PlotDom::PlotElement* frameLight(long n) const;
        // Colour and intensity of a frame; i clamped to 0..1.
        static void colorOf(PlotDom::PlotElement* light, VRS::Color& c, double& i);
        // Point, distant and spot lights: colours, intensity, camera flag.
        void applyCommon(PlotDom::PlotElement* light, VRS::Light* target);

        bool cameraCoordinates = false;
    };

    // A light of library class L copied from light elements of class E:
    // make() gives the library light, apply() copies one frame's element.
    template <class L, class E>
    class MLightOf : public MLight {
    public:
        explicit MLightOf(PlotDom::Obj3d* object);
        bool setCurrentImage(long n) override;
        VRS::Light* getLight() const override { return light.get(); }

    private:
        static L* make();
        void apply(E* e);

        VRS::SO<L> light;
    };
    using MAmbientLight = MLightOf<VRS::AmbientLight, PlotDom::AmbientLight>;
    using MDistantLight = MLightOf<VRS::DistantLight, PlotDom::DistantLight>;
    using MPointLight = MLightOf<VRS::PointLight, PlotDom::PointLight>;
    using MSpotLight = MLightOf<VRS::SpotLight, PlotDom::SpotLight>;

    MLightNode(MSceneCanvas* canvas, MCoordinateSystem3d* system);
    ~MLightNode() override;
    const char* className() const override { return "MLightNode"; }

    // Empties the node but for the light model at its front.
    void clear() override;
    void buildSG();
    void preEvaluate(VRS::Engine* engine) override;
    void postEvaluate(VRS::Engine* engine) override;

    // The node of a light object by its Type; null for other types.
    static MLight* factory(PlotDom::Obj3d* object);
    void addLight(PlotDom::Obj3d* object);
    void removeLight(const PlotDom::Obj3d* object);

    // With a child: its light node; without, tag asks for a new light object.
    bool addElement(PlotDom::PlotElement* parent, PlotDom::PlotElement* child, Mut::Token tag);
    bool removeElement(PlotDom::PlotElement*, Mut::Token) { return false; }
    bool updateElement(PlotDom::PlotElement* element, Mut::Token attribute);
    // Automatic, Explicit or None; false for anything else.
    bool updateAttribute(Mut::Token lighting);
    bool updateSelection(PlotDom::PlotElement* element, bool selected);
    bool animate(const double& time);

    // Insert a new light object of each kind into the document.
    bool addAmbientLight();
    bool addDistantLight();
    bool addPointLight();
    bool addSpotLight();

    // The owner going away leaves the node unbound but drawable.
    void setCoordinateSystem(MCoordinateSystem3d* system) { coordinateSystem = system; }
    VRS::LightModelGL* getLightModel() const { return lightModel.get(); }
    const std::vector<Mut::Ref<MLight>>& getDocumentLights() const { return documentLights; }
    const std::vector<VRS::SO<VRS::Light>>& getAutomaticLights() const { return automaticLights; }
    int getMaxLights() const { return maxLights; }
    void setMaxLights(int n) { maxLights = n; }
    bool getLightingOn() const { return lightingOn; }
    bool getAutomaticLighting() const { return automaticLighting; }
    // The document lights the last preEvaluate applied, in order.
    const std::vector<MLight*>& getAppliedLights() const { return applied; }

private:
    using Option = MObjectOption;
    // Builds the object of kind type with its options and light element
    // attributes, makes its node and appends it to the coordinate system.
    bool insertLight(int type, const std::vector<Option>& options,
                     const std::vector<std::pair<int, std::string>>& attributes);
    MLight* find(const PlotDom::PlotElement* e) const;
    VRS::Bounds viewingBox() const;

    MCoordinateSystem3d* coordinateSystem;
    VRS::SO<VRS::LightModelGL> lightModel;
    int maxLights = 0;
    std::vector<Mut::Ref<MLight>> documentLights;
    std::vector<VRS::SO<VRS::Light>> automaticLights;
    bool lightingOn = false;
    bool automaticLighting = false;
    std::vector<MLight*> applied;
};

}  // namespace Graph3D
