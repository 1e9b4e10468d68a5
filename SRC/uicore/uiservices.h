// What the libraries below the shell ask of the application is a few small
// interfaces, each declared by the lowest library that uses it (these three
// here serve every library with windows): the user-interface data, context
// help, and the folder file dialogs start in. The shell implements them and
// installs itself while it lives; without a provider every use falls back
// as its helper says, so a library works (and is tested) without the shell.
#ifndef KALIX_UICORE_UISERVICES_H
#define KALIX_UICORE_UISERVICES_H

#include <QPixmap>
#include <QString>

class QIODevice;

// The one provider of the interface I, or null.
template <class I>
class Service {
public:
    static I* provider() { return sProvider; }
    static void install(I* provider) { sProvider = provider; }
    static void uninstall(I* provider)
    {
        if (sProvider == provider)
            sProvider = nullptr;
    }

private:
    static inline I* sProvider = nullptr;
};

// Pictures and files of the user-interface data.
class UiData : public Service<UiData> {
public:
    virtual ~UiData() = default;
    // A null pixmap when missing.
    virtual QPixmap uiPixmap(const QString& name) = 0;
    // New, the caller owns it; null when missing.
    virtual QIODevice* makeUIStream(const QString& name) = 0;

    // The same through the provider; without one nothing is found.
    static QPixmap pixmap(const QString& name);
    static QIODevice* stream(const QString& name);
};

// Context help: the buttons of dialogs shown or not, starting the mode, and
// the help window searching for a command or keyword (F1 of panes).
class ContextHelp : public Service<ContextHelp> {
public:
    virtual ~ContextHelp() = default;
    virtual bool showContextHelpButtons() const = 0;
    virtual void startContextHelpMode() = 0;
    virtual void showHelpCommand(const QString& name) = 0;

    // Through the provider; without one there are no buttons and no help.
    static bool buttonsShown();
    static void startMode();
    static void showCommand(const QString& name);
};

// The folder file dialogs start in, and recording the folder of a chosen
// file.
class FileDialogFolder : public Service<FileDialogFolder> {
public:
    virtual ~FileDialogFolder() = default;
    virtual QString defaultFileDir() = 0;
    virtual void setDefaultFileDir(const QString& filePath) = 0;

    // Through the provider; without one the dialog picks its own folder
    // (empty) and nothing is recorded.
    static QString start();
    static void remember(const QString& filePath);
};

#endif
