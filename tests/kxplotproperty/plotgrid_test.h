// Shared pieces of the property grid tests: a plot document read from XML
// with the grid's model over it, finding its elements and rows, answering
// message boxes and building points.
#ifndef TESTS_KXPLOTPROPERTY_PLOTGRID_TEST_H
#define TESTS_KXPLOTPROPERTY_PLOTGRID_TEST_H

#include "lumo_test.h"
#include "render2d_test.h"

#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesimpl.h"
#include "LUMO/property/plotpropertiesview.h"
#include "dom/mdom_range.h"
#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace LumoTest {

// The element tagged tag under from, depth first, after skipping skip of
// them; null when there is none.
inline MDom::Element* findCounting(MDom::Node* from, Mut::Token tag, int& skip)
{
    for (MDom::Node* n = from->firstChild(); n; n = n->nextSibling()) {
        if (n->nodeName() == tag && n->asElement() && skip-- == 0)
            return n->asElement();
        if (MDom::Element* e = findCounting(n, tag, skip))
            return e;
    }
    return nullptr;
}

inline MDom::Element* find(MDom::Node* from, Mut::Token tag, int skip = 0)
{
    return findCounting(from, tag, skip);
}

// The first child of e tagged tag, with Opt opt unless opt is null; null
// when there is none.
inline MDom::Element* optChild(MDom::Element* e, Mut::Token tag, Mut::Token opt = Mut::Token())
{
    for (MDom::Node* n = e->firstChild(); n; n = n->nextSibling()) {
        MDom::Element* c = n->asElement();
        if (!c || c->nodeName() != tag)
            continue;
        if (!opt.isNull()) {
            if (!c->hasAttribute(PlotDom::tok_Opt))
                continue;
            const Mut::Variant v = c->getAttribute(PlotDom::tok_Opt);
            const Mut::TokenVariant* t = Mut::dynamicCast<Mut::TokenVariant>(&v);
            if (!t || t->val() != opt)
                continue;
        }
        return c;
    }
    return nullptr;
}

// Runs act; every message box that comes up meanwhile is read and answered
// with OK. The texts read, in order.
inline QStringList answeringBoxes(const std::function<void()>& act)
{
    QStringList boxes;
    ModalWatcher watcher([&](QWidget* w) {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(w)) {
            boxes << box->windowTitle() + ": " + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    act();
    return boxes;
}

// A point of a Points2d list, its colour given by texts too.
inline Points2dProperty::Point p2(const QString& x, const QString& y, const QString& r = QString(),
                                  const QString& g = QString(), const QString& b = QString(),
                                  const QString& a = QString())
{
    Points2dProperty::Point p;
    p.x = x, p.y = y, p.red = r, p.green = g, p.blue = b, p.alpha = a;
    return p;
}

// A plot read from XML, the grid's model over it and a way to find rows.
struct PlotGridTest : ::testing::Test {
    void TearDown() override { model.setDocument(nullptr); }

    // Reads xml into the document and sets the model over it.
    void load(const std::string& xml)
    {
        R2dTest::readInto(doc, xml);
        model.setDocument(doc);
    }
    // Drops the grid, the selection and the document, then loads xml into a
    // new one.
    void reload(const std::string& xml)
    {
        model.setDocument(nullptr);
        selection = nullptr;
        doc = new PlotDom::PlotDocument;
        load(xml);
    }
    // Selects e and holds the selection as a plot view does.
    void select(MDom::Element* e)
    {
        doc->selectElement(e);
        selection = doc->firstSelectedRange();
    }
    // The first property row titled title, depth first.
    QModelIndex row(const QString& title, const QModelIndex& parent = QModelIndex())
    {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            if (i.data().toString() == title && model.rowCount(i) == 0)
                return i;
            const QModelIndex inner = row(title, i);
            if (inner.isValid())
                return inner;
        }
        return QModelIndex();
    }
    // The property of that row as a P; null when there is none or it is not one.
    template <class P = PlotProperty>
    P* property(const QString& title)
    {
        const QModelIndex i = row(title);
        return i.isValid()
                   ? dynamic_cast<P*>(static_cast<PlotPropertyNode*>(i.internalPointer())->asProperty())
                   : nullptr;
    }
    // Shows the grid 420 pixels wide and waits until it is the active window.
    static void showActive(PlotPropertiesView& view, int height = 600)
    {
        view.resize(420, height);
        view.expandAll();
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    // The value cell beside a title cell.
    static QModelIndex value(const QModelIndex& title) { return title.sibling(title.row(), 1); }
    // Brings the cell into view and clicks it, as a user opens its editor.
    static void click(PlotPropertiesView& view, const QModelIndex& i)
    {
        view.scrollTo(i);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(i).center());
        QTest::qWait(20);
    }
    // Undoes every step; how many there were.
    int undoSteps()
    {
        int n = 0;
        while (doc->canUndo()) {
            doc->undo();
            ++n;
        }
        return n;
    }

    Mut::Ref<PlotDom::PlotDocument> doc = new PlotDom::PlotDocument;
    Mut::Ref<MDom::Range> selection;
    PlotPropertiesModel model;
};

} // namespace LumoTest

#endif
