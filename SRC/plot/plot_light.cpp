/*
 * Gives each light class a table of property descriptors and sends copying, XML output, name
 * lookup and the refresh after a change of parent through these tables. A table holds just the
 * attributes its own class adds, so a method of a derived light deals with its own table and then
 * calls the version of its base class, down to AmbientLight. The descriptors of the whole chain
 * share the one attributeFlags word inherited from AmbientLight, which is why their masks must not
 * overlap.
 */
#include "plot/plot_light.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// An intensity: stored clamped to 0 .. 1 without a word; NaN stays.
class LightIntensityType : public MandatoryPropertyImpl<AmbientLight, DoubleTrait> {
public:
    using MandatoryPropertyImpl::MandatoryPropertyImpl;
    // Works in place through the reference: -0.5 becomes 0 and 1.5 becomes 1. Both comparisons are
    // false for NaN, so it falls through unchanged.
    void clampValue(double& v) override
    {
        if (v < 0)
            v = 0.0;
        else if (v > 1)
            v = 1.0;
    }
};

// The descriptors are function statics because the table stores their addresses, which must stay
// valid after insertAll returns. They hold pointers to members, not to one light, so a single set
// serves all objects of the class.
struct AmbientLightPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = AmbientLight;
        static LightIntensityType intensity(id_LightIntensity, 1.0, 0x1, &L::attributeFlags,
                                            &L::lightIntensity);
        static InheritedPropertyImpl<L, ColorTrait> color(id_LightColor, RGBA::White, 0x2,
                                                          &L::attributeFlags, &L::lightColor);
        put(intensity.token(), &intensity);
        put(color.token(), &color);
    }
};

struct PointLightPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = PointLight;
        static MandatoryPropertyImpl<L, P3Trait> position(id_Position, P3{0, 10, 0}, 0x8,
                                                          &L::attributeFlags, &L::position);
        // Masks 0x1 and 0x2 belong to AmbientLight's table, so this class takes 0x4 and 0x8 of the
        // same word.
        static InheritedPropertyImpl<L, BoolTrait> camera(
            id_CameraCoordinates, false, 0x4, &L::attributeFlags, &L::cameraCoordinates);
        put(position.token(), &position);
        put(camera.token(), &camera);
    }
};

struct DistantLightPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = DistantLight;
        static MandatoryPropertyImpl<L, P3Trait> target(id_Target, P3{0, 0, 0}, 0x10,
                                                        &L::attributeFlags, &L::target);
        put(target.token(), &target);
    }
};

struct SpotLightPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = SpotLight;
        // The default is pi / 12 radians, that is 15 degrees, and equals the initial value of
        // SpotLight::spotAngle; change both together.
        static MandatoryPropertyImpl<L, DoubleTrait> angle(id_SpotAngle, 0.2617993877991494, 0x20,
                                                           &L::attributeFlags, &L::spotAngle);
        put(angle.token(), &angle);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// AmbientLight

void AmbientLight::copyInto(AmbientLight* c)
{
    propertyTable<AmbientLightPropertyListMgr>().copyValues(this, c);
}

MDom::Node* AmbientLight::cloneNode(bool)
{
    // The clone is created with the same owner document, then the callback copies the attributes.
    // Each light class overrides cloneNode so that the copy has its own class and not that of a
    // base.
    return fillClone(new AmbientLight(ownerDocument()), [&](AmbientLight* c) { copyInto(c); });
}

void AmbientLight::afterParentChanged()
{
    propertyTable<AmbientLightPropertyListMgr>().updateProperties(this);
}

void AmbientLight::putAttributesXml(std::ostream& os)
{
    propertyTable<AmbientLightPropertyListMgr>().putXml(os, this);
}

Property* AmbientLight::propertyInfo(Mut::Token name) const
{
    return propertyTable<AmbientLightPropertyListMgr>().get(name);
}

// ---------------------------------------------------------------------------
// PointLight

void PointLight::copyInto(PointLight* c)
{
    propertyTable<PointLightPropertyListMgr>().copyValues(this, c);
    // Without this call the copy would keep its initial intensity and colour, since PointLight's
    // table does not list them.
    AmbientLight::copyInto(c);
}

MDom::Node* PointLight::cloneNode(bool)
{
    return fillClone(new PointLight(ownerDocument()), [&](PointLight* c) { copyInto(c); });
}

// DistantLight and SpotLight use this version too, as their own tables hold no inherited property.
// One added there would need an override that handles the new table and then calls this.
void PointLight::afterParentChanged()
{
    propertyTable<PointLightPropertyListMgr>().updateProperties(this);
    AmbientLight::afterParentChanged();
}

void PointLight::putAttributesXml(std::ostream& os)
{
    propertyTable<PointLightPropertyListMgr>().putXml(os, this);
    AmbientLight::putAttributesXml(os);
}

Property* PointLight::propertyInfo(Mut::Token name) const
{
    // A null result means the name is not in this class's table, and the search goes on in the
    // base class. LightColor asked of a SpotLight misses three tables before AmbientLight's finds
    // it.
    if (Property* p = propertyTable<PointLightPropertyListMgr>().get(name))
        return p;
    return AmbientLight::propertyInfo(name);
}

// ---------------------------------------------------------------------------
// DistantLight

void DistantLight::copyInto(DistantLight* c)
{
    propertyTable<DistantLightPropertyListMgr>().copyValues(this, c);
    PointLight::copyInto(c);
}

MDom::Node* DistantLight::cloneNode(bool)
{
    return fillClone(new DistantLight(ownerDocument()), [&](DistantLight* c) { copyInto(c); });
}

void DistantLight::putAttributesXml(std::ostream& os)
{
    propertyTable<DistantLightPropertyListMgr>().putXml(os, this);
    PointLight::putAttributesXml(os);
}

Property* DistantLight::propertyInfo(Mut::Token name) const
{
    if (Property* p = propertyTable<DistantLightPropertyListMgr>().get(name))
        return p;
    return PointLight::propertyInfo(name);
}

// ---------------------------------------------------------------------------
// SpotLight

MDom::Node* SpotLight::cloneNode(bool)
{
    // SpotLight has no copyInto of its own, so the callback does both steps. A plain copyInto(c)
    // here would resolve to DistantLight's and leave out spotAngle.
    return fillClone(new SpotLight(ownerDocument()), [&](SpotLight* c) {
        propertyTable<SpotLightPropertyListMgr>().copyValues(this, c);
        DistantLight::copyInto(c);
    });
}

void SpotLight::putAttributesXml(std::ostream& os)
{
    propertyTable<SpotLightPropertyListMgr>().putXml(os, this);
    DistantLight::putAttributesXml(os);
}

Property* SpotLight::propertyInfo(Mut::Token name) const
{
    if (Property* p = propertyTable<SpotLightPropertyListMgr>().get(name))
        return p;
    return DistantLight::propertyInfo(name);
}

}  // namespace PlotDom
