// The panes of the 2D structure elements between a coordinate system and
// the primitives: groups and transformations, objects, their frames, one
// transformation matrix, and the text primitive.
#ifndef RENDER2D_OBJECT_H
#define RENDER2D_OBJECT_H

#include "render2d/render2d_pane.h"

#include "mut/mut_ref.h"

namespace Graph2d {

class Plot2dCanvas;

// One Tr2d matrix: x' = a11 x + a12 y + sx, y' = a21 x + a22 y + sy.
class Plot2dTransform {
public:
    explicit Plot2dTransform(MDom::Node* tr);
    virtual ~Plot2dTransform() = default;

    virtual void apply(PlotDom::P2& p);
    virtual void apply(double& x, double& y);
    virtual double getTime();

    // The linear part only.
    void applyLinear(double& x, double& y) const;
    // Appends the matrix and the shift.
    void mappingKey(std::vector<double>& out) const;

private:
    double mSx = 0, mSy = 0;
    double mA11 = 1, mA12 = 0;
    double mA21 = 0, mA22 = 1;
    double mTime;
};

// A Group2d, or a transformation (Transform2d, Rotate2d, Translate2d,
// Scale2d) whose matrix in force wraps the drawing of its children.
class Plot2dGroup : public Plot2dMultiPane {
public:
    Plot2dGroup(MDom::Node* node, Plot2dPane* parent);
    ~Plot2dGroup() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override;
    void calcFramerect(Tark::Rect r) override;
    void ParseChilds() override;

    virtual MDom::Element* getPlotdomObject();

    // The matrix in force at time t: the last of the leading run not later
    // than t, else the first; null without matrices.
    Plot2dTransform* transformAt(double t) const;
    std::size_t transforms() const { return mTransforms.size(); }

private:
    std::vector<Plot2dTransform*> mTransforms;
};

// An Obj2d: its frames, shown by the animation time, and its title.
class Plot2dObject : public Plot2dMultiPane {
public:
    Plot2dObject(MDom::Node* node, Plot2dPane* parent);
    ~Plot2dObject() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    Plot2dPane* getUpperPaneOfType(char t) override;
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override;
    void calcFramerect(Tark::Rect r) override;
    void ParseChilds() override;

    virtual Tark::Color LineColor() { return mLineColor; }
    virtual long LineWidth() { return mLineWidth; }
    virtual MDom::Element* getPlotdomObject();
    // Null without a title text.
    virtual char const* getTitle();
    virtual void supressTitle(bool on) { mSupressTitle = on; }
    virtual bool supressTitle() { return mSupressTitle; }
    // The title's text, with its font and colour set on c; false without a
    // title to draw.
    bool titleSetup(Tark::Canvas* c, char const*& text, Mut::Token& hAlign, Mut::Token& justify);
    // Whether the visible object has a title that some frame gives no
    // vertical place: it then stands above the plot area.
    bool titleAbove();

private:
    Mut::Ref<MDom::Node> mTitle;
    Tark::Color mLineColor = Tark::Color::black;
    long mLineWidth = 0;
    bool mSupressTitle = false;
};

// One Img2d frame: shown from its time up to the next frame's.
class Plot2dImg : public Plot2dMultiPane {
public:
    Plot2dImg(MDom::Node* node, Plot2dPane* parent);

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void ParseChilds() override;
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    virtual void lifeEnd(double t) { mLifeEnd = t; }
    virtual double lifeEnd() { return mLifeEnd; }
    virtual void lifeStart(double t) { mLifeStart = t; }
    virtual double lifeStart() { return mLifeStart; }
    virtual MDom::Element* getPlotdomObject();

    // The pane of one primitive child, null for tags without one. The
    // primitive panes register here as they are built.
    typedef Plot2dMultiPane* (*PrimitiveMaker)(MDom::Node* node, Plot2dImg* frame);
    static void registerPrimitive(Mut::Token tag, PrimitiveMaker make);
    static Plot2dMultiPane* makePrimitive(MDom::Node* node, Plot2dImg* frame);
    // The maker of panes of type Pane.
    template <class Pane>
    static Plot2dMultiPane* make(MDom::Node* node, Plot2dImg* frame)
    {
        return new Pane(node, frame);
    }

private:
    // The title's anchor in the frame r: a given place in model values; an
    // open x by the alignment along the plot area, an open y in the rows
    // above it.
    Tark::Point titleAnchor(Tark::Rect r, Mut::Token hAlign);

    double mLifeStart;
    double mLifeEnd;
};

// A Text2d; the base of the header and footer panes.
class Plot2dTextPane : public Plot2dMultiPane {
public:
    Plot2dTextPane() : Plot2dMultiPane(nullptr, nullptr) {}
    Plot2dTextPane(MDom::Node* node, Plot2dPane* parent, int);

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override;
    void ParseChilds() override {}
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    virtual void SetAlignment(Mut::Token t);
    int alignment() const { return mAlignment; }

    // The angle in degrees for a rotation in radians under the stacked
    // transforms, brought into [0, 360) unless 0.
    static double textAngle(double rotation);

protected:
    int mAlignment = 0;  // 0 left, 1 right, 2 centred

private:
    Tark::Rect layout(Tark::Canvas* canvas, bool measureOnly);
};

}  // namespace Graph2d

#endif
