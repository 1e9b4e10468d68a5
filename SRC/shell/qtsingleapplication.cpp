/*
 * Lets one process listen on a local socket named after an id, while later starts with the same id
 * pass it a message and read back an ack. instanceId folds user, display and settings folders into
 * that id; serverPath turns it into a path inside a checked private folder. sendMessage and
 * initialize both use this path, so the two sides meet only if they compute the same id and
 * folder. acceptConnection then gathers each message, acknowledges it and emits messageReceived.
 */
#include "qtsingleapplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The per-user folder that holds the socket, made 0700 when missing. Empty
// when it is not a private folder of this user (a link, foreign owner or
// open mode): then no single-instance socket is used.
QString privateSocketDir()
{
    QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    QByteArray dir;
    // The temporary folder is shared between users, so the uid goes into the name: uid 1000 gets
    // "kalix-1000" there.
    if (!base.isEmpty())
        dir = base + "/kalix";
    else
        dir = QFile::encodeName(QDir::tempPath()) + "/kalix-" + QByteArray::number(uint(getuid()));
    // An existing folder is fine here, since the checks below decide whether it can be used. mkdir
    // makes only the last path component, so a missing parent ends in an empty result.
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st;
    // lstat looks at a link itself instead of following it, so a link fails S_ISDIR. The mask
    // refuses any group or other bit: 0700 passes, while 0750 leaves 050 and is refused.
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return QFile::decodeName(dir);
}

// The value of a toolkit option ("-name value", also with two dashes); null
// when it is not given.
QByteArray toolkitOption(int argc, char** argv, const char* name)
{
    QByteArray value;
    // Stopping one short of argc means a match has an argument after it; a trailing "-display" is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-')
            continue;
        if (arg[1] == '-')
            ++arg;
        // The value is skipped by ++i, so it is not read as an option itself. When an option is
        // repeated, the last one wins.
        if (qstrcmp(arg + 1, name) == 0)
            value = argv[++i];
    }
    return value;
}

// An X display name without its screen number and with the local host
// spelled one way: ":1", ":1.0" and "unix:1" name the same server.
QByteArray xDisplayServer(QByteArray name)
{
    if (name.startsWith("unix:"))
        name.remove(0, 4);
    int const colon = name.lastIndexOf(':');
    // The search for the dot starts at the colon, so dots in a host name survive: "box.lan:0.1"
    // becomes "box.lan:0". For "unix:1.0" the prefix goes first, leaving ":1.0" and then ":1".
    int const dot = name.indexOf('.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        name.truncate(dot);
    return name;
}

QByteArray canonicalPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, and then the cleaned path stands
    // in. For an existing folder, a link and its target give the same bytes and so the same id.
    QString const canonical = QFileInfo(path).canonicalFilePath();
    return QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(path) : canonical);
}

bool peerIsSameUser(QLocalSocket* socket)
{
    // The kernel supplies these credentials, not the peer's message. A failed query counts as
    // another user.
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

}  // namespace

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv, bool guiEnabled)
    : QApplication(argc, argv, guiEnabled),
      mId(id)
{}

QtSingleApplication::~QtSingleApplication() = default;

QString QtSingleApplication::instanceId(const QString& base, int argc, char** argv)
{
    // The window system as the toolkit will choose it, without its options.
    QByteArray platform = toolkitOption(argc, argv, "platform");
    // A null value means the option was not given, and only then is the environment asked.
    if (platform.isNull())
        platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = "xcb";
    if (platform.contains(':'))
        platform.truncate(platform.indexOf(':'));
    QByteArray display;
    // On other platforms display stays empty, so the platform name alone tells such starts apart.
    if (platform == "xcb") {
        display = toolkitOption(argc, argv, "display");
        if (display.isNull())
            display = qgetenv("DISPLAY");
        display = xDisplayServer(display);
    } else if (platform.startsWith("wayland")) {
        display = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty())
            display = "wayland-0";
    }
    // Each field has a label and its own line, so the values of neighbouring fields do not run
    // together.
    QByteArray key = "uid=" + QByteArray::number(uint(getuid()));
    key += "\nplatform=" + platform + "\ndisplay=" + display;
    key += "\nhome=" + canonicalPath(QDir::homePath());
    key += "\nconfig=" +
           canonicalPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // Keeps 16 of the 40 hex digits, which holds the socket path short; Unix limits the length of
    // such paths.
    QByteArray const digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return base + QLatin1Char('-') + QString::fromLatin1(digest.left(16));
}

QString QtSingleApplication::serverPath() const
{
    QString dir = privateSocketDir();
    if (dir.isEmpty())
        return QString();
    QString name = mId;
    // A slash in the id would name a subfolder that nobody creates, so "a/b" becomes the file
    // "a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QLatin1Char('/') + name;
}

// Blocks the caller, and each wait below gets the full timeout anew. False does not prove that the
// message was lost, because the ack alone may have come too late.
bool QtSingleApplication::sendMessage(const QString& message, int timeout)
{
    QString path = serverPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeout))
        return false;
    QByteArray text = message.toUtf8();
    uchar head[4];
    // The length counts UTF-8 bytes, not characters: "é" is sent with length 2.
    qToBigEndian(quint32(text.size()), head);
    socket.write(reinterpret_cast<const char*>(head), 4);
    socket.write(text);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeout))
            return false;
    if (!socket.waitForReadyRead(timeout))
        return false;
    char ack = 0;
    return socket.read(&ack, 1) == 1 && ack == 1;
}

bool QtSingleApplication::initialize(bool activate)
{
    // Set before the early return, so a repeated call can still change the flag on a running
    // server.
    mActivate = activate;
    if (mServer)
        return true;
    QString path = serverPath();
    if (path.isEmpty())
        return false;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // A socket left by a front end that died: nobody answers on it.
        QLocalSocket probe;
        probe.connectToServer(path);
        // An answer within 500 ms means a live instance owns the path, so its socket file must not
        // be removed.
        if (probe.waitForConnected(500)) {
            delete server;
            return false;
        }
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            delete server;
            return false;
        }
    }
    // Set only once listening works, so a non-null mServer marks the running instance and a failed
    // call can be repeated.
    mServer = server;
    connect(mServer, &QLocalServer::newConnection, this, &QtSingleApplication::acceptConnection);
    return true;
}

void QtSingleApplication::acceptConnection()
{
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that does not finish its message in time is dropped.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Runs again as bytes arrive, since a message may come in pieces. The header is only
        // peeked at until the message is complete: "hi" needs 4 + 2 = 6 bytes, and with 5 the
        // lambda returns and finds the header still there next time.
        auto read = [this, socket] {
            if (socket->property("kxDone").toBool())
                return;
            if (socket->bytesAvailable() < 4)
                return;
            uchar head[4];
            socket->peek(reinterpret_cast<char*>(head), 4);
            quint32 len = qFromBigEndian<quint32>(head);
            // Tested before waiting for the body, so an oversized length is refused at once;
            // exactly 1048576 bytes still pass.
            if (len > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(4) + len)
                return;
            socket->read(4);
            QString message = QString::fromUtf8(socket->read(len));
            socket->setProperty("kxDone", true);
            // The ack goes out before the signal, so the sender does not wait for whatever the
            // receivers do with the message.
            socket->write("\1", 1);
            socket->flush();
            socket->disconnectFromServer();
            if (mActivate) {
                if (QWidget* w = QApplication::activeWindow()) {
                    w->raise();
                    w->activateWindow();
                }
            }
            emit messageReceived(message);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // Bytes that came before the connect above may cause no further readyRead, so the buffer
        // is tried once by hand.
        read();
    }
}
