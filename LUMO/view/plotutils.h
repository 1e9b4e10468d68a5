// Small services of the plot views: the animation time dialog, the plot
// tool cursors and the size of a plot document.
#ifndef KALIX_LUMO_VIEW_PLOTUTILS_H
#define KALIX_LUMO_VIEW_PLOTUTILS_H

#include <QCursor>
#include <QDialog>
#include <QObject>

class QLineEdit;
class QWidget;

namespace PlotDom {
class PlotDocument;
}

// Asks for one animation time between begin and end (both included).
class AnimationTimeDlg : public QDialog {
    Q_OBJECT
public:
    AnimationTimeDlg(double begin, double end, double current, QWidget* parent);
    // The typed time; 0 when it is no number.
    double animationTime() const;

public slots:
    void validate();

private:
    double mBeginTime;
    double mEndTime;
    QLineEdit* mTimeEdit;
};

// The cursors of the interactive plot tools, made once and released when
// the last main window has closed.
class SetPlotCursor : public QObject {
    Q_OBJECT
public:
    static void move(QWidget* w);
    static void query(QWidget* w);
    static void rotate(QWidget* w);
    static void zoom(QWidget* w);
    static void zoomIn(QWidget* w);
    static void zoomOut(QWidget* w);
    static void zoomBox(QWidget* w);

    // The single object; made on first use, null after close().
    static SetPlotCursor* instance();
    static QCursor makeCursor(const QString& picture, const QString& mask, int hotX, int hotY);

public slots:
    void close();

private:
    SetPlotCursor();
    static void set(QWidget* w, QCursor SetPlotCursor::*which);

    static SetPlotCursor* gInstance;
    static bool gClosing;

    QCursor mMove;
    QCursor mQuery;
    QCursor mRotate;
    QCursor mZoom;
    QCursor mZoomIn;
    QCursor mZoomOut;
    QCursor mZoomBox;
};

// The canvas size of document in twips; false without a document or root.
bool getPlotDocumentExtent(PlotDom::PlotDocument* document, long& width, long& height);

#endif
