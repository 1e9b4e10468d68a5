// Small dialogs that ask for one value: a table size, the text width, the
// answer to an input request of the kernel.
#ifndef KALIX_DIALOGS_INPUTDIALOGS_H
#define KALIX_DIALOGS_INPUTDIALOGS_H

#include <QDialog>

class LineEdit;
class PlainTextEdit;

class InsertTableDlg : public QDialog {
    Q_OBJECT
public:
    InsertTableDlg(int rows, int columns, QWidget* parent = nullptr);

    // 0 when the field holds no number.
    int rows() const;
    int columns() const;

private:
    LineEdit* mRowsEdit;
    LineEdit* mColumnsEdit;
};

class TextWidthDlg : public QDialog {
    Q_OBJECT
public:
    TextWidthDlg(long width, QWidget* parent = nullptr);

    // 0 unless the field holds a number greater than 0.
    long textWidth() const;

private:
    LineEdit* mWidthEdit;
};

class InputDlg : public QDialog {
    Q_OBJECT
public:
    // An empty prompt asks for a command, or in text mode for text.
    InputDlg(const QString& prompt, bool text, QWidget* parent = nullptr);

    QString input() const;

private:
    PlainTextEdit* mInputEdit;
};

#endif
