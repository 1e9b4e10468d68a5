/*
 * Checks how a frame's Param becomes a time: the object's parameter bounds are mapped linearly
 * onto its TimeBegin and TimeEnd, and a style supplies a time bound that the object lacks. An
 * image caches its time, so the tests read it, change something it depends on and read it again.
 * On top of that the document steps from frame time to frame time, which needs a TimeRange on the
 * canvas. NaN means that there is no time, and it is not reported as an error.
 */
#include "plot_objects.h"

#include <cmath>

using namespace PlotTest;

namespace {

class Frames : public ObjectFixture {
protected:
    // An object over parameter 0..1 and time 0..10.
    ObjectBase* animated(MDom::Node* cs, double parameterBegin = 0, double parameterEnd = 1)
    {
        // The time bounds are attributes of the object, while the parameter bounds are child
        // elements with a Val. A change to either kind must reach the images.
        ObjectBase* o = object(cs, "Curve2d");
        o->setAttributeString(tok_TimeBegin, "0");
        o->setAttributeString(tok_TimeEnd, "10");
        bound(o, tok_ParameterBegin, parameterBegin);
        bound(o, tok_ParameterEnd, parameterEnd);
        return o;
    }
};

} // namespace

TEST_F(Frames, TimeMapsTheParameterOntoTheObjectsTimeSpan)
{
    PlotElement* cs = system();
    ObjectBase* o = animated(cs);
    // The line through both bounds is not cut off at its ends: with 0..1 mapped onto 0..10, a
    // parameter of 2 gives 20 and -1 gives -10.
    struct {
        double param, time;
    } const cases[] = {{0.25, 2.5}, {2, 20}, {-1, -10}, {0, 0}, {1, 10}};
    for (auto const& c : cases)
        EXPECT_EQ(image(o, c.param)->getTime(), c.time) << c.param;
    // Bounds that run downwards are legal: (0.25 - 1) / (0 - 1) is 0.75, hence 7.5.
    ObjectBase* reversed = animated(cs, 1, 0);
    EXPECT_EQ(image(reversed, 0.25)->getTime(), 7.5);

    Mut::Ref<ImgBase> fresh = make<ImgBase>(tok_Img2d);
    EXPECT_TRUE(std::isnan(fresh->getTime()));
    EXPECT_EQ(xml(fresh), "<Img2d></Img2d>");
    fresh->setAttribute(tok_Param, Mut::DoubleVariant(0.5));
    EXPECT_TRUE(std::isnan(fresh->getTime())); // no object above
    // A NaN parameter passes through to the time even though the object has good ranges.
    EXPECT_TRUE(std::isnan(image(o, NaN())->getTime()));
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Frames, TinyParameterRangesGiveTimeBeginUncached)
{
    Mut::Ref<ImgBase> img = make<ImgBase>(tok_Img2d);
    img->setAttribute(tok_Param, Mut::DoubleVariant(0.5));
    // The distance from 1 to the next larger double. A parameter range this narrow, in either
    // direction, is treated like an empty one and gives TimeBegin instead of a division by almost
    // nothing.
    double const eps = std::ldexp(1.0, -52);
    EXPECT_EQ(img->getTime(3, 10, 1, 1), 3);
    EXPECT_EQ(img->getTime(3, 10, 1, 1 + eps), 3);
    EXPECT_EQ(img->getTime(3, 10, 0, -eps), 3);
    // Nothing was cached: the next range is used.
    EXPECT_EQ(img->getTime(0, 10, 0, 1), 5);
    // Cached now: other arguments are not looked at.
    EXPECT_EQ(img->getTime(0, 20, 0, 1), 5);
    // A new image is needed because the first one has cached its time. The range here is 2^-51,
    // twice the limit, so it is divided through, and 0.5 as its upper end must move away from
    // TimeBegin.
    Mut::Ref<ImgBase> other = make<ImgBase>(tok_Img2d);
    other->setAttribute(tok_Param, Mut::DoubleVariant(0.5));
    EXPECT_NE(other->getTime(0, 10, 0.5 - std::ldexp(1.0, -51), 0.5), 0);
}

TEST_F(Frames, ChangedRangesShowInTheNextTime)
{
    PlotElement* cs = system();
    ObjStyle* s = style(cs, "Default");
    ObjectBase* o = animated(cs);
    ImgBase* img = image(o, 0.5);
    EXPECT_EQ(img->getTime(), 5);
    o->setAttributeString(tok_TimeEnd, "20");
    EXPECT_EQ(img->getTime(), 10);
    // With the object's own value gone the style's 10 counts, so the span is 10..20 and its middle
    // is 15.
    o->removeAttribute(tok_TimeBegin);
    s->setAttributeString(tok_TimeBegin, "10");
    EXPECT_EQ(img->getTime(), 15);

    // The parameter bounds: a new Val, a new child, and their undo.
    PlotElement* end = dynamic_cast<PlotElement*>(o->findChild(tok_ParameterEnd));
    doc->newUndoTask();
    end->setAttribute(tok_Val, Mut::DoubleVariant(2));
    EXPECT_EQ(img->getTime(), 12.5);
    // Opening another task without an edit does not use up the undo: it still takes back the Val
    // of 2, and 12.5 becomes 15 again.
    doc->newUndoTask();
    doc->undo();
    EXPECT_EQ(img->getTime(), 15);
    PlotElement* other = make(tok_ParameterEnd);
    other->setAttribute(tok_Val, Mut::DoubleVariant(0.75));
    o->replaceChild(other, end);
    // The new child counts at once: 0.5 lies two thirds of the way to 0.75. With the bound
    // removed, or set to NaN, there is no time left.
    EXPECT_EQ(img->getTime(), 10 + (0.5 / 0.75) * 10);
    o->removeChild(other);
    EXPECT_TRUE(std::isnan(img->getTime()));
    bound(o, tok_ParameterEnd, NaN());
    EXPECT_TRUE(std::isnan(img->getTime()));
}

// Frames appended one by one do not rescan their siblings: 200,000 of them
// load at once, and each keeps the time of its parameter.
TEST_F(Frames, ManyFramesAppendWithoutRescanningTheirSiblings)
{
    ObjectBase* o = animated(system());
    // No clock is read. If each append walked over the frames before it, the work would grow with
    // the square of this number and the test would drag on.
    int const frames = 200000;
    ImgBase* first = image(o, 0);
    EXPECT_EQ(first->getTime(), 0);
    ImgBase* last = nullptr;
    for (int i = 1; i <= frames; ++i)
        last = image(o, double(i) / frames);
    // The first frame was asked for its time before the others came, and the later appends must
    // not have disturbed it.
    EXPECT_EQ(first->getTime(), 0);
    EXPECT_EQ(last->getTime(), 10);
    canvas->appendChild(make(tok_TimeRange));
    EXPECT_EQ(doc->getNextAnimationTime(0, false), 10.0 / frames);
}

TEST_F(Frames, NextAnimationTimeStepsFromFrameToFrame)
{
    PlotElement* cs = system();
    ObjectBase* o = animated(cs);
    for (double p : {0.0, 0.25, 0.5})
        image(o, p);
    image(o, NaN()); // no time: passed over
    for (double p : {0.75, 1.0})
        image(o, p);
    // The frames are there but the canvas has no TimeRange yet, so there is no animation to step
    // through in either direction.
    EXPECT_TRUE(std::isnan(doc->getNextAnimationTime(2.5, false)));
    EXPECT_TRUE(std::isnan(doc->getNextAnimationTime(2.5, true)));

    canvas->appendChild(make(tok_TimeRange));
    // The frames stand at 0, 2.5, 5, 7.5 and 10. A step leaves the frame it starts on, so 2.5
    // leads to 5 or 0, and beyond the last or first frame the answer is NaN.
    struct {
        double t;
        bool backward;
        double next;
    } const cases[] = {{2.5, false, 5}, {9, false, 10}, {10, false, NaN()}, {2.5, true, 0},
                       {0.1, true, 0},  {0, true, NaN()}, {6, false, 7.5},  {6, true, 5}};
    for (auto const& c : cases) {
        double const next = doc->getNextAnimationTime(c.t, c.backward);
        // NaN is not equal to itself, so these cases need a check of their own.
        if (std::isnan(c.next))
            EXPECT_TRUE(std::isnan(next)) << c.t << " " << c.backward;
        else
            EXPECT_EQ(next, c.next) << c.t << " " << c.backward;
    }

    // A second object: the nearer of the two next frames.
    ObjectBase* second = animated(cs);
    image(second, 0.3);
    // The second object's frame stands at 3, nearer to 2.5 than the first one's 5. Going back from
    // 4 it also beats the first one's 2.5.
    EXPECT_EQ(doc->getNextAnimationTime(2.5, false), 3);
    EXPECT_EQ(doc->getNextAnimationTime(4, true), 3);
}

TEST_F(Frames, TimeRangeIsAFixedPairOfBounds)
{
    // A new range already has both bounds, 0 and 10. They can be changed but not removed, and the
    // element takes no children.
    TimeRange* r = make<TimeRange>(tok_TimeRange);
    canvas->appendChild(r);
    EXPECT_EQ(xml(r), "<TimeRange TimeBegin=\"0\" TimeEnd=\"10\"></TimeRange>");
    EXPECT_EQ(domCode([&] { r->appendChild(make(tok_Header)); }), 3);
    EXPECT_EQ(domCode([&] { r->removeAttribute(tok_TimeBegin); }), 3);
    EXPECT_TRUE(reports().empty()) << reports();
    r->setAttributeString(tok_TimeEnd, "nan");
    // There are no frames in this document. A step back from 1 lands on TimeBegin, while a step
    // forward has nothing but the nan TimeEnd before it.
    EXPECT_TRUE(std::isnan(doc->getNextAnimationTime(1, false)));
    EXPECT_EQ(doc->getNextAnimationTime(1, true), 0);
    r->setAttributeString(tok_TimeEnd, "0.1");
    Mut::Ref<MDom::Node> c = r->cloneNode(true);
    EXPECT_EQ(xml(c), "<TimeRange TimeBegin=\"0\" TimeEnd=\"0.1\"></TimeRange>");
    // Text that is no number fails with 12 here, not with the 15 of a VExpr's Val.
    EXPECT_EQ(domCode([&] { r->setAttributeString(tok_TimeBegin, "soon"); }), 12);
    EXPECT_EQ(domCode([&] { canvas->appendChild(make(tok_TimeRange)); }), 3);
}

TEST_F(Frames, ImagesHoldPrimitivesAndTitlePositions)
{
    PlotElement* cs = system();
    ObjectBase* o = object(cs, "Curve2d");
    // 0.1 + 0.2 is not exactly 0.3 as a double. The XML must spell out 0.30000000000000004 so that
    // reading it back gives the same frame.
    ImgBase* img2 = image(o, 0.1 + 0.2);
    EXPECT_EQ(domCode([&] { img2->appendChild(make(tok_Img2d)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Img2d' [parent 'Img2d']\n");
    reports().clear();
    EXPECT_FALSE(img2->allowedContentChild(tok_Mesh3d));
    EXPECT_TRUE(img2->allowedContentChild(tok_Pts2d));
    EXPECT_EQ(domCode([&] { img2->setAttributeString(tok_TitlePositionZ, "1"); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'TitlePositionZ' [node 'Img2d']\n");
    img2->setAttributeString(tok_TitlePositionX, "-2.5");
    img2->appendChild(make(tok_Pt2d));
    EXPECT_EQ(xml(img2), "<Img2d Param=\"0.30000000000000004\" TitlePositionX=\"-2.5\">"
                         "<Pt2d Position=\"0 0\"></Pt2d></Img2d>");
    Mut::Ref<MDom::Node> deep = img2->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(img2));
    // A shallow copy keeps the attributes and drops the point.
    Mut::Ref<MDom::Node> shallow = img2->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<Img2d Param=\"0.30000000000000004\" TitlePositionX=\"-2.5\"></Img2d>");
    img2->removeAttribute(tok_TitlePositionX);
    // NaN in the field stands for a position that is not set.
    EXPECT_TRUE(std::isnan(img2->titlePositionX));

    Mut::Ref<ImgBase> img3 = make<ImgBase>(tok_Img3d);
    img3->setAttributeString(tok_TitlePositionZ, "nan");
    // An explicit nan is still a set attribute and is written, so the field's value alone cannot
    // tell the two cases apart.
    EXPECT_TRUE(img3->hasAttribute(tok_TitlePositionZ));
    EXPECT_TRUE(img3->allowedContentChild(tok_Camera));
    EXPECT_TRUE(img3->allowedContentChild(tok_ClippingBox));
    EXPECT_FALSE(img3->allowedContentChild(tok_Pts2d));
    EXPECT_EQ(xml(img3), "<Img3d TitlePositionZ=\"nan\"></Img3d>");
}
