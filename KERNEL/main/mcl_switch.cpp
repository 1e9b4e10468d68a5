/*
 * Keeps a line-oriented front end going by itself: do_cmd ends with send_finished, which prompts,
 * blocks for the next line and has it queued through post_message. Requests this front end cannot
 * serve, such as callbacks and init arguments, are answered at once with a reply made here. For
 * the debugger, parse_dbg_cmd turns a line into a message, using a scanner that leaves its results
 * in symbol_number_ and symbol_text_ until the next scan. A report to the viewer runs through
 * init_dbg, open_dbg_comm_file, the write functions and close_dbg_comm_file, which can signal the
 * viewer and wait on MDIV_waiting.
 */
#include "main/mcl_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/mcl_bytestream.h"
#include "out/mio_out.h"
#include "lang/mev_pref.h"
#include "lang/mpa_parser.h"
#include "main/mdb_debugger.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "store/mtr_constructors.h"

// Written by a signal handler while close_dbg_comm_file spins on it, so it must stay volatile and
// of this type; otherwise the loop might never see the change.
volatile sig_atomic_t MDIV_waiting = 0;

namespace {

const char* const kStopPrefix = "/tmp/wdz_stop_info";
const char* const kDisplayPrefix = "/tmp/wdz_display_info";
// Longest symbol of a debugger command line.
constexpr size_t kSymbolMax = 509;
// Processor time the viewer gets to acknowledge a report, in milliseconds.
constexpr long kViewerWait = 49;

void mdi_catchcont(int) { MDIV_waiting = 0; }

const char* payload_text(MTmemoryData* data) {
    const char* t = data ? data->c_str() : nullptr;
    return t ? t : "";
}

// A format without a name matches nothing, and strcmp never gets a null pointer.
bool is_named(const MTformat& f, const char* name) {
    return f.name() && std::strcmp(f.name(), name) == 0;
}

// Opens a dialogue file for writing: never through a link, created owner
// only, and only when it is a plain file of this user; emptied once
// checked.
FILE* open_dialogue_file(const char* name) {
    // O_TRUNC is left out on purpose: an existing file must keep its contents until the fstat
    // checks have accepted it, and only then does ftruncate empty it. The mode given here applies
    // only to a newly created file, hence the later fchmod for one that already existed.
    const int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    // On success the stream owns the descriptor and closes it; only a failed fdopen leaves it to
    // be closed here.
    if (!f) close(fd);
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The classic switch
// ---------------------------------------------------------------------------
bool MCLT_classic_switch::post_message(MCLT_mssg* message) {
    // Null is what a failed non-throwing allocation yields, so callers pass the result of new
    // straight in. Once queued, the message is deleted by the queue's unlink.
    if (!message) return false;
    MCLT_mssg::push_back(message);
    return true;
}

int MCLT_classic_switch::do_init(MCLT_client* client, int count, char** vector) {
    const int n = MCLT_switch::do_init(client, count, vector);
    show_banner();
    return n;
}

void MCLT_classic_switch::do_cmd(MCLT_client* client, MCLT_cid, MTmemoryData& payload, long flags,
                                 const char* format) {
    // An error unwinding out of the parser skips both calls below, so no prompt is given from here
    // in that case.
    MPA_parse(payload_text(&payload), flags, format);
    client->cmd_done();
    client->send_finished();
}

MMMTheader* MCLT_classic_switch::do_input(MCLT_client*, bool canceled, MTmemoryData& payload) {
    if (canceled) return MMMcopy(ZELV_CAT_NULL);
    return MPA_parse_input(payload_text(&payload));
}

bool MCLT_classic_switch::send_kernel_ready(MCLT_client* client) {
    if (!send_prompt()) return false;
    await_command(client);
    return true;
}

bool MCLT_classic_switch::send_finished(MCLT_client* client, MCLT_cid) {
    if (!send_prompt()) return false;
    await_command(client);
    return true;
}

bool MCLT_classic_switch::send_input_wanted(MCLT_client* client, MCLT_cid, bool text_wanted,
                                            MTmemoryData* prompt) {
    if (text_wanted) await_textinput(client, payload_text(prompt));
    else await_input(client, payload_text(prompt));
    return true;
}

bool MCLT_classic_switch::send_callback(MCLT_client* client, MCLT_cid, MTmemoryStream*) {
    // The failure is queued as a reply with its error flag set and no stream, so a built-in that
    // looks for its call result finds one at once.
    return post_message(new (std::nothrow) MCLT_call_result_mssg(client, true, nullptr));
}

bool MCLT_classic_switch::send_select_format(MCLT_client* client, const char* type, int count,
                                             const MTformat* formats) {
    // Points into the caller's array. For "_nul", text A, text B the choice goes from "_nul" to A
    // and stays there, since only an empty choice or "_nul" is replaced; a later "_txt" would
    // still win and end the search, whatever its encoding.
    const MTformat* chosen = nullptr;
    for (int i = 0; i < count && formats; ++i) {
        const MTformat& f = formats[i];
        if (is_named(f, "_txt")) {
            chosen = &f;
            break;
        }
        if (is_named(f, "_nul")) {
            if (!chosen) chosen = &f;
        } else if (f.encoding() == MTformat::Text && (!chosen || is_named(*chosen, "_nul"))) {
            chosen = &f;
        }
    }
    if (!chosen) return false;
    return post_message(new (std::nothrow) MCLT_format_mssg(client, type, chosen->name()));
}

bool MCLT_classic_switch::send_init_wanted(MCLT_client* client) {
    // No init arguments come from this front end, so the client's init is queued here with a count
    // of 0.
    return post_message(new (std::nothrow) MCLT_init_mssg(client, 0, nullptr));
}

bool MCLT_classic_switch::new_client() {
    MCLT_client* client = new (std::nothrow)
        MCLT_client(this, nullptr, nullptr, MCL_LONG_TEXT, MCL_FLOAT_IEEE, MCL_CODING_IDENT, 0);
    if (!client) return false;
    client->send_init_wanted();
    return true;
}

void MCLT_classic_switch::remove_client() {
    // The client is only marked, not deleted, and nothing happens when there is none.
    if (MCLT_client* client = MCLT_client::first_client()) client->mark_dead();
}

// ---------------------------------------------------------------------------
// The classic switch with the debugger dialogue
// ---------------------------------------------------------------------------
MCLT_classic_dbg_switch::~MCLT_classic_dbg_switch() {
    if (dialogue_) dialogue_->io_fclose();
    // The file names exist only after init_dbg, so without a dialogue there is nothing to remove.
    if (dialogue_ready_) {
        for (const std::string* name : {&stop_file_, &display_file_})
            if (MUT_isSecureFileAccess(name->c_str(), "w")) unlink(name->c_str());
    }
}

const char* MCLT_classic_dbg_switch::line_text() {
    if (line_.length() == 0) return "";
    return reinterpret_cast<const char*>(line_.data());
}

void MCLT_classic_dbg_switch::await_command(MCLT_client* client) {
    read_command();
    // Flags of 0 leave the no-history bit clear, so the command gets a history entry; the null
    // format means no result format.
    post_message(new (std::nothrow) MCLT_kalix_lang_cmd_mssg(client, 0, line_text(), 0, nullptr));
}

bool MCLT_classic_dbg_switch::await_dbg_cmd(MCLT_client* client) {
    read_command();
    return parse_dbg_cmd(client, line_text());
}

bool MCLT_classic_dbg_switch::send_dbg_cmd_wanted(MCLT_client* client, MCLT_cid) {
    for (;;) {
        if (!send_dbg_prompt()) return false;
        if (await_dbg_cmd(client)) return true;
        // Checked only after a line that queued nothing, so a valid last command still counts,
        // while ended input cannot make the loop prompt forever.
        if (ZELV_env.getStatusQuit()) return false;
    }
}

bool MCLT_classic_dbg_switch::send_dbg_prompt() {
    static const char kPrompt[] = "wdz>";
    MIO_printf(MIOV_ot_other, "%s", kPrompt);
    MEVV_pref.currentPrompt = kPrompt;
    return true;
}

bool MCLT_classic_dbg_switch::ack_stop(MCLT_client*) {
    MDB_step_mode();
    return true;
}

void MCLT_classic_dbg_switch::deactivate_dbg_ui() {
    if (ZELV_env.getDebugMode() & ZEL_DEBUG_FRONTEND) MDB_show_buttons(false);
}

bool MCLT_classic_dbg_switch::send_dbg_info(MCLT_client*, char kind, const char* file, long line,
                                            const char* name, long, long) {
    // Must come before stop_file_ is read, because init_dbg builds that name; the call inside
    // open_dbg_comm_file would be too late for the argument.
    init_dbg();
    if (!open_dbg_comm_file(stop_file_.c_str())) return false;
    write_dbg_info(kind, file, line, name);
    close_dbg_comm_file(true);
    return true;
}

bool MCLT_classic_dbg_switch::send_display_list(MCLT_client*, int count, const char* const* names,
                                                const char* const* values) {
    init_dbg();
    if (!open_dbg_comm_file(display_file_.c_str())) return false;
    for (int i = 0; i < count && names && values; ++i) write_dbg_display_var(names[i], values[i]);
    // Closes without a signal: of the two reports only the stop information wakes the viewer. Null
    // arrays still leave an emptied file and count as success.
    close_dbg_comm_file(false);
    return true;
}

void MCLT_classic_dbg_switch::init_dbg() {
    if (dialogue_ready_) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = mdi_catchcont;
    sigemptyset(&sa.sa_mask);
    // The handler must be in place before the first report, since without it the viewer's SIGCONT
    // would not clear MDIV_waiting and every wait would run to its limit.
    sigaction(SIGCONT, &sa, nullptr);
    pid_ = static_cast<int>(getpid());
    char name[256];
    // The process id keeps the files of several running kernels apart: process 4711 writes
    // /tmp/wdz_stop_info.4711.
    std::snprintf(name, sizeof name, "%s.%d", kStopPrefix, pid_);
    stop_file_ = name;
    std::snprintf(name, sizeof name, "%s.%d", kDisplayPrefix, pid_);
    display_file_ = name;
    dialogue_ready_ = true;
}

bool MCLT_classic_dbg_switch::open_dbg_comm_file(const char* name) {
    init_dbg();
    // Only one dialogue file is open at a time; one still open is closed first, without notifying
    // the viewer.
    close_dbg_comm_file(false);
    if (name && MUT_isSecureFileAccess(name, "w")) {
        if (FILE* f = open_dialogue_file(name)) dialogue_.reset(new MCLT_iostream(f));
    }
    if (dialogue_) return true;
    MDB_print_error("Can't exchange data with frontend. (No updates)\n");
    return false;
}

void MCLT_classic_dbg_switch::close_dbg_comm_file(bool notify) {
    if (dialogue_) {
        // The file is closed before any signal goes out, so that the viewer finds the complete
        // report when it wakes.
        dialogue_->io_fclose();
        dialogue_.reset();
    }
    const pid_t viewer = ZELV_env.frontEndPid;
    // A process id of 0 means no viewer here and must not reach kill, which would signal the whole
    // process group.
    if (!notify || viewer == 0) return;
    // Set before the signal is sent; done afterwards, it could overwrite an acknowledgement that
    // had already arrived.
    MDIV_waiting = 1;
    if (kill(viewer, SIGCONT) != 0) {
        std::fprintf(stderr, "Can't connect to %s. (No updates)\n", "frontend");
        std::fflush(stderr);
        return;
    }
    const long start = MUT_clock();
    while (MDIV_waiting && MUT_clock() - start <= kViewerWait) {
    }
}

void MCLT_classic_dbg_switch::write_dbg_info(char kind, const char* file, long line,
                                             const char* name) {
    if (dialogue_)
        dialogue_->io_fprintf("%c %s %ld %s\n", kind, file ? file : "", line, name ? name : "");
}

void MCLT_classic_dbg_switch::write_dbg_display_var(const char* name, const char* value) {
    if (dialogue_) dialogue_->io_fprintf("%s = %s\n", name ? name : "", value ? value : "");
}

// The number is reset on every call, but symbol_text_ changes only when something other than a
// plain number is found. After '2' or '4' it still holds an earlier symbol, so callers must go by
// the returned kind.
char MCLT_classic_dbg_switch::dbg_next_symbol(const char* text, size_t& pos, char separator) {
    symbol_number_ = 0;
    while (text[pos] == ' ' || text[pos] == '\t' || text[pos] == separator) ++pos;
    bool digits = false;
    while (text[pos] >= '0' && text[pos] <= '9') {
        const long d = text[pos] - '0';
        // Saturates at LONG_MAX instead of overflowing, and stays there however many digits
        // follow.
        symbol_number_ = symbol_number_ > (LONG_MAX - d) / 10 ? LONG_MAX : symbol_number_ * 10 + d;
        digits = true;
        ++pos;
    }
    const char c = text[pos];
    // A blank ends a number even when the separator is ';'. For "12 x" the result is '2' with
    // symbol_number_ 12 and the position left on the blank.
    if (c == 0 || c == '\n' || c == ' ' || c == '\t' || c == separator) return digits ? '2' : '4';
    symbol_text_.clear();
    bool quoted = false;
    for (char d; (d = text[pos]) != 0; ++pos) {
        // Inside double quotes the separator is part of the symbol, but a tab or newline still
        // ends it. The quotes themselves are kept in the text.
        if ((d == separator && !quoted) || d == '\t' || d == '\n') break;
        if (d == '"') quoted = !quoted;
        // The 510th character gives '0', with the first 509 left in symbol_text_.
        if (symbol_text_.size() >= kSymbolMax) return '0';
        symbol_text_ += d;
    }
    return digits ? '3' : '1';
}

bool MCLT_classic_dbg_switch::parse_dbg_cmd(MCLT_client* client, const char* text) {
    if (!text) text = "";
    size_t pos = 0;
    // Needed because the scanner leaves old text in place on an empty or purely numeric line;
    // cleared, it makes such a line repeat the last letter.
    symbol_text_.clear();
    dbg_next_symbol(text, pos, ' ');
    const char letter = symbol_text_.empty() ? last_letter_ : symbol_text_[0];
    // Only the letter is remembered, not its arguments: an empty line after "L 2" scans no number
    // and reports "Level expected." Before any command the letter is 0, which ends in the default
    // case.
    last_letter_ = letter;
    // The rest of the line after the blanks and tabs at pos.
    auto rest = [&text](size_t p) {
        while (text[p] == ' ' || text[p] == '\t') ++p;
        size_t e = p;
        while (text[e] && text[e] != '\n') ++e;
        return std::string(text + p, e - p);
    };
    auto error = [](const char* message) {
        MDB_print_error(message);
        return false;
    };
    auto post = [client, letter](const char* file, unsigned long number, const char* expr) {
        post_message(new (std::nothrow) MCLT_dbg_cmd_mssg(
            client, static_cast<unsigned char>(letter), file, number, expr));
        return true;
    };
    switch (letter) {
    case '?':
    case 'X':
    case 'Y':
    case 'Z':
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'l':
    case 'n':
    case 'q':
    case 's':
    case 't':
    case 'u':
    case 'w':
        return post(nullptr, 0, nullptr);
    case 'C':
    case 'S': {
        // For "S foo.c 12 x+1" this scan yields '1' and "foo.c", the next yields '2' and 12, and
        // rest returns "x+1" as the expression.
        const char kind = dbg_next_symbol(text, pos, ' ');
        if (kind == '0') return error("Filename expected.\n");
        std::string file;
        // A purely numeric file name was scanned as a number and left no text, so it is turned
        // back into one.
        if (kind == '2') file = std::to_string(symbol_number_);
        else if (kind == '1' || kind == '3') file = symbol_text_;
        if (dbg_next_symbol(text, pos, ' ') != '2') return error("Integer expected.\n");
        const unsigned long line = static_cast<unsigned long>(symbol_number_);
        if (letter == 'C') return post(file.c_str(), line, nullptr);
        return post(file.c_str(), line, rest(pos).c_str());
    }
    case 'D':
    case 'P':
    case 'U':
    case 'e':
    case 'p':
        // The expression is the raw remainder of the line, inner blanks included: "p  x + 1"
        // passes on "x + 1".
        return post(nullptr, 0, rest(pos).c_str());
    case 'L':
        if (dbg_next_symbol(text, pos, ' ') != '2') return error("Level expected.\n");
        return post(nullptr, static_cast<unsigned long>(symbol_number_), nullptr);
    case 'g':
        // With ';' as separator blanks belong to the name, so "g foo bar;" gives "foo bar". A name
        // starting with a digit scans as '2' or '3' and is refused.
        if (dbg_next_symbol(text, pos, ';') != '1') return error("Procname expected.\n");
        return post(nullptr, 0, symbol_text_.c_str());
    default:
        return error("Unknown command.\n");
    }
}
