/*
 * Reads start-up init files through MFO_read and works out name completions by calling the
 * Complete preference. The system or user init file and the completion call run with kernel-wide
 * settings such as the debug mode switched, and these are put back afterwards; package init files
 * are read with the settings as they stand. Completion passes from MUT_complete to MUT_completion,
 * which evaluates the preference, and on to MUT_completion_of, which turns the answer into a list
 * to show and the text to append.
 */
#include "main/mut_initfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/mbs_idents.h"
#include "store/mtr_code.h"
#include "io/mfo_file.h"
#include "lang/mev_eval.h"
#include "main/mcl_client.h"
#include "base/zel_env.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_exprseq(MMMTheader* x) { return MTR_is_cat(x, DOM_EXPR) && MTR_is_expr(x, ID__exprseq); }

// Reads the "init.kx" of one package folder (a string ending in '/').
void read_package_init(MMMTheader* folder) {
    // A path entry that is not a string is skipped without an error.
    if (!MTR_is_cat(folder, DOM_STRING)) return;
    const std::string name = std::string(MSR_get_string(folder)) + "init.kx";
    MFO_read(name.c_str(), true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Init files
// ---------------------------------------------------------------------------
bool MUT_read_init_file(bool system, bool) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_fopen);
    ZELT_env& env = ZELV_env;
    // The destructor puts the settings back on every way out, also when an error thrown by
    // MFO_read or MEV_set_error leaves the function.
    struct Restore {
        ZELT_env& env;
        long debug;
        bool warn;
        ~Restore() {
            env.setDebugMode(debug);
            // WarnChanges is switched back on if it was on before; if it was off, whatever the
            // init file set stays in force.
            if (warn) MEVV_pref.warnChanges = 1;
        }
    } restore{env, env.getDebugMode(), MEVV_pref.warnChanges != 0};
    env.setDebugOff();
    MEVV_pref.warnChanges = 0;

    std::string name;
    if (system) {
        MFO_create_file_name(name, env.libMainPath().c_str(), "sysinit.kx");
    } else {
        name = env.userDir;
        // When userDir is not a folder, name keeps its value and is itself read as the init file.
        if (is_folder(name)) MFO_create_file_name(name, env.userDir.c_str(), "userinit.kx");
    }
    const bool read = MFO_read(name.c_str(), system) != 0;
    if (!read && system) MEV_set_error(kErrRead, fn, name.c_str());
    return read;
}

void MUT_read_package_init_files() {
    MNST_ref path(MMMcopy(ZELV_env.packPathValue));
    if (!path.get()) return;
    if (MTR_is_cat(path.get(), DOM_STRING)) {
        read_package_init(path.get());
        return;
    }
    if (!is_exprseq(path.get())) return;
    // Operands are taken from index 1, so a counter of 3 means two folders, read in path order.
    for (size_t i = 1; i < MMMcounter(path.get()); ++i)
        read_package_init(*MMMgetPtrAdr(path.get(), i));
}

// ---------------------------------------------------------------------------
// Completion
// ---------------------------------------------------------------------------
void MUT_completion_of(MMMTheader* answer, const char* prefix, std::string& list,
                       std::string& continuation) {
    // The answer may be one string, nothing (null, DOM_NULL or DOM_NIL) or a sequence of strings.
    // An answer of another kind leaves both the list and the continuation empty.
    const std::string start = prefix ? prefix : "";
    std::string completion;
    list.clear();
    if (MTR_is_cat(answer, DOM_STRING)) {
        completion = MSR_get_string(answer);
    } else if (!answer || MTR_is_cat(answer, DOM_NULL) || MTR_is_cat(answer, DOM_NIL)) {
        // The bell character stands in for the list when there is no completion; setting
        // completion to the prefix makes the continuation empty.
        list = "\a";
        completion = start;
    } else if (is_exprseq(answer) && MMMcounter(answer) > 1) {
        std::vector<const char*> names;
        for (size_t i = 1; i < MMMcounter(answer); ++i) {
            MMMTheader* s = *MMMgetPtrAdr(answer, i);
            if (!MTR_is_cat(s, DOM_STRING)) {
                // One entry that is not a string discards the names gathered so far, so neither a
                // list nor a continuation results.
                names.clear();
                break;
            }
            names.push_back(MSR_get_string(s));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) list += ", ";
            list += names[i];
        }
        if (!names.empty()) {
            const char* first = names[0];
            // The common part is searched from the end of the prefix, which the names are taken to
            // share. With prefix "in" and names "int" and "interval", n starts at 2, 't' matches,
            // and the end of "int" stops it at 3: the list is "int, interval" and the continuation
            // "t".
            size_t n = std::min(start.size(), std::strlen(first));
            for (;; ++n) {
                const char c = first[n];
                if (c == '\0') break;
                bool same = true;
                for (size_t k = 1; k < names.size() && same; ++k)
                    same = std::strlen(names[k]) > n && names[k][n] == c;
                if (!same) break;
            }
            completion.assign(first, n);
        }
    }
    // The prefix is cut off by length alone, so the Complete function must answer with names that
    // begin with it.
    continuation = completion.size() > start.size() ? completion.substr(start.size()) : "";
}

void MUT_completion(const char* prefix, std::string& list, std::string& continuation) {
    ZELT_env& env = ZELV_env;
    const long debug = env.getDebugMode();
    env.setDebugNotInteractive();
    MNST_ref text(MTR_new_cat_string(prefix ? prefix : ""));
    MNST_ref complete(MMMcopy(MEVV_pref.complete));
    MEV_disable_interrupt();
    // An interrupt noted earlier is dropped, so that it does not end the completion call.
    env.setUserInterrupt(false);

    MNST_ref answer;
    // Without a Complete function answer stays empty, which MUT_completion_of reports as the bell.
    if (complete.get() && !MTR_is_cat(complete.get(), DOM_NIL)) {
        MEVT_save_state state;
        try {
            // The reference passes to the call; text no longer holds it and does not free it at
            // the end.
            MMMTheader* argument = text.release();
            answer.reset(MFcall1(complete.get(), 1, &argument));
        } catch (const MEVT_error&) {
            // An error inside the Complete function is cleared and treated as a NIL answer, so
            // pressing the completion key leaves no pending error behind.
            state.error_reset();
            MEVV_ERROR = 0;
            answer.reset(MMMcopy(ZELV_CAT_NIL));
        }
    }
    MEV_enable_interrupt();
    env.setDebugMode(debug);
    MUT_completion_of(answer.get(), prefix, list, continuation);
}

void MUT_complete(MCLT_client* client, const char* prefix) {
    std::string list, continuation;
    MUT_completion(prefix, list, continuation);
    if (client) client->send_input_completion(list.c_str(), continuation.c_str());
}

// ---------------------------------------------------------------------------
// String helpers
// ---------------------------------------------------------------------------
void MUT_tolower(const char* text, char* out) {
    // The out buffer needs room for strlen(text) + 1 characters. The cast to unsigned char is
    // required because std::tolower is undefined for negative values other than EOF.
    if (!text || !out) return;
    do {
        *out++ = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    } while (*text++);
}
