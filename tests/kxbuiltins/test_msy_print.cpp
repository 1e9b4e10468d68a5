// The string stream, the figures of strprint's All, and the requests of
// input and textinput to a client.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "test_kernel.h"
#include "main/msy_print.h"
#include "out/mcl_stringstream.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "main/mcl_client.h"
#include "main/mcl_switch.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "test_kernel.h"
#include "client_fixture.h"
#include "quiet_switch.h"

namespace {

// The write calls answer 1 when the text was taken and 0 for a null pointer, while an empty string
// counts as written. Reading has nothing to give and answers -1.
TEST(StringStream, CollectsBytesAndIsWriteOnly) {
    MCLT_string_stream s;
    EXPECT_EQ(s.GetType(), MCL_KIND_STRING);
    EXPECT_EQ(s.io_fputc('a'), 1);
    EXPECT_EQ(s.io_fputc('\b'), 1);
    EXPECT_EQ(s.io_fputs("cd\n"), 1);
    EXPECT_EQ(s.io_fputs(""), 1);
    EXPECT_EQ(s.io_fputs(nullptr), 0);
    EXPECT_EQ(s.text(), std::string("a\bcd\n"));
    EXPECT_EQ(s.io_fgetc(), -1);
    EXPECT_EQ(s.io_fflush(), 0);
    // Grows past its first block.
    const std::string big(3000, 'x');
    EXPECT_EQ(s.io_fputs(big.c_str()), 1);
    // Five bytes were written before: a, the backspace, c, d and the line feed. The backspace is
    // stored as a byte and does not erase the a.
    EXPECT_EQ(s.length(), 5u + big.size());
    EXPECT_EQ(s.text().substr(5), big);
}

// Flattens the figures into one vector, so that a row can state all five at once: lines and width
// of the first block, lines and width of the whole text, and the baseline.
std::vector<long> figures(const std::string& text) {
    const MSYT_text_figures f = MSY_text_figures(text);
    return {f.block_lines, f.block_width, f.lines, f.width, f.baseline};
}

TEST(StrprintFigures, BlocksWidthsAndBaseline) {
    using V = std::vector<long>;
    EXPECT_EQ(figures(""), (V{0, 0, 0, 0, 0}));
    // A line counts only once a line feed ends it, so text without one has no figures at all.
    EXPECT_EQ(figures("abc"), (V{0, 0, 0, 0, 0}));
    // Three lines with the widest of 3 characters form a single block, and without a mark the
    // baseline is the first line.
    EXPECT_EQ(figures("ab\ncd\nefg\n"), (V{3, 3, 3, 3, 1}));
    // A blank line ends the first block, its first line break included.
    EXPECT_EQ(figures("abc\n\nde\n"), (V{1, 3, 3, 3, 1}));
    // So does a baseline mark before a line feed; the mark fixes the
    // baseline.
    EXPECT_EQ(figures(" 2\nx\b\nlonger\n"), (V{2, 2, 4, 6, 2}));
    // Whichever comes first.
    EXPECT_EQ(figures("a\n\nb\b\nc\n"), (V{1, 1, 5, 1, 3}));
    // The mark in the first line ends the block before the blank line can, so the block is 1 by 1
    // and the baseline is 1. The marked line counts once more in the total: four line feeds, five
    // lines.
    EXPECT_EQ(figures("a\b\nb\n\nc\n"), (V{1, 1, 5, 1, 1}));
    // Carriage returns are ignored.
    EXPECT_EQ(figures("ab\r\ncd\r\n"), (V{2, 2, 2, 2, 1}));
}

// ---------------------------------------------------------------------------
// Requests to a client
// ---------------------------------------------------------------------------
std::vector<std::string> gPrompts;

// A classic switch that answers every request at once from a script, or
// lets its client die instead of answering.
class AnsweringSwitch : public QuietSends<MCLT_classic_switch> {
public:
    // Bits that has_feature tests for whichever client asks; a test narrows them to take a feature
    // away.
    long features = MCL_CAN_INPUT | MCL_CAN_TEXTINPUT;
    // Used up from the front, one for each request. When it is empty the answer is an empty text.
    std::vector<std::string> answers;
    bool die = false;
    bool refuse = false;

    bool has_feature(MCLT_client*, long bit) override { return (features & bit) != 0; }
    bool send_input_wanted(MCLT_client* client, MCLT_cid cid, bool text_wanted,
                           MTmemoryData* prompt) override {
        // Fails before the base class runs, so a refused request leaves no entry in gPrompts.
        // Otherwise the base class leads on to await_input or await_textinput, which answer at
        // once.
        if (refuse) return false;
        return MCLT_classic_switch::send_input_wanted(client, cid, text_wanted, prompt);
    }
    void await_input(MCLT_client* client, const char* prompt) override {
        answer(client, prompt, false);
    }
    void await_textinput(MCLT_client* client, const char* prompt) override {
        answer(client, prompt, true);
    }
    void show_banner() override {}
    void await_command(MCLT_client*) override {}
    bool send_prompt() override { return false; }

private:
    void answer(MCLT_client* client, const char* prompt, bool text) {
        // The prompt is recorded before the client may die, so a test can see that the question
        // was asked. A null prompt gets a text of its own, since a string cannot be built from
        // null.
        gPrompts.emplace_back(prompt ? prompt : "<none>");
        if (die) {
            // No message is posted here, so the waiting kernel has to notice the death itself to
            // get out of its wait.
            client->mark_dead();
            return;
        }
        // A copy and not a reference, because the next line removes the entry from the vector.
        const std::string a = answers.empty() ? "" : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        // The kind of message must match the request: plain text is kept as it is, language input
        // goes on to the parser.
        if (text)
            post_message(new (std::nothrow) MCLT_textinput_mssg(client, false, a.c_str()));
        else
            post_message(new (std::nothrow) MCLT_kalix_lang_input_mssg(client, false, a.c_str()));
    }
};

class InputRequest : public ClientTest<AnsweringSwitch> {
protected:
    // The list is global and would otherwise still hold the prompts of the test before.
    void beforeClient() override { gPrompts.clear(); }
};

TEST_F(InputRequest, AnswersComeBackAsExpressionOrText) {
    sw_->answers = {"x + 1", "some text"};
    kxparse::Hold expr(MSY_get_input(nullptr, false));
    // The answer is parsed but not evaluated, so the sum appears as a call of _plus.
    EXPECT_EQ(kxparse::show(expr), "_plus(x, 1)");
    kxparse::Hold prompt(MTR_new_cat_string("Say: "));
    kxparse::Hold text(MSY_get_input(prompt, true));
    EXPECT_EQ(kxparse::show(text), "\"some text\"");
    // A null prompt brings the default wording for the kind of request, and a given string is sent
    // unchanged.
    EXPECT_EQ(gPrompts, (std::vector<std::string>{"Please enter expression : ", "Say: "}));
    // Both answers were taken out of the message queue, so neither can be mistaken for a later
    // one.
    EXPECT_EQ(MCLT_mssg::first(), nullptr);
}

TEST_F(InputRequest, NoAnswerWithoutAliveClientOrWhenTheSendFails) {
    sw_->refuse = true;
    EXPECT_EQ(MSY_get_input(nullptr, false), nullptr);
    sw_->refuse = false;
    // The client dies while the kernel waits.
    sw_->die = true;
    EXPECT_EQ(MSY_get_input(nullptr, true), nullptr);
    EXPECT_EQ(gPrompts, (std::vector<std::string>{"Please enter text : "}));
    // Dead: nothing is asked any more.
    EXPECT_EQ(MSY_get_input(nullptr, false), nullptr);
    // The count stays at 1 from the request during which the client died, so the last call gave up
    // before sending anything.
    EXPECT_EQ(gPrompts.size(), 1u);
}

// Without the client's feature the built-ins refuse before asking.
TEST_F(InputRequest, BuiltinsNeedTheClientsFeature) {
    sw_->features = MCL_CAN_INPUT;
    sw_->answers = {"7"};
    kxparse::Hold input(MTR_new_cat_ident("input"));
    kxparse::Hold textinput(MTR_new_cat_ident("textinput"));
    kxparse::Hold asked(MTR_new_cat_expr(input.cell, 0));
    kxparse::Hold ok(MSY_eval_input(asked, 22, 0, nullptr));
    EXPECT_EQ(kxparse::show(ok), "7");
    kxparse::Hold call(MTR_new_cat_expr(textinput.cell, 0));
    // Drops earlier messages, so that the count of one below belongs to the refused call alone.
    kxparse::gMessages.clear();
    EXPECT_THROW(MSY_eval_textinput(call, 22, 0, nullptr), MEVT_error);
    EXPECT_EQ(MEVV_ERROR, 1115);
    ASSERT_EQ(kxparse::gMessages.size(), 1u);
    EXPECT_NE(kxparse::gMessages[0].find("[textinput]"), std::string::npos);
    // The error code is global and outlives the exception, so it is cleared for the tests that
    // follow.
    MEVV_ERROR = 0;
    // Only the prompt of input is there, which shows that textinput was refused before the client
    // was asked.
    EXPECT_EQ(gPrompts, (std::vector<std::string>{"Please enter expression : "}));
}

}  // namespace
