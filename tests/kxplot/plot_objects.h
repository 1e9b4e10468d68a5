// Library objects under a coordinate system of a real plot document.
#ifndef TESTS_KXPLOT_OBJECTS_H
#define TESTS_KXPLOT_OBJECTS_H

#include "plot_fixture.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_point.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_scene.h"
#include "plot/plot_time_range.h"

#include <utility>

namespace PlotTest {

class ObjectFixture : public RealFixture {
protected:
    // A coordinate system in a new scene of its dimension, the scene linked
    // under the canvas without the check that keeps the canvas to scenes of
    // one dimension.
    PlotElement* system(Token tag = tok_CoordinateSystem2d)
    {
        PlotElement* scene = make(tag == tok_CoordinateSystem3d ? tok_Scene3d : tok_Scene2d);
        canvas->replaceChildrenRaw(nullptr, 0, scene);
        scene->afterParentChanged();
        return add(scene, tag);
    }
    ObjectBase* object(MDom::Node* parent, char const* type, Token tag = tok_Obj2d)
    {
        ObjectBase* o = make<ObjectBase>(tag);
        o->setAttributeString(tok_Type, type);
        parent->appendChild(o);
        return o;
    }
    ObjStyle* style(MDom::Node* parent, char const* type, std::vector<std::pair<Token, char const*>> values = {})
    {
        ObjStyle* s = make<ObjStyle>(tok_ObjStyle);
        s->setAttributeString(tok_Type, type);
        for (auto const& v : values)
            s->setAttributeString(v.first, v.second);
        parent->appendChild(s);
        return s;
    }
    // A parameter bound child with its value.
    PlotElement* bound(MDom::Node* parent, Token tag, double value)
    {
        PlotElement* b = make(tag);
        b->setAttribute(tok_Val, Mut::DoubleVariant(value));
        parent->appendChild(b);
        return b;
    }
    ImgBase* image(MDom::Node* parent, double param, Token tag = tok_Img2d)
    {
        ImgBase* img = make<ImgBase>(tag);
        if (param == param)
            img->setAttribute(tok_Param, Mut::DoubleVariant(param));
        parent->appendChild(img);
        return img;
    }
};

// Primitives in one image of one library object: a Curve2d under a 2D
// coordinate system, or a Surface under a 3D one.
template <bool Three>
class ImageFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        obj = Three ? object(system(tok_CoordinateSystem3d), "Surface", tok_Obj3d) : object(system(), "Curve2d");
        img = image(obj, NaN(), Three ? tok_Img3d : tok_Img2d);
    }
    // A new primitive of the tag, readied by prepare() and then put in the image.
    template <class T = PlotElement>
    T* primitive(Token tag)
    {
        T* p = make<T>(tag);
        prepare(p, tag);
        img->appendChild(p);
        return p;
    }
    virtual void prepare(PlotElement*, Token) {}

    // Sets the attribute's text on e, a primitive of the tag, and expects the
    // code and the report ("" for none; '*' stands for the tag). Returns the
    // case as the failure messages name it.
    std::string expectSet(PlotElement* e, Token tag, Token name, char const* text, int code, char const* report)
    {
        std::string const where = std::string(tag.text()) + " " + name.text() + "=" + text;
        reports().clear();
        EXPECT_EQ(domCode([&] { e->setAttributeString(name, text); }), code) << where;
        std::string expected = *report ? std::string("PlotDom error: ") + report : "";
        std::size_t const star = expected.find('*');
        if (star != std::string::npos)
            expected.replace(star, 1, tag.text());
        EXPECT_EQ(reports(), expected) << where;
        return where;
    }

    ObjectBase* obj = nullptr;
    ImgBase* img = nullptr;
};

} // namespace PlotTest

#endif
