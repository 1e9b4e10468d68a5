// A path edit with a "..." button that opens the file or folder dialog.
#ifndef KALIX_DIALOGS_KXFILEEDIT_H
#define KALIX_DIALOGS_KXFILEEDIT_H

#include <QWidget>

class QLineEdit;
class QPushButton;

class KxFileEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
public:
    enum Mode { File = 0, Directory = 1 };
    Q_ENUM(Mode)

    explicit KxFileEdit(QWidget* parent = nullptr);

    Mode mode() const { return mMode; }
    // The text of the edit as it stands.
    QString fileName() const;
    QLineEdit* lineEdit() const { return mEdit; }
    QPushButton* chooseButton() const { return mButton; }

public slots:
    void setMode(KxFileEdit::Mode mode) { mMode = mode; }
    void setFileName(const QString& name);
    void setFileFilter(const QString& filter) { mFilter = filter; }

signals:
    void fileNameChanged(const QString& name);

private slots:
    void chooseFile();

private:
    QLineEdit* mEdit;
    QPushButton* mButton;
    Mode mMode = File;
    QString mFilter;
};

#endif
