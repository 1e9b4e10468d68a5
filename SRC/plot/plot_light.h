// Light sources of a 3D plot: ambient light, point light (adds a
// position), distant light (adds a target) and spot light (adds the cone's
// opening angle in radians).
#ifndef PLOT_LIGHT_H
#define PLOT_LIGHT_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

// Root of the light classes and owner of the flags word that they share. A derived light adds its
// bits to this word and must not declare a second one, because the descriptors here point at this
// member.
class AmbientLight : public PrimitiveBase {
public:
    explicit AmbientLight(MDom::Document* doc) : PrimitiveBase(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    Mut::Token tagName() const override { return getToken(id_AmbientLight); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    uint32_t attributeFlags = 0x1;  // LightIntensity
    double lightIntensity = 1.0;    // 0 .. 1
    RGBA lightColor = RGBA::Black;  // white or inherited once attached

protected:
    // Not virtual: a derived class hides it with a version taking its own type, which must call
    // this one for the intensity and colour.
    void copyInto(AmbientLight* c);
};

class PointLight : public AmbientLight {
public:
    // Sets the bit of the mandatory Position. The |= keeps the base constructor's 0x1, so the word
    // starts as 0x9.
    explicit PointLight(MDom::Document* doc) : AmbientLight(doc) { attributeFlags |= 0x8; }

    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    Mut::Token tagName() const override { return getToken(id_PointLight); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    P3 position{1, 1, 1};
    bool cameraCoordinates = false;

protected:
    void copyInto(PointLight* c);
};

class DistantLight : public PointLight {
public:
    // Adds the bit of the mandatory Target: 0x9 becomes 0x19.
    explicit DistantLight(MDom::Document* doc) : PointLight(doc) { attributeFlags |= 0x10; }

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_DistantLight); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    P3 target{0, 0, 0};

protected:
    void copyInto(DistantLight* c);
};

class SpotLight : public DistantLight {
public:
    // Adds the bit of the mandatory SpotAngle: 0x19 becomes 0x39. The mask must match the one in
    // SpotLight's property table.
    explicit SpotLight(MDom::Document* doc) : DistantLight(doc) { attributeFlags |= 0x20; }

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_SpotLight); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    double spotAngle = 0.2617993877991494;
};

}  // namespace PlotDom

#endif
