// Kernel replies reach the client through the application's socket watch.
#include "shell_test.h"

#include "application.h"
#include "client/mt_kernel.h"
#include "client/mt_msghandler.h"

#include <QSocketNotifier>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class InitHandler : public MTclientMessageHandler {
public:
    void on_init_wanted() override { ++initWanted; }
    int initWanted = 0;
};

} // namespace

TEST(KernelInput, RepliesAreDispatchedFromTheEventLoop)
{
    std::string path = QFile::encodeName(makeTempDir() + "/k").toStdString();
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to be shorter than the field, so that strcpy() has room for the closing null
    // byte.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    InitHandler handler;
    MTudsKernel* kernel = nullptr;
    // A Unix socket connection completes as soon as it is in the listener's queue. So this one
    // thread can connect first and accept afterwards.
    ASSERT_TRUE(MTudsKernel::connect_kernel(path.c_str(), &handler, &kernel, "watch"));
    sockaddr_un peerAddr{};
    socklen_t len = sizeof peerAddr;
    int peer = accept(listener, reinterpret_cast<sockaddr*>(&peerAddr), &len);
    ASSERT_GE(peer, 0);
    // The client's end has a socket file of its own, whose path accept() reports. It is removed
    // here.
    unlink(peerAddr.sun_path);
    ASSERT_TRUE(kernel->send_new_client("", "", 2, 2, 4, 0));

    Application* app = theApp();
    int fd = kernel->get_client_fd();
    app->startKernelInput(fd);
    const char reply[] = "<sendinit cl=\"1\"/>";
    // The null byte of the literal is not sent.
    ASSERT_EQ(write(peer, reply, sizeof reply - 1), ssize_t(sizeof reply - 1));
    // The watch works only while events are processed, which qWait() does. The loop gives up after
    // about a second.
    for (int i = 0; i < 100 && handler.initWanted == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(handler.initWanted, 1);

    // The kernel ends: the client closes the socket while reading, and the
    // watch rests instead of polling a closed descriptor; a new socket of
    // the same number is watched again.
    auto watchEnabled = [app](int socket) {
        for (QSocketNotifier* n : app->findChildren<QSocketNotifier*>())
            if (n->socket() == socket && n->isEnabled())
                return true;
        return false;
    };
    EXPECT_TRUE(watchEnabled(fd));
    close(peer);
    peer = -1;
    for (int i = 0; i < 100 && kernel->get_client_fd() >= 0; ++i)
        QTest::qWait(10);
    ASSERT_LT(kernel->get_client_fd(), 0);
    EXPECT_FALSE(watchEnabled(fd));
    // The closed socket ends the watching but not the use: the count stays at 1 until
    // stopKernelInput() is called.
    EXPECT_EQ(app->kernelInputUses(fd), 1);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The system hands out the lowest free descriptor, so one end of the pair normally gets the
    // number just closed. If neither does, the check is left out.
    int const reused = pair[0] == fd ? pair[0] : pair[1] == fd ? pair[1] : -1;
    if (reused >= 0) {
        app->startKernelInput(reused);
        EXPECT_TRUE(watchEnabled(reused));
        // Each start needs its own stop. This one takes back the second start, the next one the
        // first, and the count reaches 0.
        app->stopKernelInput(reused);
    }
    app->stopKernelInput(fd);
    EXPECT_EQ(app->kernelInputUses(fd), 0);
    close(pair[0]);
    close(pair[1]);
    delete kernel;
    close(listener);
    unlink(path.c_str());
}
