// One running front end per user: later starts hand their message to it.
#ifndef KALIX_SHELL_QTSINGLEAPPLICATION_H
#define KALIX_SHELL_QTSINGLEAPPLICATION_H

#include <QApplication>
#include <QString>

class QLocalServer;

// A QApplication that finds the running instance of the same id through a
// local socket in a per-user private folder. A message travels as a 4-byte
// big-endian length and UTF-8 text; the receiver answers one ack byte.
class QtSingleApplication : public QApplication {
    Q_OBJECT
public:
    QtSingleApplication(const QString& id, int& argc, char** argv, bool guiEnabled = true);
    ~QtSingleApplication() override;

    // The id of the instance that a start with these arguments and this
    // environment would share its windows with: base followed by a digest of
    // the user, the display (window system and its -display, DISPLAY or
    // WAYLAND_DISPLAY) and the settings home (HOME and XDG_CONFIG_HOME).
    // Starts on another display or with other settings get other ids. Call it
    // before the toolkit takes its options out of argv.
    static QString instanceId(const QString& base, int argc, char** argv);

    QString id() const { return mId; }
    // Path of the socket the running instance listens on.
    QString serverPath() const;

    // Hands the message to the running instance; true when it acknowledged
    // it within timeout milliseconds.
    bool sendMessage(const QString& message, int timeout = 5000);
    // Becomes the running instance. With activate set, a received message
    // raises the active window.
    bool initialize(bool activate = true);

    // Largest message accepted from a peer.
    static constexpr quint32 kMaxMessageBytes = 1u << 20;

signals:
    void messageReceived(const QString& message);

private slots:
    void acceptConnection();

private:
    QString mId;
    QLocalServer* mServer = nullptr;
    bool mActivate = false;
};

#endif
