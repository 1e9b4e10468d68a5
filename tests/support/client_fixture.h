// A test of the client module: the parsed kernel with frames, output and
// clients, and one active client on a Switch the fixture owns, with the
// message queue empty. A test sets up what its client needs in
// beforeClient() and undoes it in afterClient(), before the client goes;
// the services come back as they were.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "doubles_parser.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mcl_mssg.h"
#include "test_kernel.h"

template <class Switch>
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxparse::setUp();
        for (const char* part : {"MFR", "MIO/out", "MCL"}) kxtest::add(part);
        savedServices_ = std::make_unique<kxtest::SavedServices>();
        MCL_install_services();
        beforeClient();
        sw_ = new Switch;
        client_ = new MCLT_client(sw_, clientName_, nullptr, 2, 1, 4, 0);
        client_->activate();
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
    }
    void TearDown() override {
        afterClient();
        delete sw_;
        MCLT_client::remove_dead();
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        savedServices_.reset();
        MPA_delete_main_parser();
        kxparse::tearDown();
    }
    virtual void beforeClient() {}
    virtual void afterClient() {}

    const char* clientName_ = "test";
    Switch* sw_ = nullptr;
    MCLT_client* client_ = nullptr;

private:
    std::unique_ptr<kxtest::SavedServices> savedServices_;
};
