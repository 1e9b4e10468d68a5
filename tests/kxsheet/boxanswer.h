// Answers the message boxes a test provokes, noting what they said.
#ifndef KALIX_TESTS_BOXANSWER_H
#define KALIX_TESTS_BOXANSWER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class BoxAnswer {
public:
    // Clicks the button with the text (the default button when empty).
    explicit BoxAnswer(QString const& button = QString()) : mButton(button)
    {
        QObject::connect(&mPoll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            titles << box->windowTitle();
            icons << box->icon();
            QAbstractButton* chosen = box->defaultButton();
            for (QAbstractButton* b : box->buttons())
                if (!mButton.isEmpty() && plain(b->text()) == plain(mButton))
                    chosen = b;
            if (!chosen)
                chosen = box->buttons().value(0);
            defaults << (box->defaultButton() ? plain(box->defaultButton()->text()) : QString());
            chosen->click();
        });
        mPoll.start(10);
    }

    // Button texts without their shortcut marks.
    static QString plain(QString text) { return text.remove(QLatin1Char('&')); }

    QStringList texts;
    QStringList titles;
    QList<QMessageBox::Icon> icons;
    QStringList defaults;

private:
    QString mButton;
    QTimer mPoll;
};

#endif
