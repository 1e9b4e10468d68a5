/*
 * Puts a sheet's output questions and messages to the user in modal boxes. askInBox() only builds
 * the function that asks, and each call of it opens one box.
 */
#include "notebook/sheetoutput.h"

#include "uicore/dialoghelpers.h"

#include <QMessageBox>
#include <QPushButton>

Sheet::OutputAsk askInBox(QWidget* parent)
{
    // Holds the bare pointer, so parent must outlive the returned function.
    return [parent](Sheet::OutputQuestion const& question) {
        QMessageBox box(question.icon == Sheet::OutputQuestion::Warning ? QMessageBox::Warning
                                                                        : QMessageBox::Information,
                        messageBoxTitle(), question.text, QMessageBox::NoButton, parent);
        QPushButton* proceed = box.addButton(question.proceed, QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(question.cancel, QMessageBox::RejectRole);
        box.setDefaultButton(question.proceedIsDefault ? proceed : cancel);
        // Escape and closing the box count as cancel, so only a click on the proceed button
        // returns true.
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == proceed;
    };
}

bool showOutputResult(QWidget* parent, Sheet::OutputResult const& result)
{
    for (Sheet::OutputResult::Message const& message : result.messages) {
        if (message.kind == Sheet::OutputResult::Message::Error)
            QMessageBox::critical(parent, messageBoxTitle(), message.text, QMessageBox::Ok);
        else
            QMessageBox::warning(parent, messageBoxTitle(), message.text, QMessageBox::Ok);
    }
    // The messages do not decide this: a result with warnings can still be done.
    return result.ok;
}
