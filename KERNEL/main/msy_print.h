// Input and printing: the built-ins through which a program talks to the
// user.
//
// input and textinput ask the active client for answers (an expression or
// a text) and assign them to the identifiers and local variables given;
// print writes values on the print output type; strprint renders values
// into a string as print would print them; getlasterror gives the last
// error message as text.
#ifndef KALIX_KERNEL_MAIN_MSY_PRINT_H
#define KALIX_KERNEL_MAIN_MSY_PRINT_H

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Built-ins (the common built-in form: call, context, flags, exec).
MTRT_builtin MSY_eval_input, MSY_eval_textinput, MSY_eval_print, MSY_eval_strprint,
    MSY_eval_getlasterror;

// One request to the active client: the prompt (a DOM_STRING; null: the
// default prompt) is sent and the kernel waits for the answer, serving
// front-end events meanwhile. An expression for input, a string when
// textual. A new reference, or null without an alive client, when the
// request could not be sent, or when the client went away while waiting.
MMMTheader* MSY_get_input(MMMTheader* prompt, bool textual);

// The six figures of a printed text (strprint's All): line ends and the
// greatest line width of the first block, of the whole text, and the
// baseline. Newlines and baseline marks (byte 8) end lines; carriage
// returns are ignored.
struct MSYT_text_figures {
    long block_lines;
    long block_width;
    long lines;
    long width;
    long baseline;
};
MSYT_text_figures MSY_text_figures(const std::string& text);

#endif
