// Requests of the front end that the real kernel must not take as they
// come: answers that arrive after their question was abandoned by a stop,
// and settings out of range.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <poll.h>
#include <string>

#include "client/mt_udsprocess.h"
#include "kernel_session.h"

namespace {

bool send_text(MTudsKernel* k, long cid, std::string text) {
    MTbufferStream s(reinterpret_cast<unsigned char*>(&text[0]), unsigned(text.size() + 1));
    MTmemoryData d("_lan", MTformat::Text, &s);
    return k->send_cmd(reinterpret_cast<void*>(cid), &d, 0, nullptr);
}

bool send_answer(MTudsKernel* k, std::string text) {
    MTbufferStream s(reinterpret_cast<unsigned char*>(&text[0]), unsigned(text.size() + 1));
    MTmemoryData d("_lan", MTformat::Text, &s);
    return k->send_input(false, &d);
}

// The text outputs of the events.
std::string outputs(RecordingHandler const& h) {
    std::string out;
    for (std::string const& e : h.events)
        if (e.compare(0, 7, "output ") == 0) out += e.substr(e.find("_txt/0/") + 7);
    return out;
}

TEST(FrontEndRequests, AnAnswerToAStoppedQuestionAnswersNoOther) {
    LibraryHandler h;
    MTudsKernel* k = nullptr;
    ASSERT_TRUE(MTudsKernel::new_kernel(KALIX_BIN, &h, &k, nullptr));
    ASSERT_TRUE(k->send_new_client("", "", 2, 2, 4,
                                   MT_CAN_INPUT | MT_CAN_TEXTINPUT | MT_CAN_EXEC_SYSTEM));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "ready"); }));
    ASSERT_TRUE(k->send_pretty_print(false));

    struct Case {
        const char* asked;  // the question that is stopped
        const char* wanted;
        std::function<bool()> late;  // its answer, after the stop
        std::function<bool()> own;   // the answer to the next question
        const char* output;
    };
    const Case cases[] = {
        {"input(\"x?\") + 1;", "input_wanted", [&] { return send_answer(k, "41"); },
         [&] { return send_answer(k, "5"); }, "6\n"},
        {"textinput(\"t?\");", "input_wanted", [&] { return k->send_textinput(false, "old"); },
         [&] { return k->send_textinput(false, "new"); }, "\"new\"\n"},
        {"system(\"a\");", "system", [&] { return k->send_system_result(7); },
         [&] { return k->send_system_result(3); }, "3\n"},
    };
    long cid = 10;
    for (const Case& c : cases) {
        h.events.clear();
        ASSERT_TRUE(send_text(k, ++cid, c.asked));
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, c.wanted); })) << c.asked;
        ASSERT_TRUE(k->send_stop());
        const std::string stopped = "finished " + std::to_string(cid);
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, stopped); })) << c.asked;
        EXPECT_EQ(outputs(h), "Error: Computation aborted\n") << c.asked;
        ASSERT_TRUE(c.late());

        // The same question again: it is asked, and its own answer counts.
        h.events.clear();
        ASSERT_TRUE(send_text(k, ++cid, c.asked));
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, c.wanted); }))
            << c.asked << " " << ::testing::PrintToString(h.events);
        ASSERT_TRUE(c.own());
        const std::string done = "finished " + std::to_string(cid);
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, done); })) << c.asked;
        EXPECT_EQ(outputs(h), c.output) << c.asked << " " << ::testing::PrintToString(h.events);
    }
    delete k;
}

MTudsKernel* start(LibraryHandler& h, long features) {
    MTudsKernel* k = nullptr;
    if (!MTudsKernel::new_kernel(KALIX_BIN, &h, &k, nullptr)) return nullptr;
    EXPECT_TRUE(k->send_new_client("", "", 2, 2, 4, features));
    EXPECT_TRUE(pump_until(k, [&] { return has_event(h, "ready"); }));
    return k;
}

// A text width the language refuses for TEXTWIDTH is refused from the
// front end too: too narrow, it broke every output into one character per
// line; too wide, every output failed for lack of memory.
TEST(FrontEndRequests, TextWidthsTheLanguageRefusesChangeNothing) {
    LibraryHandler h;
    MTudsKernel* k = start(h, MT_CAN_INPUT);
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->send_pretty_print(false));
    std::vector<std::string> told;
    for (long width : {1L, 9L, LONG_MAX, 1L << 21, 40L}) {
        h.events.clear();
        ASSERT_TRUE(k->send_textwidth(width));
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "textwidth"); })) << width;
        for (const std::string& e : h.events)
            if (e.compare(0, 9, "textwidth") == 0) told.push_back(e);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"textwidth 75", "textwidth 75", "textwidth 75",
                                              "textwidth 75", "textwidth 40"}));
    h.events.clear();
    ASSERT_TRUE(send_text(k, 1, "[i $ i = 1..20];"));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 1"); }));
    EXPECT_EQ(outputs(h), "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,\\\n 13, 14, 15, 16, 17, 18, 19, 20]\n");
    delete k;
}

}  // namespace
