// The debugger's command interpreter: one command letter from the terminal
// or the front end, with its file, number and text.
#include "main/mdb_debugger.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/zel_env.h"
#include "out/mio_out.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "main/mcl_client.h"
#include "main/mcl_mssg.h"
#include "main/mdb_internal.h"
#include "store/mns_ref.h"

using namespace mdb;

namespace {

// The chain is followed from the selected activation outward through caller_of, then printed in
// reverse, so the outermost caller comes first and the selected activation last.
void where_trace() {
    MMMTheader* current = MEVV_ACT_ENV;
    if (!is_env(current)) {
        print_text(MIOV_ot_debug, "At top level", true);
        return;
    }
    std::vector<MMMTheader*> envs;
    for (MMMTheader* e = current; e; e = caller_of(e)) envs.push_back(e);
    long number = stop_level() - static_cast<long>(envs.size()) + 1;
    std::string out = "\n";
    for (auto it = envs.rbegin(); it != envs.rend(); ++it, ++number) {
        const uint32_t word = position_of(*it);
        out += env_header(*it, number);
        // A position word without a line number has no source place to name, so such an activation
        // is reported as entered from <stdin>.
        if (line_of(word) > 0)
            out += std::string(" at ") + file_of(word) + ":" + number_text(line_of(word)) + "\n";
        else out += " entered from <stdin>\n";
    }
    print_text(MIOV_ot_debug, out);
}

// After L, u or d selected an activation.
void show_selected(MCLT_client* client, bool with_line) {
    MMMTheader* env = MEVV_ACT_ENV;
    const uint32_t word = position_of(env);
    std::string out = env_header(env, selected_level());
    if (with_line && line_of(word) > 0)
        out += "\n" + number_text(line_of(word)) + " in " + file_of(word);
    print_text(MIOV_ot_debug, out, true);
    // The front end receives the position as a message. Without that flag, the source is listed as
    // text further down, and only when the caller asked for the line and automatic listing is on.
    if (word != 0 && debug_flag(ZEL_DEBUG_FRONTEND) && client)
        client->send_dbg_info('w', file_of(word), line_of(word), env_name(env).c_str(),
                              selected_level(), stop_level());
    show_display_list(client);
    if (with_line && MEVV_pref.dbgAutoList && !debug_flag(ZEL_DEBUG_FRONTEND)) list_source(word);
}

// L, u and d: env becomes the selected activation and is shown; a missing
// one (null) is refused with the message.
void select_activation(MCLT_client* client, MMMTheader* env, bool with_line, const char* none) {
    if (!env) {
        print_text(MIOV_ot_dbg_err, none);
        return;
    }
    // The selection has to change before the display, because show_selected reads MEVV_ACT_ENV
    // itself. A refused request returns above and leaves the old selection in place.
    MEVV_ACT_ENV = env;
    show_selected(client, with_line);
}

void print_help() {
    const std::string path = ZELV_env.libMainPath() + "/wdz.hlp";
    // A denied access check leaves f null, so it ends in the same message as a file that fails to
    // open.
    std::FILE* f =
        MUT_isSecureFileAccess(path.c_str(), "r") ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f) {
        print_text(MIOV_ot_dbg_err, "Can not open 'wdz.hlp'.\n");
        return;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    print_text(MIOV_ot_debug, text);
}

// Ends debugging by breaking off the evaluation rather than letting it run on. A connected client
// is first told that its command is done and debugging has stopped, and then its commands are
// killed. Without a client only the debugger state and the interrupt are set.
void quit_debugging(MCLT_client* client) {
    mdb_guard = false;
    if (client) {
        client->dbg_cmd_done();
        client->on_stop_debug();
        MCLT_mssg::kill_commands(client);
    }
    mdb_mode = 'c';
    ZELV_env.debugLeave = true;
    ZELV_env.setUserInterrupt(true);
    // The interrupt is taken at the very next check.
    MEVV_interrupt = MEV_INTERRUPT_LIMIT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------
bool MDB_do_cmd(MCLT_client* client, unsigned char letter, const char* file, unsigned long number,
                const char* text) {
    const std::string arg = text ? text : "";
    // The result tells the caller whether evaluation goes on: true for c, f, n, s and q, false for
    // the other letters, unknown ones included. Case matters, since d and D are different
    // commands.
    bool resume = false;
    switch (letter) {
    case '?':
        print_help();
        break;
    case 'C':
        clear_breakpoint(file, number);
        if (client) client->refresh_breakpoints();
        break;
    case 'D':
        // Names already on the list are skipped silently, before the limit is checked, so
        // repeating one on a full list gives no error. Each new name beyond the limit gets its own
        // message.
        for (const std::string& e : split_entries(text)) {
            if (std::find(mdb_display.begin(), mdb_display.end(), e) != mdb_display.end()) continue;
            if (static_cast<long>(mdb_display.size()) >= MDB_MAX_DISPLAY) {
                print_text(MIOV_ot_dbg_err, "Display variable ignored (no more memory).\n");
                continue;
            }
            mdb_display.push_back(e);
        }
        if (client) client->refresh_display_vars();
        break;
    case 'L': {
        MMMTheader* stop = stop_frame();
        const long count = level_of(stop) + 1;
        MMMTheader* e = nullptr;
        // Comparing as unsigned before the cast keeps a huge number from turning negative. The
        // walk starts at the stop and goes outward: if its level is 3, count is 4, and number 1
        // takes two steps (k = 3, 2), while number 3 takes none. Number 4 leaves e null and is
        // refused.
        if (number < static_cast<unsigned long>(count)) {
            e = stop;
            for (long k = count - 1; k > static_cast<long>(number); --k) e = caller_of(e);
        }
        select_activation(client, e, false, "Invalid call stack level.\n");
        break;
    }
    case 'N':
        mdb_display.clear();
        if (client) client->refresh_display_vars();
        break;
    // The braces end the lifetime of v here; C++ rejects a jump to a later case label past its
    // initialisation. A failed evaluation prints nothing at this point, whereas p prints
    // <<error>>.
    case 'P': {
        MNST_ref v(eval_text(arg));
        if (v) print_value(MIOV_ot_dbg_pretty, arg + " = ", v.get(), nullptr);
        break;
    }
    case 'S':
        set_breakpoint(file, number, text);
        if (client) client->refresh_breakpoints();
        break;
    case 'U':
        for (const std::string& e : split_entries(text)) {
            // Erasing the first match is enough because D adds no duplicates. Names not on the
            // list are ignored.
            auto it = std::find(mdb_display.begin(), mdb_display.end(), e);
            if (it != mdb_display.end()) mdb_display.erase(it);
        }
        if (client) client->refresh_display_vars();
        break;
    case 'X':
        send_breakpoints(client);
        break;
    case 'Y':
        show_display_list(client);
        break;
    case 'Z':
        send_call_stack(client);
        break;
    case 'a':
        clear_all_breakpoints();
        if (client) client->refresh_breakpoints();
        break;
    case 'b':
        print_breakpoints();
        if (client) client->refresh_breakpoints();
        break;
    case 'c':
        mdb_mode = 'c';
        resume = true;
        break;
    case 'd': {
        MMMTheader* current = MEVV_ACT_ENV;
        MMMTheader* stop = stop_frame();
        MMMTheader* nearer = nullptr;
        // Activations link only to their callers, so the next inner one is found by walking out
        // from the stop until an activation's caller is the selected one. If A called B, B called
        // C, the stop is in C and A is selected, C is passed over and B is chosen. With C selected
        // the loop does not run, and the null result gives the bottom level message.
        for (MMMTheader* e = is_env(stop) ? stop : nullptr; e && e != current; e = caller_of(e))
            if (caller_of(e) == current) nearer = e;
        select_activation(client, nearer, true, "At bottom level.\n");
        break;
    }
    case 'e': {
        MNST_ref v(eval_text(arg));
        if (v) print_value(MIOV_ot_debug, "", v.get(), nullptr);
        // The display list follows even when the evaluation failed, and comes after it so that it
        // shows values the expression may have changed.
        show_display_list(client);
        break;
    }
    case 'f':
        mdb_mode = 'f';
        // Both f and n record the current procedure depth along with the mode; c and s leave the
        // recorded depth alone.
        mdb_recorded_depth = ZELV_REAL_PROC_DEPTH;
        resume = true;
        break;
    case 'g':
        go_to_procedure(client, text);
        break;
    case 'l':
        // Lists at the selected activation, so after u this is the caller's position rather than
        // the stop's.
        list_source(position_of(MEVV_ACT_ENV));
        break;
    case 'n':
        mdb_mode = 'n';
        mdb_recorded_depth = ZELV_REAL_PROC_DEPTH;
        resume = true;
        break;
    case 'p': {
        MNST_ref v(eval_text(arg));
        print_value(MIOV_ot_debug, arg + " = ", v.get(), "<<error>>");
        break;
    }
    case 'q':
        quit_debugging(client);
        // Returns directly because quit_debugging has already called dbg_cmd_done; breaking out of
        // the switch would report the command done twice.
        return true;
    case 's':
        mdb_mode = 's';
        resume = true;
        break;
    case 't':
        // The new setting shows at the next u or d; L selects without listing source.
        MEVV_pref.dbgAutoList = MEVV_pref.dbgAutoList ? 0 : 1;
        break;
    case 'u':
        select_activation(client, caller_of(MEVV_ACT_ENV), true, "At top level.\n");
        break;
    case 'w':
        where_trace();
        break;
    default:
        print_text(MIOV_ot_dbg_err, "Unknown command.", true);
        break;
    }
    // Reached by all letters but q, so a client also gets its completion for an unknown command or
    // a refused selection.
    if (client) client->dbg_cmd_done();
    return resume;
}
