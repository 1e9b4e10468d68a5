// Kernel replies reach the client through the application's socket watch.
#include "shell_test.h"

#include "application.h"
#include "client/mt_kernel.h"
#include "client/mt_msghandler.h"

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
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    InitHandler handler;
    MTudsKernel* kernel = nullptr;
    ASSERT_TRUE(MTudsKernel::connect_kernel(path.c_str(), &handler, &kernel, "watch"));
    sockaddr_un peerAddr{};
    socklen_t len = sizeof peerAddr;
    int peer = accept(listener, reinterpret_cast<sockaddr*>(&peerAddr), &len);
    ASSERT_GE(peer, 0);
    unlink(peerAddr.sun_path);
    ASSERT_TRUE(kernel->send_new_client("", "", 2, 2, 4, 0));

    Application* app = theApp();
    int fd = kernel->get_client_fd();
    app->startKernelInput(fd);
    const char reply[] = "<sendinit cl=\"1\"/>";
    ASSERT_EQ(write(peer, reply, sizeof reply - 1), ssize_t(sizeof reply - 1));
    for (int i = 0; i < 100 && handler.initWanted == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(handler.initWanted, 1);

    app->stopKernelInput(fd);
    EXPECT_EQ(app->kernelInputUses(fd), 0);
    delete kernel;
    close(peer);
    close(listener);
    unlink(path.c_str());
}
