// Export of a plot's display settings (axes, bounding box, box ratio, clip
// range, cameras, lights and background) as a JavaView display file.
#ifndef PLOT_JVD_WRITER_H
#define PLOT_JVD_WRITER_H

#include "plot/plot_jvx_writer.h"

namespace PlotDom {

class CoordinateSystemBase;
class CoordinateSystem2d;
class CoordinateSystem3d;
class SceneBase;
class Scene3d;

class JVDWriter : public JavaViewWriter {
public:
    explicit JVDWriter(PlotDocument* document) : JavaViewWriter(document) {}

    // The whole JVD document for the time; throws JavaViewExportError.
    void write(std::ostream* out, double time) override;

protected:
    // The viewing box (xmin, xmax, ymin, ymax, zmin, zmax; NaN where unset or
    // empty) and the longest of its known edges.
    void getViewBox(CoordinateSystemBase* system, bool is2d, double box[6], double& viewSize);
    void putAxes(CoordinateSystemBase* system, bool is2d, double box[6], bool& widen);
    void putAxisTitle(CoordinateSystemBase* system, Mut::Token titleTag);
    void putAxisBounds(double min, double max);
    void putHashUnit(CoordinateSystemBase* system, Mut::Token distanceTag, long ticksBetween);
    void putBndbox(CoordinateSystemBase* system, bool is2d);
    void putBoxRatio2d(CoordinateSystem2d* system, double box[6], double& sceneRatio);
    void putBoxRatio3d(Scene3d* scene, CoordinateSystem3d* system, double box[6]);
    void putClipRange(bool is2d, double box[6], double viewSize, bool widen);
    void putCameras2d(CoordinateSystem2d* system, double const box[6], double sceneRatio);
    void putCameras3d(CoordinateSystem3d* system, double const box[6], double viewSize);
    void putCamera(MDom::Node* cameraObject, double viewSize, bool& camerasOpen);
    void putLights(CoordinateSystem3d* system);
    void putLight(MDom::Node* lightObject, bool& lightsOpen);
    void putAutomaticLights(double const box[6]);
    void putBackground(SceneBase* scene);
    void putLightColorIntensity(RGBA color, double intensity);
    void putPosition(P3 const& p);
    void putInterest(P3 const& p);
};

}  // namespace PlotDom

#endif
