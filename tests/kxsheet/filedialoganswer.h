// Answers the file dialogs a test provokes: each time a visible file dialog
// is among the top-level widgets, the action runs on it (again on the next
// poll while it stays open). A dialog still open after the time limit is
// rejected, so that a test never hangs in it.
#ifndef KALIX_TESTS_FILEDIALOGANSWER_H
#define KALIX_TESTS_FILEDIALOGANSWER_H

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::function<void(QFileDialog*)> action, int limitMs = 10000)
    {
        QObject::connect(&mPoll, &QTimer::timeout, [this, action, limitMs] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                if (dialog != mSeen.data()) {
                    mSeen = dialog;
                    mClock.start();
                    titles << dialog->windowTitle();
                    filters << dialog->nameFilters().join(QStringLiteral(";;"));
                    saving << (dialog->acceptMode() == QFileDialog::AcceptSave);
                }
                if (mClock.elapsed() > limitMs)
                    dialog->reject();
                else
                    action(dialog);
                return;
            }
        });
        mPoll.start(20);
    }

    // Chooses the path and accepts. The name goes into the name field
    // itself: a visible dialog whose field has the focus ignores selectFile.
    static std::function<void(QFileDialog*)> choose(QString const& path)
    {
        return [path](QFileDialog* dialog) {
            QFileInfo const info(path);
            dialog->setDirectory(info.absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(info.fileName());
            else
                dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept(); // the file dialog checks the name
        };
    }

    QStringList titles;
    QStringList filters;
    QList<bool> saving;

private:
    QTimer mPoll;
    QElapsedTimer mClock;
    QPointer<QFileDialog> mSeen;
};

#endif
