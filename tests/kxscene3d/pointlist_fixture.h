// Plot documents read from text, a scene canvas over them drawn into an
// image, and lookups of the nodes of point-list primitives.
#ifndef KXSCENE3D_POINTLIST_FIXTURE_H
#define KXSCENE3D_POINTLIST_FIXTURE_H

#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_tokens.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace PointListTest {

using namespace Graph3D;

inline Mut::Ref<PlotDom::PlotDocument> load(const std::string& content) {
    const std::string xpd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" Height=\"50\" "
                            "Layout=\"Absolute\">" + content + "</Canvas>\n";
    Scene3dTest::reports().clear();
    bool ok = false;
    Mut::Ref<PlotDom::PlotDocument> d = Scene3dTest::readXpd(xpd, &ok);
    if (!ok) {
        ADD_FAILURE() << "not read: " << Scene3dTest::reports() << "\n" << xpd;
        return Mut::Ref<PlotDom::PlotDocument>();
    }
    return d;
}

// One object with one frame holding the primitives, in a coordinate system
// whose viewing box is the cube from -1 to 1.
inline std::string frame(const std::string& primitives, const char* sceneAttrs = "") {
    return std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" ") + sceneAttrs +
           "><CoordinateSystem3d>"
           "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
           "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
           "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>"
           "<Obj3d Type=\"Surface\"><Img3d>" +
           primitives + "</Img3d></Obj3d></CoordinateSystem3d></Scene3d>";
}

using Scene3dTest::ImageWidget;

struct Scene {
    explicit Scene(const std::string& content)
        : doc(load(content)), sc(doc ? new MSceneCanvas(w.canvas(), doc.get(), nullptr) : nullptr) {}
    MCoordinateSystem3d* cs() const {
        return !sc || sc->getScenes().empty() ? nullptr
                                              : sc->getScenes()[0]->getView()->getFirstCoordinateSystem();
    }
    MImg3d* img() const {
        if (!cs() || cs()->getChildNodes().empty()) return nullptr;
        auto* obj = dynamic_cast<MObject3d*>(cs()->getChildNodes()[0].get());
        return obj && !obj->getFrames().empty() ? obj->getFrames()[0].get() : nullptr;
    }
    template <class T>
    T* node(std::size_t i = 0) const {
        MImg3d* f = img();
        return f && i < f->getChildNodes().size() ? dynamic_cast<T*>(f->getChildNodes()[i].get()) : nullptr;
    }
    // Drawn orthogonally from above (looking down z, y up), fitted to the
    // contents.
    QImage render(const char* png = nullptr) {
        sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
        sc->updateCanvas();
        sc->resetViews(true);
        MSceneView* v = sc->getScenes()[0]->getView();
        v->setProjection(true, false);
        v->setOrientation(VRS::Vector(0, 0, 10), VRS::Vector(0, 0, 0), VRS::Vector(0, 1, 0), true);
        v->viewFitContents();
        const VRS::Area size = sc->getRequestedSize();
        QImage img = w.renderPixmap(size.width, size.height).toImage();
        if (png) img.save(QString::fromLocal8Bit(qgetenv("KXSCENE3D_PNG_DIR")) + "/" + png);
        return img;
    }
    // The image pixel of a model point on the plane z = 0, scale being the
    // pixels per model unit.
    QPoint pixel(double x, double y, double scale) const {
        const VRS::Area a = sc->getScenes()[0]->getViewport()->getArea();
        const int height = sc->getRequestedSize().height;
        return QPoint(int(a.x + a.width / 2.0 + x * scale), int(height - (a.y + a.height / 2.0) - y * scale));
    }
    Mut::Ref<PlotDom::PlotDocument> doc;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
};

inline Mut::Token tok(const char* word) {
    return PlotDom::getToken(PlotDom::getTokenId(word));
}

// Sets an attribute from its text and tells the node, as a document edit does.
template <class Node, class Element>
bool edit(Node* node, Element* e, const char* name, const char* value) {
    e->setAttributeString(tok(name), value);
    return node->updateAttribute(tok(name));
}

inline bool isRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

// The pixels per model unit of a red run of length units through the image
// point c along its row (or its column).
inline double redScale(const QImage& img, QPoint c, double length, bool vertical = false) {
    const QPoint step = vertical ? QPoint(0, 1) : QPoint(1, 0);
    QPoint lo = c, hi = c;
    while (img.valid(lo - step) && isRed(img.pixel(lo - step))) lo -= step;
    while (img.valid(hi + step) && isRed(img.pixel(hi + step))) hi += step;
    return ((hi - lo).manhattanLength() + 1) / length;
}

}  // namespace PointListTest

#endif
