#include "main/mgh_raw.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>

#include "arith/mca_pari.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "out/mio_out.h"
#include "lang/mdm_interface.h"
#include "lang/mev_eval.h"
#include "lang/mid_envvars.h"
#include "lang/mev_pref.h"
#include "main/mcl_mssg.h"
#include "main/mdb_debugger.h"
#include "main/mut_initfiles.h"
#include "main/zel_main.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "arith/mca_number.h"

_MPRSchannel* Send_to_xkalix = nullptr;
_MPRSchannel* Recv_from_xkalix = nullptr;
_MPRSchannel* Send_to_lumo = nullptr;
MGHT_handler MGH_JumpTab[72];

namespace {

_MPRSchannel out_channel, in_channel;
FILE* out_file = nullptr;
FILE* in_file = nullptr;
int out_fd = -1;

// The outgoing stream writes whole: a signal that interrupts a write
// blocked on a full pipe would make stdio drop what it still holds, and
// so would a full pipe that the front end left non-blocking.
ssize_t write_whole(void* cookie, const char* data, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    return static_cast<ssize_t>(done);
}

int close_fd(void* cookie) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

// A stream on a copy of descriptor fd that writes whole, or null.
FILE* open_output(int fd) {
    const int copy = dup(fd);
    if (copy < 0) return nullptr;
    FILE* f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(copy)), "w",
                          {nullptr, write_whole, nullptr, close_fd});
    if (!f) {
        ::close(copy);
        return nullptr;
    }
    out_fd = copy;
    return f;
}
constexpr size_t kPiece = 511;
// Requests read during a computation ahead of their turn, so that a stop
// or quit request behind them is seen; every wait takes them first, as it
// would have taken them from the channel.
std::deque<std::pair<int, std::string>> read_ahead;
// Requests are looked at during computations only once the first prompt
// went out: until then they wait for the command loop.
bool prompted = false;
// Request 28 ended the wait for a command: until the next command no
// wait reads the channel, so the poll serves what comes first.
bool stopped_at_prompt = false;
// A request is being served there (a plot command may compute).
bool serving = false;

// Idle after a stop at the prompt, the poll waits for the front end
// instead of asking again at once; the end of its input ends the kernel.
void wait_for_request() {
    if (MPR_buffered(Recv_from_xkalix) > 0) return;
    pollfd p{fileno(in_file), POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return;
    int n = 0;
    if (ioctl(p.fd, FIONREAD, &n) == 0 && n == 0) MPR_front_end_gone();
}

const char* prompt_string() { return MEVV_pref.promptString ? MEVV_pref.promptString : ">> "; }

void send(int type, const char* text) { MGH_write(text, Send_to_xkalix, type); }

void MGH_communication_error(int, const char*) {}

// The next message of the channel: its type and text.
std::pair<int, std::string> read_message() {
    // An interrupt signal counts only when a request waits: one that came
    // while the kernel waited here for the front end found nothing.
    const bool interrupted = ZELV_sig_interrupt != 0;
    std::pair<int, std::string> m;
    m.first = MPR_getstart(Recv_from_xkalix);
    if (!interrupted) ZELV_sig_interrupt = 0;
    for (int v = MPR_get(Recv_from_xkalix); !MPR_EOM(v); v = MPR_get(Recv_from_xkalix))
        m.second.push_back(static_cast<char>(MPR_convert(v)));
    return m;
}

// A command text of the client waits in the queue (each one ends with
// another wait for a command).
bool command_queued(const MCLT_client* client) {
    for (MCLT_mssg* m = MCLT_mssg::first(); m; m = m->next())
        if (!m->dead() && m->client() == client && dynamic_cast<MCLT_kalix_lang_cmd_mssg*>(m))
            return true;
    return false;
}

// The front end is gone when the kernel was handed to another parent or
// when nobody reads its output any more.
bool front_end_lost() {
    if (MPR_parent_gone()) return true;
    if (!out_file) return false;
    pollfd p{out_fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

void MGH_textwidth(int, const char* payload) {
    const long w = std::strtol(payload, nullptr, 10);
    if (w > 0) {
        const std::string text = "TEXTWIDTH := " + std::to_string(w) + ":";
        const MIDT_textwidth_notice_held held;
        long error = 0;
        MEV_catch(
            [&]() -> int {
                MMMfree(MFeval(MFtext2expr2(text.c_str(), 0)));
                return 0;
            },
            [&](int32_t code) -> int {
                error = code;
                MEVV_ERROR = 0;
                return 0;
            });
        if (!error) {
            send(6, payload);
            return;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", MEVV_TEXTWIDTH);
    send(6, buf);
}

void MGH_prettyprint(int, const char* payload) {
    MIOV_PRETTY_PRINT = std::strcmp(payload, "0") != 0;
    send(7, MIOV_PRETTY_PRINT ? "1" : "0");
}

void MGH_debuggermode(int, const char* payload) {
    if (std::strcmp(payload, "0") == 0) ZELV_env.setDebugMode(0);
    else ZELV_env.setDebugMode(ZELV_env.getDebugMode() | ZEL_DEBUG_FRONTEND);
}

// A plot command: evaluated under traperror; a failure, also a text that
// does not parse, answers type 20 and the request loop goes on.
void MGH_vm_plot_cmd(int, const char* payload) {
    const std::string text = std::string("traperror((") + payload + "))";
    const bool failed = MEV_catch(
        [&]() -> bool {
            MNST_ref e(MFtext2expr2(text.c_str(), 1));
            MNST_ref r(MEV_eval(e, 22, 0));
            return !r.get() || MCM_compare_intern(r, MCAC_zero) != 0;
        },
        [&](int32_t) -> bool {
            MEVV_ERROR = 0;
            return true;
        });
    if (failed) send(20, "evaluierer error");
}

std::string status_text() {
    const long lib = MCA_stack_in_use();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld", static_cast<long>(MMMused_memory()) + lib,
                  static_cast<long>(MMMreserved_memory()) + lib,
                  MUT_clock() - ZELV_env.startCpuTime);
    return buf;
}

void MGH_getstatus(int, const char*) { send(27, status_text().c_str()); }

void MGH_quit(int, const char*) { ZEL_mainexit(0, true); }

void MGH_compl_request(int, const char* payload) {
    if (MCLT_client* c = MCL_act_client()) MUT_complete(c, payload);
}

}  // namespace

void MGH_write(const char* text, _MPRSchannel* channel, int type) {
    if (!channel) return;
    if (type == 2 && (!text || !*text)) return;
    MPR_putmessage(channel, type, text ? text : "");
}

void MGH_send_prompt() {
    for (volatile long n = 999999; n > 0; --n) {
    }
    send(13, prompt_string());
    prompted = true;
}

void MGH_init() {
    for (MGHT_handler& h : MGH_JumpTab) h = MGH_communication_error;
    MGH_JumpTab[6] = MGH_textwidth;
    MGH_JumpTab[7] = MGH_prettyprint;
    MGH_JumpTab[15] = MGH_debuggermode;
    MGH_JumpTab[19] = MGH_vm_plot_cmd;
    MGH_JumpTab[27] = MGH_getstatus;
    MGH_JumpTab[29] = MGH_quit;
    MGH_JumpTab[31] = MGH_compl_request;
    // A closed descriptor gives no stream: its dup would take the other
    // one's copy into the free slot.
    const bool in_open = fcntl(0, F_GETFD) != -1;
    const bool out_open = fcntl(1, F_GETFD) != -1;
    out_file = out_open ? open_output(1) : nullptr;
    in_file = in_open ? fdopen(dup(0), "r") : nullptr;
    // Unbuffered, so that a waiting request is seen by the poll (the poll
    // counts only bytes the system still holds).
    if (in_file) setvbuf(in_file, nullptr, _IONBF, 0);
    read_ahead.clear();
    stopped_at_prompt = serving = false;
    MPR_openFP(&out_channel, out_file);
    MPR_openFP(&in_channel, in_file);
    Send_to_xkalix = &out_channel;
    Recv_from_xkalix = &in_channel;
    Send_to_lumo = Send_to_xkalix;
    MPRV_parent_pid = getppid();
    ZELV_services.channel_exists = [] { return Recv_from_xkalix != nullptr && prompted; };
    ZELV_services.check_channel = [] {
        // A computation does not go on for nobody.
        if (front_end_lost()) MPR_front_end_gone();
        if (!Recv_from_xkalix) return 30;
        if (stopped_at_prompt && !serving) wait_for_request();
        return MPR_checkChannel(Recv_from_xkalix);
    };
}

void MGH_exit() {
    if (Send_to_xkalix) MPR_close(Send_to_xkalix);
    if (Recv_from_xkalix) MPR_close(Recv_from_xkalix);
    if (out_file) std::fclose(out_file);
    if (in_file) std::fclose(in_file);
    out_file = in_file = nullptr;
    out_fd = -1;
    read_ahead.clear();
    Send_to_xkalix = Recv_from_xkalix = Send_to_lumo = nullptr;
}

// ---------------------------------------------------------------------------
// The switch
// ---------------------------------------------------------------------------
MCLT_mgh_switch::MCLT_mgh_switch(bool editor) : editor_(editor) {
    ZELV_env.frontEndPid = getppid();
    MGH_init();
}

MCLT_mgh_switch::~MCLT_mgh_switch() { MGH_exit(); }

// Without both pipes (standard input or output closed) there is no front
// end to talk to; the channel would read or write through a null stream.
bool MCLT_mgh_switch::new_client() {
    if (!in_file || !out_file) return false;
    return MCLT_classic_dbg_switch::new_client();
}

bool MCLT_mgh_switch::has_feature(MCLT_client*, long bit) {
    long features = MCL_CAN_DEBUG | MCL_CAN_LAZY_DEBUG | MCL_DEBUGGER_UI | MCL_CAN_PLOT |
                    MCL_CAN_PLOT_BIN | MCL_CAN_INPUT | MCL_CAN_TEXTINPUT | MCL_CAN_HELP |
                    MCL_CAN_EXEC_SYSTEM;
    if (!editor_) features |= MCL_CAN_HELP_DVI;
    return (features & bit) != 0;
}

bool MCLT_mgh_switch::send_output(MCLT_client*, MCLT_cid, const char* type, MTmemoryData& payload) {
    if (payload.encoding() != MTformat::Text) return false;
    const char* text = payload.c_str();
    if (!text) return true;
    int kind = 2;
    if (type && !std::strcmp(type, "_err")) kind = 9;
    else if (type && (!std::strcmp(type, "_dbg") || !std::strcmp(type, "_dpr"))) kind = 61;
    else if (type && !std::strcmp(type, "_der")) kind = 63;
    const size_t n = std::strlen(text);
    for (size_t at = 0; at < n; at += kPiece) {
        const std::string piece(text + at, std::min(kPiece, n - at));
        MPR_putmessage(Send_to_xkalix, kind, piece.c_str());
    }
    return true;
}

bool MCLT_mgh_switch::send_help(MCLT_client*, const char* topic) {
    send(8, topic);
    return true;
}

bool MCLT_mgh_switch::send_system(MCLT_client* client, const char* command) {
    send(3, command);
    return post_message(new (std::nothrow) MCLT_system_result_mssg(client, -1));
}

bool MCLT_mgh_switch::send_plot_result_file(MCLT_client*, MCLT_cid, const char* file) {
    send(17, file);
    return true;
}

bool MCLT_mgh_switch::send_textwidth_changed(MCLT_client*, long width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", width);
    send(6, buf);
    return true;
}

bool MCLT_mgh_switch::send_pretty_print_changed(MCLT_client*, bool on) {
    send(7, on ? "1" : "0");
    return true;
}

bool MCLT_mgh_switch::send_status(MCLT_client*) {
    send(27, status_text().c_str());
    return true;
}

bool MCLT_mgh_switch::send_input_completion(MCLT_client*, const char* list,
                                            const char* completion) {
    MPR_putmessage(Send_to_xkalix, 32, list ? list : "");
    MPR_putmessage(Send_to_xkalix, 33, completion ? completion : "");
    return true;
}

bool MCLT_mgh_switch::send_dbg_info(MCLT_client*, char kind, const char* file, long line,
                                    const char* name, long level, long depth) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, "%s\n%ld\n%s\n%ld\n%ld\n", file ? file : "", line,
                  name ? name : "", level, depth);
    switch (kind) {
    case 'S':
    case 'g':
        MPR_putmessage(Send_to_xkalix, 34, buf);
        break;
    case 'w':
        MPR_putmessage(Send_to_xkalix, 66, buf);
        break;
    case 'x':
        MPR_putmessage(Send_to_xkalix, 64, "");
        break;
    case 'y':
        MPR_putmessage(Send_to_xkalix, 57, "");
        break;
    default:
        break;
    }
    return true;
}

bool MCLT_mgh_switch::send_display_list(MCLT_client*, int count, const char* const* names,
                                        const char* const* values) {
    MPR_putmessage(Send_to_xkalix, 36, "");
    for (int i = 0; i < count; ++i) {
        const std::string line =
            std::string(names[i] ? names[i] : "") + " = " + (values[i] ? values[i] : "");
        MPR_putmessage(Send_to_xkalix, 35, line.c_str());
    }
    MPR_putmessage(Send_to_xkalix, 37, "");
    return true;
}

bool MCLT_mgh_switch::send_breakpoint_list(MCLT_client*, int count, const char* const* files,
                                           const unsigned long* lines,
                                           const char* const* conditions) {
    MPR_putmessage(Send_to_xkalix, 48, "");
    for (int i = 0; i < count; ++i) {
        char buf[4096];
        std::snprintf(buf, sizeof buf, "%d\n%s\n%ld\n%s\n", i, files[i] ? files[i] : "",
                      static_cast<long>(lines[i]), conditions[i] ? conditions[i] : "");
        MPR_putmessage(Send_to_xkalix, 47, buf);
    }
    MPR_putmessage(Send_to_xkalix, 49, "");
    return true;
}

bool MCLT_mgh_switch::send_call_stack(MCLT_client*, long level, int count, const char* const* files,
                                      const unsigned long* lines, const char* const* names) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(level));
    MPR_putmessage(Send_to_xkalix, 42, buf);
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%d\n%s\n%ld\n%s\n", i, files[i] ? files[i] : "",
                      static_cast<long>(lines[i]), names[i] ? names[i] : "");
        MPR_putmessage(Send_to_xkalix, 41, buf);
    }
    MPR_putmessage(Send_to_xkalix, 43, "");
    return true;
}

void MCLT_mgh_switch::refresh_display_vars(MCLT_client* client) { MDB_display_variables(client); }
void MCLT_mgh_switch::refresh_breakpoints(MCLT_client* client) { MDB_breakpoints(client); }
void MCLT_mgh_switch::refresh_call_stack(MCLT_client* client) { MDB_call_stack(client); }

namespace {

// Bytes that start no message (a stray newline of the front end) are no
// request: reading on for one would stop the computation until the front
// end sends again.
bool channel_request_waits() {
    return Recv_from_xkalix && MPR_checkChannel(Recv_from_xkalix) == 32 &&
           MPR_ready(Recv_from_xkalix);
}

}  // namespace

bool MGH_request_waits() { return !read_ahead.empty() || channel_request_waits(); }

bool MCLT_mgh_switch::ack_stop(MCLT_client* client) {
    const bool waited = !read_ahead.empty();
    if (!channel_request_waits()) return waited;
    // Every request that has come is read: left unread, the first one
    // would hide a stop request behind it until the computation ends.
    do {
        std::pair<int, std::string> m = read_message();
        const int type = m.first;
        if (type == 28 || type == 29) {
            if (type == 29) ZEL_mainexit(0, true);
            if (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) MDB_step_mode();
            ZELV_env.setUserInterrupt(true);
        } else if (type == 1 && read_ahead.empty()) {
            stopped_at_prompt = false;
            post_message(new (std::nothrow)
                             MCLT_kalix_lang_cmd_mssg(client, 0, m.second.c_str(), 0, nullptr));
        } else if (stopped_at_prompt) {
            // Nothing else waits for it: the wait for a command has ended.
            const MBST_restore<bool> keep(serving);
            serving = true;
            if (type < 72) MGH_JumpTab[type](type, m.second.c_str());
        } else {
            // Its wait comes after the computation.
            read_ahead.push_back(std::move(m));
        }
    } while (channel_request_waits());
    return true;
}

void MCLT_mgh_switch::show_banner() { ZEL_print_banner(true); }

bool MCLT_mgh_switch::send_prompt() {
    deactivate_dbg_ui();
    MGH_send_prompt();
    return true;
}

bool MCLT_mgh_switch::send_dbg_prompt() {
    MPR_putmessage(Send_to_xkalix, 62, "wdz>");
    return true;
}

void MCLT_mgh_switch::read_command() {
    line_.clear();
    std::pair<int, std::string> m;
    if (read_ahead.empty()) {
        m = read_message();
    } else {
        m = std::move(read_ahead.front());
        read_ahead.pop_front();
    }
    type_ = m.first;
    std::string& text = m.second;
    text.push_back('\0');
    unsigned int put = 0;
    line_.write(text.data(), static_cast<unsigned int>(text.size()), put);
}

void MCLT_mgh_switch::await_command(MCLT_client* client) {
    stopped_at_prompt = false;
    // A command read during the last one runs next: reading on would keep
    // it queued until the front end sends another request.
    if (command_queued(client)) return;
    for (;;) {
        read_command();
        if (type_ == 1) {
            post_message(new (std::nothrow)
                             MCLT_kalix_lang_cmd_mssg(client, 0, line_text(), 0, nullptr));
            return;
        }
        if (type_ == 28) {
            stopped_at_prompt = true;
            return;
        }
        if (type_ < 72) MGH_JumpTab[type_](type_, line_text());
        if (ZELV_env.getStatusQuit()) return;
        // A plot command computes, and the poll meanwhile may have queued
        // a command.
        if (command_queued(client)) return;
    }
}

void MCLT_mgh_switch::await_input(MCLT_client* client, const char* prompt) {
    MPR_putmessage(Send_to_xkalix, 5, prompt ? prompt : "");
    read_command();
    post_message(new (std::nothrow) MCLT_kalix_lang_input_mssg(client, false, line_text()));
}

void MCLT_mgh_switch::await_textinput(MCLT_client* client, const char* prompt) {
    MPR_putmessage(Send_to_xkalix, 4, prompt ? prompt : "");
    read_command();
    post_message(new (std::nothrow) MCLT_textinput_mssg(client, false, line_text()));
}

bool MCLT_mgh_switch::await_dbg_cmd(MCLT_client* client) {
    init_dbg();
    read_command();
    const char* text = line_text();
    auto queue = [&](unsigned char letter, const char* file, unsigned long n, const char* expr) {
        return post_message(new (std::nothrow) MCLT_dbg_cmd_mssg(client, letter, file, n, expr));
    };
    // Requests that only name a debugger command, with the line as its text
    // or without text.
    static constexpr struct {
        int type;
        unsigned char letter;
        bool with_text;
    } kCommands[] = {{34, 138, false}, {35, 'Y', false}, {38, 'D', true},  {39, 'U', true},
                     {40, 'N', false}, {41, 'Z', false}, {44, 'u', false}, {45, 'd', false},
                     {46, 'g', true},  {47, 'b', false}, {52, 'a', false}, {53, 'n', false},
                     {54, 's', false}, {55, 'c', false}, {56, 'e', true},  {57, 'q', false},
                     {58, 'p', true},  {59, '?', false}, {65, 'f', false}, {66, 'w', false}};
    for (const auto& c : kCommands)
        if (c.type == type_) return queue(c.letter, "", 0, c.with_text ? text : "");
    switch (type_) {
    case 50: {
        std::string parts[3];
        int k = 0;
        for (const char* p = text; *p && k < 3;) {
            const char* e = std::strchr(p, '\n');
            const std::string piece = e ? std::string(p, e) : std::string(p);
            if (!piece.empty()) parts[k++] = piece;
            if (!e) break;
            p = e + 1;
        }
        if (parts[2].empty()) parts[2] = " ";
        return queue('S', parts[0].c_str(), std::strtoul(parts[1].c_str(), nullptr, 10),
                     parts[2].c_str());
    }
    case 51: {
        char file[4096] = {0};
        unsigned long line = 0;
        if (std::sscanf(text, "%4095s %lu", file, &line) < 1) file[0] = 0;
        return queue('C', file, line, "");
    }
    case 67:
        return editor_ ? queue('P', "", 0, text) : false;
    case 70:
        return queue('L', "", std::strtoul(text, nullptr, 10), "");
    case 28:
        MDB_step_mode();
        return false;
    default:
        return false;
    }
}

MCLT_switch* MGH_new_switch(char mode) {
    if (mode != 'E' && mode != 'M') return nullptr;
    return new (std::nothrow) MCLT_mgh_switch(mode == 'E');
}
