// What the notebook asks of the application: the kernel's program and
// arguments, watching its socket for input, and whether a window of this run
// shows a file.
#ifndef KALIX_NOTEBOOK_NOTEBOOKSERVICES_H
#define KALIX_NOTEBOOK_NOTEBOOKSERVICES_H

#include "uicore/uiservices.h"

#include <QByteArray>
#include <QList>
#include <QString>

class NotebookServices : public Service<NotebookServices> {
public:
    virtual ~NotebookServices() = default;
    virtual QString kernelExePath(bool defaultsOnly = false) = 0;
    virtual QList<QByteArray> kernelArguments() = 0;
    virtual void startKernelInput(int socket) = 0;
    virtual void stopKernelInput(int socket) = 0;
    virtual bool isDocumentOpen(const QString& path) = 0;
};

#endif
