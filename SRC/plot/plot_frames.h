// Animation frames: the images of a library object and the matrices of a
// transformation, each placed in its owner's time span by its parameter
// value within the owner's ParameterBegin to ParameterEnd.
#ifndef PLOT_FRAMES_H
#define PLOT_FRAMES_H

#include "plot/plot_element.h"

#include <cmath>

namespace PlotDom {

// One step over frames in time order towards the next animation time after t
// (before t when backward): moves next to a nearer frame time, and says true
// once the frames have passed t and the rest cannot be nearer.
inline bool passNextFrameTime(double time, double t, bool backward, double& next)
{
    if (!backward) {
        if (time > t) {
            if (time < next)
                next = time;
            return true;
        }
    } else {
        if (!(time < t))
            return true;
        if (time > next)
            next = time;
    }
    return false;
}

// Whether the count children from first (first null: none) or the chain
// headed by newNodes hold a ParameterBegin or ParameterEnd.
bool touchesParameterRange(MDom::Node* first, unsigned count, MDom::Node* newNodes);
// The values of e's ParameterBegin and ParameterEnd children; false unless
// both are there and neither is NaN.
bool parameterRange(MDom::Node* e, double& begin, double& end);
// Empties the cached times of e's frames.
void clearFrameTimes(MDom::Node* e);

// The cached time of a frame.
class FrameTime {
public:
    void clearTime() { mTime = NaN(); }

protected:
    // The time of parameter value param mapped from the parameter range onto
    // the time span (timeBegin for an empty range); NaN for a NaN param.
    double frameTime(double param, double timeBegin, double timeEnd, double parameterBegin,
                     double parameterEnd);

    double mTime = NaN();  // NaN: not computed
};

// An object or transformation that owns frames: the parameter range that
// places them, and the times it outdates.
template <class Base>
class FramedElement : public Base {
public:
    using Base::Base;

    // A new or removed parameter bound outdates the frames' times; nothing
    // else does, so adding frames one by one stays linear.
    void replaceChildrenRaw(MDom::Node* first, unsigned count, MDom::Node* newNodes) override
    {
        bool const outdates = touchesParameterRange(first, count, newNodes);
        Base::replaceChildrenRaw(first, count, newNodes);
        if (outdates)
            parameterRangeChanged();
    }

    bool getParameterRange(double& begin, double& end) { return parameterRange(this, begin, end); }
    void parameterRangeChanged() { clearFrameTimes(this); }

protected:
    // Whether a frame may hold the next animation time after t (before t
    // when backward) within the time span: both ends numbers, t short of
    // the far one, and a parameter range, which it gives.
    bool mayHoldNextTime(double t, bool backward, double timeBegin, double timeEnd,
                         double& parameterBegin, double& parameterEnd)
    {
        if (std::isnan(timeBegin) || std::isnan(timeEnd))
            return false;
        if (backward ? !(timeBegin < t) : !(t < timeEnd))
            return false;
        return getParameterRange(parameterBegin, parameterEnd);
    }
};

}  // namespace PlotDom

#endif
