// Helpers of the dialog tests.
#ifndef KALIX_TESTS_KXDIALOGS_DIALOGS_TEST_H
#define KALIX_TESTS_KXDIALOGS_DIALOGS_TEST_H

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// The child of parent of type T (a button, a check box) with that text.
template <class T>
T* childWithText(QWidget* parent, const char* text)
{
    for (T* child : parent->findChildren<T*>())
        if (child->text() == QLatin1String(text))
            return child;
    return nullptr;
}

// Runs act on the modal dialog of type T once it is up (the dialog that
// the code under test is about to run). Polls until it shows; deleting the
// timer returned gives up waiting.
template <class T>
QTimer* whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
    return timer;
}

#endif
