#include "main/mcl_terminal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mev_state.h"
#include "lang/mpa_parser.h"
#include "main/mdb_debugger.h"
#include "main/mgh_raw.h"
#include "main/msy_sysinfo.h"
#include "main/mte_lineedit.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {
constexpr int kPiece = 512;
const char* const kLongPrompt = "&> ";
// "Unexpected end of input in %s"
constexpr int32_t kErrEndOfInput = 2000;

// When an interrupt last came at an empty prompt (if ever).
bool tty_had_quit_interrupt = false;
std::chrono::steady_clock::time_point tty_last_quit_interrupt;

char* tty_copy(const char* text) { return text ? strdup(text) : nullptr; }

void tty_write(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void tty_append(MTheapStream& stream, const char* bytes, size_t n) {
    unsigned int put = 0;
    if (n > 0) stream.write(bytes, static_cast<unsigned int>(n), put);
}

void tty_append_zero(MTheapStream& stream) {
    const char zero = 0;
    tty_append(stream, &zero, 1);
}

const char* tty_prompt_string() {
    return MEVV_pref.promptString ? MEVV_pref.promptString : MUTT_pref_defaults().promptString;
}

[[noreturn]] void help_error(const std::string& file) {
    MEV_set_error(kErrRead, MTR_builtin_name(MTR_CODE_MSY_eval_help), file.c_str());
}

// Copies a help page, dropping the escape sequences ESC '[' ... 'm' when
// strip is set (ESC followed by anything else is kept).
template <class Get, class Put>
void copy_page(Get get, Put put, bool strip) {
    long count = 0;
    for (int c = get(); c >= 0; c = get()) {
        // A long page listens for Ctrl-C.
        if (++count % 4096 == 0) MEV_interrupt();
        if (!strip || c != 27) {
            put(c);
            continue;
        }
        const int d = get();
        if (d < 0) {
            put(c);
            break;
        }
        if (d == '[') {
            int e;
            while ((e = get()) >= 0 && e != 'm') {
            }
            continue;
        }
        put(c);
        put(d);
    }
}

// A temporary file removed at the end of its scope.
struct TempFile {
    std::string path;
    FILE* file = nullptr;
    ~TempFile() {
        if (file) std::fclose(file);
        if (!path.empty()) unlink(path.c_str());
    }
};

// Makes the temporary copy of a help page; error 1021 when it cannot be
// made.
void make_temp(TempFile& temp, const std::string& page) {
    char name[] = "/tmp/kalixhelp.XXXXXX";
    if (!MUT_isSecureFileAccess(name, "w+")) help_error(page);
    const int fd = mkstemp(name);
    if (fd < 0) help_error(page);
    temp.path = name;
    temp.file = fdopen(fd, "w+");
    if (!temp.file) {
        close(fd);
        help_error(page);
    }
}

// The pager named by PAGER ("more" when unset or empty), its words split at
// blanks, with the file as an argument of its own; no shell.
void run_pager(const std::string& file) {
    std::vector<std::string> words;
    const char* pager = std::getenv("PAGER");
    for (const char* p = pager ? pager : ""; *p;) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* b = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (p > b) words.emplace_back(b, p);
    }
    if (words.empty()) words.emplace_back("more");
    words.push_back(file);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    std::fflush(stdout);
    struct sigaction ignore, old_int, old_quit;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    const pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
}

// The new_switch and switch_new_client of the start-up hooks.
MCLT_switch* tty_new_switch(char mode) {
    if (mode == 'E' || mode == 'M') return MGH_new_switch(mode);
    if (mode == 'X') return nullptr;
    return new (std::nothrow) MCLT_tty_switch();
}

bool classic_new_client(MCLT_switch* sw) {
    MCLT_classic_switch* classic = dynamic_cast<MCLT_classic_switch*>(sw);
    return classic && classic->new_client();
}

}  // namespace

bool MCL_help_topic_ok(const char* topic) {
    if (!topic || !*topic || std::strstr(topic, "..")) return false;
    for (const char* p = topic; *p; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr("_:.+-", c) != nullptr;
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The terminal switch
// ---------------------------------------------------------------------------
MCLT_tty_switch::MCLT_tty_switch() {
    ZELV_env.frontEndPid = (ZELV_env.getDebugMode() & ZEL_DEBUG_FRONTEND) ? getppid() : 0;
}

MCLT_tty_switch::~MCLT_tty_switch() {
    std::free(kept_completion_);
    std::free(kept_list_);
}

bool MCLT_tty_switch::has_feature(MCLT_client*, long bit) {
    const long features = MCL_COMPLETE_COMMANDS | MCL_CAN_DEBUG | MCL_CAN_LAZY_DEBUG |
                          MCL_CAN_INPUT | MCL_CAN_TEXTINPUT | MCL_CAN_HELP | MCL_CAN_EXEC_SYSTEM |
                          MCL_CAN_QUIT |
                          ((ZELV_env.getDebugMode() & ZEL_DEBUG_FRONTEND) ? MCL_DEBUGGER_UI : 0);
    return (features & bit) != 0;
}

bool MCLT_tty_switch::send_output(MCLT_client*, MCLT_cid, const char*, MTmemoryData& payload) {
    if (payload.encoding() != MTformat::Text) return false;
    // The text's own length: a string's NUL bytes are part of it.
    MTmemoryStream* const s = payload.mem_stream();
    if (s != nullptr && s->data() != nullptr) {
        size_t n = s->length();
        const char* const text = reinterpret_cast<const char*>(s->data());
        if (n > 0 && text[n - 1] == '\0') --n;  // the terminator
        std::fwrite(text, 1, n, stdout);
    }
    std::fflush(stdout);
    return true;
}

bool MCLT_tty_switch::send_finished(MCLT_client* client, MCLT_cid cid) {
    if (ZELV_env.getStatusQuit()) return true;
    return MCLT_classic_dbg_switch::send_finished(client, cid);
}

bool MCLT_tty_switch::send_complete_cmd(MCLT_client* client, MCLT_cid) {
    send_long_prompt();
    await_command(client);
    return true;
}

void MCLT_tty_switch::do_cmd(MCLT_client* client, MCLT_cid, MTmemoryData&, long flags,
                             const char* format) {
    // The parser reads a copy: a nested prompt (the debugger's) may reuse
    // the line buffer while the command runs.
    const std::string text = line_text();
    const int complete = MPA_parse(text.c_str(), flags, format);
    if (complete || ZELV_env.getStatusQuit()) {
        continuation_ = false;
        client->cmd_done();
        client->send_finished();
        return;
    }
    continuation_ = true;
    long done = MPA_completed_chars();
    if (done < 0) done = 0;
    if (static_cast<size_t>(done) > text.size()) done = static_cast<long>(text.size());
    std::string kept = text;
    kept.replace(0, static_cast<size_t>(done), static_cast<size_t>(done), ' ');
    // Without its terminating zero: the next line is appended right after.
    line_.clear();
    tty_append(line_, kept.data(), kept.size());
    client->send_complete_cmd();
}

void MCLT_tty_switch::read_command() {
    if (!continuation_ || (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE)) line_.clear();
    MCLT_iostream in(stdin);
    osStartraw();
    char piece[kPiece];
    for (;;) {
        MSCV_ERROR = 0;
        piece[0] = 0;
        OsFgets(piece, kPiece, &in);
        if (MSCV_ERROR == MLE_ERR_INTERRUPT) {
            if (!piece[0]) {
                // One interrupt at an empty prompt is easily typed by
                // mistake: only a second one within a second ends the
                // session.
                const auto now = std::chrono::steady_clock::now();
                if (tty_had_quit_interrupt &&
                    now - tty_last_quit_interrupt < std::chrono::seconds(1)) {
                    osStopraw();
                    tty_write("\n");
                    ZEL_mainexit(0, true);
                }
                tty_had_quit_interrupt = true;
                tty_last_quit_interrupt = now;
                tty_write("\nUser interrupt: press Ctrl-C again within a second to quit\n");
                line_.clear();
                continuation_ = false;
                break;
            }
            tty_write("\nUser interrupt: input discarded\n");
            line_.clear();
            continuation_ = false;
            break;
        }
        const size_t n = std::strlen(piece);
        // Only interrupts in a row count as the second one.
        if (n > 0) tty_had_quit_interrupt = false;
        tty_append(line_, piece, n);
        if (n == 0 || piece[n - 1] == '\n' || ZELV_env.getStatusQuit()) break;
    }
    tty_append_zero(line_);
    osStopraw();
    if (continuation_ && ZELV_env.getStatusQuit()) {
        continuation_ = false;
        report_unfinished(line_text());
    }
}

bool MCLT_tty_switch::await_dbg_cmd(MCLT_client* client) {
    read_command();
    // An interrupted line was discarded: no command, the prompt comes again
    // (the empty line would repeat the last command).
    if (MSCV_ERROR == MLE_ERR_INTERRUPT) return false;
    const char* text = line_text();
    // At the end of the input the empty line is no command: taken as one
    // it would repeat the last command for ever.
    if (ZELV_env.getStatusQuit() && text[std::strspn(text, " \t\r\n")] == 0) return false;
    return parse_dbg_cmd(client, text);
}

// The input ended inside a statement: its error, as a file with the same
// text would give it.
void MCLT_tty_switch::report_unfinished(const char* text) {
    if (!text || std::strspn(text, " \t\r\n") == std::strlen(text)) return;
    tty_write("\n");
    MNST_ref statement(MTR_new_cat_string(text));
    MEV_catch(
        [&] {
            MMMfree(MPA_parse_string(statement.get(), 1));
            if (MEVV_ERROR == 0) MEV_set_error(kErrEndOfInput, "", "statement");
        },
        [](int32_t) {});
    MEVV_ERROR = 0;
}

bool MCLT_tty_switch::show_prompt(const char* prompt, int cont_mode) {
    deactivate_dbg_ui();
    if (MEVV_pref.prompt) {
        std::fputs(prompt, stdout);
        MEVV_pref.currentPrompt = prompt;
        std::fflush(stdout);
    }
    MSCV_cont_mode = cont_mode;
    return true;
}

bool MCLT_tty_switch::send_prompt() { return show_prompt(tty_prompt_string(), 0); }

bool MCLT_tty_switch::send_long_prompt() { return show_prompt(kLongPrompt, 1); }

void MCLT_tty_switch::show_banner() {
    ZEL_print_banner(true);
    std::fflush(stdout);
}

namespace {

// The answer read after the prompt (an expression or a text), posted as a
// Mssg for the client; a canceled one when the user interrupted.
template <class Mssg>
void await_answer(MCLT_tty_switch& sw, MCLT_client* client, const char* prompt,
                  bool expression_wanted) {
    tty_write(prompt ? prompt : "");
    MTheapStream answer(512, 512);
    if (sw.read_input(answer, expression_wanted))
        MCLT_classic_switch::post_message(
            new (std::nothrow) Mssg(client, false, reinterpret_cast<const char*>(answer.data())));
    else MCLT_classic_switch::post_message(new (std::nothrow) Mssg(client, true, nullptr));
}

}  // namespace

void MCLT_tty_switch::await_input(MCLT_client* client, const char* prompt) {
    await_answer<MCLT_kalix_lang_input_mssg>(*this, client, prompt, true);
}

void MCLT_tty_switch::await_textinput(MCLT_client* client, const char* prompt) {
    await_answer<MCLT_textinput_mssg>(*this, client, prompt, false);
}

bool MCLT_tty_switch::read_input(MTheapStream& stream, bool expression_wanted) {
    stream.clear();
    osStartraw();
    MCLT_iostream in(stdin);
    char piece[kPiece];
    for (;;) {
        piece[0] = 0;
        const int r = OsFgets_main(piece, kPiece, &in, expression_wanted ? 1 : 0);
        tty_append(stream, piece, std::strlen(piece));
        if (r == MLE_DONE) break;
    }
    tty_append_zero(stream);
    osStopraw();
    return MSCV_ERROR != MLE_ERR_INTERRUPT;
}

bool MCLT_tty_switch::ack_stop(MCLT_client*) {
    if (MDB_step_mode()) return true;
    if (MLEV_READING_FROM_PIPE) {
        tty_write("(CRTL-C pressed) detaching pipe...\n");
        osReopenTerminal();
        return true;
    }
    const bool initializing = ZELV_env.isInitializing();
    tty_write(initializing ? "User interrupt during initialization:\n\t(c)ontinue\n\t(q)uit\n"
                           : "User interrupt:\n\t(a)bort\n\t(c)ontinue\n\t(q)uit\n");
    osStartraw();
    // Only keys typed once the menu is there answer it: keys typed ahead
    // were meant for the computation or the next command.
    osDiscardInput();
    int key = 0;
    bool answer = false;
    for (bool asked = false; !asked;) {
        tty_write("?");
        MLEV_INTERACTIV = 1;
        for (;;) {
            if (ZELV_env.getStatusQuit()) {
                key = 'q';
                break;
            }
            key = osReadByte();
            if (key == MLE_SIGNAL) {
                // Ctrl-C at the menu itself asks nothing new.
                ZELV_sig_interrupt = 0;
                continue;
            }
            if (key == MLE_EOF) key = 'q';
            if (key != 0) break;
        }
        if (key == 'q') {
            osStopraw();
            MLEV_INTERACTIV = 0;
            ZEL_mainexit(0, true);
            return true;
        }
        if (key == 'a' && !initializing) {
            answer = true;
            asked = true;
        } else if (key == 'c') {
            answer = false;
            asked = true;
        }
    }
    MLEV_INTERACTIV = 0;
    std::fprintf(stdout, "%c\n", key);
    if (MIOV_OUTPUT) MIOV_OUTPUT->io_fflush();
    std::fflush(stdout);
    osStopraw();
    return answer;
}

bool MCLT_tty_switch::send_help(MCLT_client*, const char* topic) {
    const std::string file = ZELV_env.helpPath + "/" + (topic ? topic : "") + ".help";
    if (!MCL_help_topic_ok(topic) || !MUT_isSecureFileAccess(file.c_str(), "r")) help_error(file);
    // A page is a file as the index is: regular and of bounded size.
    MCLT_iostream page;
    if (ScanURL(file.c_str()) == 1) page = MCLT_iostream(MSY_open_help_file(file.c_str()));
    else page.io_fopen(file.c_str(), "r");
    if (!page.io_isopen()) help_error(file);
    struct Closer {
        MCLT_iostream& s;
        ~Closer() { s.io_fclose(); }
    } closer{page};
    const bool ansi = MEVV_pref.ansi != 0;
    auto get = [&page]() { return page.io_fgetc(); };

    // What the kernel wrote so far comes before the page.
    if (MIOV_OUTPUT) MIOV_OUTPUT->io_fflush();
    std::fflush(stdout);
    // A pager only for a user at a terminal: on a script's input it would
    // read (and swallow) the statements still to come, and on a pipe or
    // file its header and escape codes are noise. There the page goes to
    // standard output in its place among the results.
    const bool user_at_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (ZELV_env.secureKernel() || !user_at_terminal) {
        const bool strip = !ansi || !isatty(STDOUT_FILENO);
        copy_page(
            get, [](int c) { std::fputc(c, stdout); }, strip);
        std::fflush(stdout);
        return true;
    }
    if (ansi && page.GetType() == MCL_KIND_FILE) {
        run_pager(file);
        return true;
    }
    const long length = page.io_flength();
    if (length < 0) help_error(file);
    TempFile temp;
    make_temp(temp, file);
    if (ansi) {
        std::vector<char> bytes;
        try {
            bytes.resize(static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            help_error(file);
        }
        if (length > 0 && page.io_fread(bytes.data(), 1, bytes.size()) != bytes.size())
            help_error(file);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), temp.file) != bytes.size())
            help_error(file);
    } else {
        FILE* out = temp.file;
        copy_page(
            get, [out](int c) { std::fputc(c, out); }, true);
    }
    if (std::fflush(temp.file) != 0) help_error(file);
    run_pager(temp.path);
    return true;
}

bool MCLT_tty_switch::send_system(MCLT_client* client, const char* command) {
    const int status = MUT_system(command);
    const int code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : status;
    return post_message(new (std::nothrow) MCLT_system_result_mssg(client, code));
}

bool MCLT_tty_switch::send_input_completion(MCLT_client*, const char* list,
                                            const char* completion) {
    std::free(kept_list_);
    std::free(kept_completion_);
    kept_list_ = tty_copy(list);
    kept_completion_ = tty_copy(completion);
    return true;
}

char* MCLT_tty_switch::completion() {
    char* c = kept_completion_;
    kept_completion_ = nullptr;
    return c;
}

char* MCLT_tty_switch::all_possible_completions() {
    char* l = kept_list_;
    kept_list_ = nullptr;
    return l;
}

void MCL_install_terminal_services() {
    ZELV_services.new_switch = tty_new_switch;
    ZELV_services.switch_new_client = classic_new_client;
}
