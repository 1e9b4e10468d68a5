// Finding the controls of a pane or dialog under test.
#ifndef KALIX_TESTS_STYLEPANES_PANE_CHILDREN_H
#define KALIX_TESTS_STYLEPANES_PANE_CHILDREN_H

#include <QObject>

// The first child of type T of parent for which test holds; null when none does.
template <class T, class Test>
T* childWhere(QObject const& parent, Test test)
{
    for (T* c : parent.findChildren<T*>())
        if (test(c))
            return c;
    return nullptr;
}

// The first child of type T whose text is text.
template <class T>
T* childWithText(QObject const& parent, QString const& text)
{
    return childWhere<T>(parent, [&](T* c) { return c->text() == text; });
}

// The first child of type T whose tool tip is toolTip.
template <class T>
T* childWithToolTip(QObject const& parent, QString const& toolTip)
{
    return childWhere<T>(parent, [&](T* c) { return c->toolTip() == toolTip; });
}

#endif
