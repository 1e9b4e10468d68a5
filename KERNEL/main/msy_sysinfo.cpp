// System information, history access and the reset of the kernel.
#include "main/msy_sysinfo.h"
#include "main/mdm_modules.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "lang/msr_string.h"
#include "main/msy_register.h"
#include "base/mcl_bytestream.h"
#include "io/mfo_file.h"
#include "io/mio_char.h"
#include "io/mio_out.h"
#include "lang/mdf_diff.h"
#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "lang/mpa_parser.h"
#include "main/mcl_client.h"
#include "main/mcl_events.h"
#include "main/mcl_mssg.h"
#include "main/mdb_debugger.h"
#include "main/mut_error.h"
#include "main/mut_initfiles.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"

namespace {

// Legal-operand columns of the built-ins' own results.
constexpr int32_t kColExprseq = 1;
constexpr int32_t kColInt = MEV_COL_CAT + DOM_INT;
constexpr int32_t kColString = MEV_COL_CAT + DOM_STRING;
constexpr int32_t kColBool = MEV_COL_CAT + DOM_BOOL;
constexpr int32_t kColNull = MEV_COL_CAT + DOM_NULL;
constexpr int32_t kColSet = MEV_COL_CAT + DOM_SET;

// Client features.
constexpr long kCanHelp = 0x1000;
constexpr long kCanBrowseHelp = 0x4000;
constexpr long kCanExecSystem = 0x8000;

size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }
MMMTheader* null_value() { return MMMcopy(ZELV_CAT_NULL); }
MMMTheader* bool_value(bool b) { return MMMcopy(b ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE); }
int32_t int_value(MMMTheader* x) { return MTRV_services.int_value(x); }

// A non-negative machine integer as a kernel integer (beyond a DOM_INT as
// a big integer).
MMMTheader* long_value(long long v) {
    if (v < 0) v = 0;
    if (v <= INT32_MAX) return MCA_new_int(static_cast<int32_t>(v));
    const uint64_t u = static_cast<uint64_t>(v);
    const uint32_t hi = static_cast<uint32_t>(u >> 32);
    const uint32_t words = hi ? 4u : 3u;
    uint32_t image[4] = {(uint32_t(MCA_T_INT) << 24) | (1u << 16) | words, (1u << 24) | words,
                         hi, static_cast<uint32_t>(u)};
    if (!hi) image[2] = image[3];
    return MCA_init_cat_image(image, words);
}

// Raises code with name after releasing the arguments.
[[noreturn]] void fail(MNST_ref& args, int32_t code, const char* name) {
    args.reset();
    MEV_set_error(code, name);
}

// ---------------------------------------------------------------------------
// length
// ---------------------------------------------------------------------------
// The evaluated call name(x) with the arguments only flattened.
MMMTheader* call1(const char* name, MMMTheader* x) {
    MNST_ref fn(MTR_new_cat_ident(name));
    MNST_ref expr(MTR_new_cat_expr(fn.get(), 1, x));
    return MEV_eval(expr.get(), MEV_CTX_ARG, MEV_FLAG_FLAT_ONLY);
}

// A digit count as a machine value; 1026 unless it is a DOM_INT.
long long length_of_cell(MMMTheader* n) {
    if (MTR_is_cat(n, DOM_INT)) return int_value(n);
    MEV_set_error(kErrPositive, "length");
}

long long length_intern(MMMTheader* x, uintptr_t floor);

// 1 plus the lengths of the operands of x (op(x)).
long long length_of_operands(MMMTheader* x, uintptr_t floor) {
    MNST_ref ops(call1("op", x));
    MMMTheader* o = ops.get();
    if (!o || o == x || MCM_equal_intern(o, x)) return 1;
    if (MTR_is_cat(o, DOM_EXPR) && MMMcounter(o) > 0 && MTR_son(o, 0) == ID__exprseq) {
        long long sum = 1;
        for (size_t i = 1; i < MMMcounter(o); ++i) sum += length_intern(MTR_son(o, i), floor);
        return sum;
    }
    return 1 + length_intern(o, floor);
}

long long length_intern(MMMTheader* x, uintptr_t floor) {
    if (floor && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
    MEV_count();
    if (!x) return 0;
    switch (MTR_cat(x)) {
    case DOM_INT:
    case CAT_BIG_INT: {
        MNST_ref n(MCA_length(x));
        return length_of_cell(n.get());
    }
    case DOM_NULL:
        return 0;
    case DOM_RAT:
    case DOM_COMPLEX:
    case DOM_SET:
    case DOM_LIST:
    case DOM_ARRAY:
    case DOM_TABLE:
    case DOM_EXPR:
    case DOM_PROC:
    case DOM_POLY:
    case DOM_RPOLY:
    case CAT_DOM_ELEMENT:
        return length_of_operands(x, floor);
    case DOM_FLOAT:
    case DOM_BOOL:
    case DOM_NIL:
    case DOM_FRAME:
    case DOM_IDENT:
    case DOM_FUNC_ENV:
    case DOM_VAR:
    case DOM_PROC_ENV:
    case DOM_EXEC:
    case DOM_DEBUG:
    case DOM_DOMAIN:
    case DOM_FAIL:
        return 1;
    case DOM_INTERVAL:
        return 3;
    case DOM_STRING:
        return MTR_string_length(MTR_son(x, 0));
    default:
        MEV_set_error(kErrUnknownType, "length");
    }
}

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------
bool of_kind(MMMTheader* ident, MMMTheader* value, int32_t kind) {
    switch (kind) {
    case MSY_IDENTS_FUNC_ENV: return MTR_is_cat(value, DOM_FUNC_ENV);
    case MSY_IDENTS_PROC: return MTR_is_cat(value, DOM_PROC);
    case MSY_IDENTS_OTHER:
        return value && !MTR_is_cat(value, DOM_FUNC_ENV) && !MTR_is_cat(value, DOM_PROC) &&
               !MTR_is_cat(value, DOM_NULL);
    case MSY_IDENTS_ALL: return value && !MTR_is_cat(value, DOM_NULL);
    case MSY_IDENTS_PROPERTY: {
        if (value) return false;
        MNST_ref property(MID_read_ident_property(ident));
        return property.get() != nullptr;
    }
    default: return false;
    }
}

// The output settings of the text dump: the stream, pretty printing off;
// both put back at the end.
class DumpScope {
public:
    explicit DumpScope(MCLT_bytestream* target)
        : output_(MIOV_OUTPUT), pretty_(MIOV_PRETTY_PRINT) {
        if (target) MIOV_OUTPUT = target;
        MIOV_PRETTY_PRINT = false;
    }
    ~DumpScope() {
        MIOV_OUTPUT = output_;
        MIOV_PRETTY_PRINT = pretty_;
    }
    DumpScope(const DumpScope&) = delete;
    DumpScope& operator=(const DumpScope&) = delete;

private:
    MCLT_bytestream* output_;
    bool pretty_;
};

// The identifiers of the name table (new references), so that evaluating
// while walking cannot change the table under the walk.
std::vector<MMMTheader*> all_idents() {
    std::vector<MMMTheader*> idents;
    for (MNST_ident_iterator it; !it.at_end(); it.next())
        if (MTR_is_cat(it.ident(), DOM_IDENT)) idents.push_back(MMMcopy(it.ident()));
    return idents;
}

struct IdentList {
    std::vector<MMMTheader*> v = all_idents();
    ~IdentList() {
        for (MMMTheader* x : v) MMMfree(x);
    }
};

// The identifiers of the system that the text dump leaves out: the sets
// stdlib::SYSPROTECTED, stdlib::ENVIRONMENT_VARIABLES and
// stdlib::SYSTEM_CONSTANTS, each read at level 1. A set the library does
// not define (no domain stdlib, or no such slot) leaves nothing out.
MMMTheader* system_names() {
    MNST_ref names(MSE_new_set());
    MNST_ref stdlib(MID_read_string_val("stdlib"));
    if (!MTR_is_cat(stdlib.get(), DOM_DOMAIN)) return names.release();
    for (const char* slot : {"SYSPROTECTED", "ENVIRONMENT_VARIABLES", "SYSTEM_CONSTANTS"}) {
        const std::string text = std::string("level(stdlib::") + slot + ", 1)";
        MNST_ref source(MTR_new_cat_string(text.c_str()));
        MNST_ref parsed(MPA_parse_string(source.get(), 1));
        if (!parsed.get()) continue;
        MNST_ref value(MEV_eval(parsed.get(), MEV_CTX_ARG, 0));
        if (MTR_is_cat(value.get(), DOM_SET)) names.reset(MSE_union(names.get(), value.get()));
    }
    return names.release();
}

bool in_set(MMMTheader* set, MMMTheader* x) {
    if (!MTR_is_cat(set, DOM_SET)) return false;
    MMMTheader* found = nullptr;
    const bool in = MAM_in(MTR_son(set, 0), x, &found);
    MMMfree(found);
    return in;
}

// ---------------------------------------------------------------------------
// help
// ---------------------------------------------------------------------------
std::string lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

struct HelpSearch {
    std::string topic;
    std::string lowerTopic;
    std::string prefix;   // up to and including "::", empty without
    std::string rest;     // lower-case rest after the prefix
    bool pattern = false;
    std::string candidates;
    long column = 5;
    int count = 0;
    std::string lastPage;
    std::string lastName;
    bool exact = false;
    std::string exactPage;

    void add(const std::string& name, const std::string& page) {
        const long len = static_cast<long>(name.size());
        if (column + len + 1 > MEVV_TEXTWIDTH - 1) {
            candidates += "\n";
            column = 0;
        }
        candidates += " ";
        candidates += name;
        column += len + 1;
        lastPage = page;
        lastName = name;
        ++count;
    }
};

// The part of a lower-case name after "::", or the whole name.
std::string after_prefix(const std::string& name) {
    const size_t p = name.find("::");
    return p == std::string::npos ? name : name.substr(p + 2);
}

void help_similar(HelpSearch& s, const std::string& name, const std::string& page) {
    const bool hasPrefix = !s.prefix.empty() && name.find(s.prefix) != std::string::npos;
    const std::string nameRest = hasPrefix ? lower(name.substr(name.find(s.prefix) +
                                                               s.prefix.size()))
                                           : std::string();
    const int sim = MUT_similcmp(name.c_str(), s.topic.c_str());
    if (sim == 100) {
        s.exact = true;
        s.exactPage = page;
        return;
    }
    if (sim > 70) {
        if (!hasPrefix || MUT_similcmp(nameRest.c_str(), s.rest.c_str()) > 70) s.add(name, page);
        return;
    }
    const std::string lowerName = lower(name);
    if (MUT_similcmp(lowerName.c_str(), s.lowerTopic.c_str()) >= 71) {
        if (!(hasPrefix && MUT_similcmp(nameRest.c_str(), s.rest.c_str()) < 70)) s.add(name, page);
        return;
    }
    const std::string a = after_prefix(lowerName);
    const std::string& b = s.prefix.empty() ? s.lowerTopic : s.rest;
    if (MUT_similcmp(a.c_str(), b.c_str()) >= 71) s.add(name, page);
}

// The topic with each "?" and "*" marked as a wildcard.
std::string wildcard_pattern(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '?' || c == '*') r += '\\';
        r += c;
    }
    return r;
}

void send_help(MCLT_client* client, const std::string& page) {
    if (client) client->send_help(page.c_str());
}

void help_lookup(MCLT_client* client, const std::string& topic) {
    HelpSearch s;
    s.topic = topic;
    s.lowerTopic = lower(topic);
    const size_t sep = topic.find("::");
    if (sep != std::string::npos) {
        s.prefix = topic.substr(0, sep + 2);
        s.rest = lower(topic.substr(sep + 2));
    }
    s.pattern = topic.find_first_of("?*") != std::string::npos && topic != "*" &&
                topic != "`*`" && topic != "`**`";

    const std::string& path = ZELV_env.helpIndexName;
    std::FILE* index = MUT_isSecureFileAccess(path.c_str(), "r") ? std::fopen(path.c_str(), "r")
                                                                 : nullptr;
    if (!index) MEV_set_error(kErrRead, "help", path.c_str());
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{index};

    const std::string pattern = lower(wildcard_pattern(topic));
    char buf[256];
    const int piece = s.pattern ? 256 : 128;
    while (std::fgets(buf, piece, index)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const size_t p = line.find("\\\\");
        if (p == std::string::npos) continue;
        const std::string name = line.substr(0, p);
        const std::string page = line.substr(p + 2);
        if (s.pattern) {
            const std::string lowerName = lower(name);
            if (MSR_strcmp(lowerName.c_str(), pattern.c_str(),
                           static_cast<int32_t>(lowerName.size()),
                           static_cast<int32_t>(pattern.size()), -1, -1))
                s.add(name, page);
        } else {
            help_similar(s, name, page);
            if (s.exact) break;
        }
    }

    if (s.exact) {
        send_help(client, s.exactPage);
        return;
    }
    std::string text;
    if (s.count == 0) {
        text = s.pattern ? "\nSorry, no help page available!\n"
                         : "\nSorry, no help page available for '" + topic + "' !\n";
    } else {
        if (s.count == 1) {
            std::string name = lower(s.lastName);
            const size_t c = name.find("::");
            if (c != std::string::npos)
                name = name.substr(c + 2);
            else
                name.erase(0, name.find_first_not_of(' ') == std::string::npos
                                  ? name.size()
                                  : name.find_first_not_of(' '));
            if (name == (s.prefix.empty() ? s.lowerTopic : s.rest)) {
                send_help(client, s.lastPage);
                return;
            }
        }
        if (!s.pattern) text = "\nSorry, no help page available for '" + topic + "' !\n";
        text += "\nTry: " + s.candidates + "\n";
    }
    MIO_printf(MIOV_ot_other, "%s", text.c_str());
}

// The reset mark of the kernel environment for the time of one scope.
class ResettingMark {
public:
    ResettingMark() : was_(ZELV_env.initializing) { ZELV_env.initializing = true; }
    ~ResettingMark() { end(); }
    void end() { ZELV_env.initializing = was_; }
    ResettingMark(const ResettingMark&) = delete;
    ResettingMark& operator=(const ResettingMark&) = delete;

private:
    bool was_;
};

// An evaluator snapshot for one scope.
struct Snapshot {
    void* state = ZELV_services.state_save();
    ~Snapshot() { ZELV_services.state_release(state); }
};

// Reads an init file; an error inside is printed and handled, and the
// evaluator state put back.
template <typename F>
void read_guarded(F read) {
    Snapshot snap;
    try {
        read();
    } catch (...) {
        ZELV_services.state_error_reset(snap.state);
        ZELV_services.errorhandling(true);
    }
}

long long elapsed(long now, long then) { return now > then ? now - then : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MSY_eval_help(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColNull))) return a;
    MNST_ref args(a);
    MCLT_client* client = MCL_act_client();
    if (!client || !client->has_feature(kCanHelp)) fail(args, kErrClient, "help");
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, "help");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_STRING)) fail(args, kErrIllegalArg, "help");

    std::string topic(MSR_get_string(x), static_cast<size_t>(MTR_string_length(MTR_son(x, 0))));
    args.reset();
    const size_t b = topic.find_first_not_of(" \t\r\n");
    topic = b == std::string::npos ? std::string() : topic.substr(b, 63);
    while (!topic.empty() && (std::isspace(static_cast<unsigned char>(topic.back())) ||
                              topic.back() == ';'))
        topic.pop_back();
    if (topic.empty()) topic = "help";

    if (client->has_feature(kCanBrowseHelp))
        send_help(client, topic);
    else
        help_lookup(client, topic);
    return null_value();
}

MMMTheader* MSY_eval_last(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a)) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, "last");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_INT) || int_value(x) <= 0) fail(args, kErrIllegalArg, "last");
    const int32_t n = int_value(x);
    args.reset();

    MMMTheader* env = MEVV_ACT_ENV;
    if (env) {
        // The activation's ring of its last three results.
        if (n > 3 || env->getType() != MMM_PROC_ENV ||
            env->getSize() < 4 * (MPE_W_HISTORY + 1) || MMMcounter(env) <= MPE_HISTORY + 2)
            MEV_set_error(kErrIllegalArg, "last");
        int32_t next = MPE_word(env, MPE_W_HISTORY);
        if (next < 0 || next > 2) next = 0;
        const int32_t slot = ((next - n) % 3 + 3) % 3;
        MMMTheader* r = MTR_son(env, MPE_HISTORY + static_cast<size_t>(slot));
        if (!r) MEV_set_error(kErrIllegalArg, "last");
        return MMMcopy(r);
    }
    MMMTheader* r = MHI_get_last(n);
    if (!r) MEV_set_error(kErrIllegalArg, "last");
    return r;
}

MMMTheader* MSY_eval_history(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColNull))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n > 1) fail(args, kErrArgCount, "history");
    if (n == 0) return MCA_new_int(MHI_get_history_index());
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_INT) || int_value(x) < 0) fail(args, kErrIntExpected, "history");
    const int32_t k = int_value(x);
    args.reset();
    if (k <= 0 || k > MHI_get_history_index()) MEV_set_error(kErrIllegalArg, "history");
    MMMTheader* r = MHI_get_history(k);
    if (!r) MEV_set_error(kErrIllegalArg, "history");
    return r;
}

MMMTheader* MSY_eval_time(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    const long start = MUT_clock();
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColInt))) return a;
    const long now = MUT_clock();
    const bool none = nargs(a) == 0;
    MMMfree(a);
    return long_value(elapsed(now, none ? ZELV_env.startCpuTime : start));
}

MMMTheader* MSY_eval_rtime(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    const long start = MUT_clock_msec();
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColInt))) return a;
    const long now = MUT_clock_msec();
    const bool none = nargs(a) == 0;
    MMMfree(a);
    return long_value(elapsed(now, none ? ZELV_env.startWallTime : start));
}

MMMTheader* MSY_eval_reset(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColNull))) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, "reset");
    args.reset();
    if (ZELV_REAL_PROC_DEPTH != 0 || MEVV_ACT_ENV) MEV_set_error(kErrResetInProc, "reset");
    MSY_reset_kernel();
    return null_value();
}

void MSY_reset_kernel() {
    ZELV_services.call_on_exit();
    ResettingMark mark;

    // The modules, in the order of the kernel's reset. The domains lose
    // their bodies before the evaluator makes the base domains again; the
    // built-ins are bound after that, so that those named P::s become
    // slots of the fresh domains. Client handling and dynamic modules keep
    // no state of their own here.
    MNS_reset();
    MFR_reset();
    MID_env_reset();
    MEE_reset();
    MEV_reset();
    MHI_reset();
    {
        // Every file the language opened is closed; numbers start again.
        MNST_ref zero(MCA_new_int(0));
        MFO_set_save_descr(zero.get());
        MFO_reset(false);
    }
    MPA_reset();
    MDB_reset();
    MUT_reset();
    MDM_reset();
    MDF_reset();
    MSY_reset();
    MIO_reset();
    MCA_reset();

    ZELV_services.assign_path_vars();
    ZELV_env.set_READ_FILENAME(nullptr);
    MUTV_NO_PRINT_ERROR = false;

    ZELV_services.read_init_file(true);
    ZEL_sync_library_path();
    mark.end();
    if (ZELV_env.readUserInit) read_guarded([] { ZELV_services.read_init_file(false); });
    read_guarded([] { ZELV_services.read_package_init_files(); });

    for (MCLT_client* c = MCLT_client::first_client(); c; c = c->next_client()) {
        c->send_textwidth_changed(MEVV_TEXTWIDTH);
        c->send_pretty_print_changed(MIOV_PRETTY_PRINT);
        MIO_send_all_output_types(c);
        c->send_reset();
    }
}

MMMTheader* MSY_eval_anames(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    return MSY_stack_info(call, context, flags, exec);
}

MMMTheader* MSY_stack_info(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags | MEV_FLAG_AS_IS, exec, &a)) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, "stdlib::anames");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (MTR_is_cat(x, DOM_INT) && int_value(x) >= 0 && int_value(x) <= 4) {
        const int32_t kind = int_value(x);
        args.reset();
        MEV_legal_check(context, kColSet);
        struct Pretty {
            bool was = MIOV_PRETTY_PRINT;
            ~Pretty() { MIOV_PRETTY_PRINT = was; }
        } pretty;
        MIOV_PRETTY_PRINT = false;
        return MSY_dump_idents(kind, nullptr);
    }
    if (MTR_is_cat(x, DOM_IDENT)) {
        MEV_legal_check(context, kColBool);
        MMMTheader* found = nullptr;
        bool has = false;
        if (MAM_in(MNSV_global_namespace, MNS_ident_name(x), &found) && found) {
            MNST_ref ident(found);
            MNST_ref value(MID_read_ident_val(ident.get()));
            has = value.get() != nullptr;
        } else {
            MMMfree(found);
        }
        return bool_value(has);
    }
    fail(args, kErrIllegalArg, "stdlib::anames");
}

MMMTheader* MSY_dump_idents(int32_t kind, MCLT_bytestream* stream) {
    if (kind >= MSY_IDENTS_FUNC_ENV && kind <= MSY_IDENTS_PROPERTY) {
        IdentList idents;
        MNST_ref set(MSE_new_set());
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            if (of_kind(ident, value.get(), kind)) set.reset(MSE_insert(set.release(),
                                                                        MMMcopy(ident)));
        }
        return set.release();
    }
    if (kind == MSY_DUMP_TEXT) {
        MNST_ref system(system_names());
        IdentList idents;
        DumpScope scope(stream);
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            if (!value.get() || MTR_is_cat(value.get(), DOM_NULL) || in_set(system.get(), ident))
                continue;
            MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
            MIOT_collect line;
            line.add(ident);
            line.add(" := ");
            line.add(held.get());
            line.add(":");
            line.print(MIOV_ot_other, true);
        }
        return nullptr;
    }
    if (kind == MSY_DUMP_SAVE) {
        IdentList idents;
        MNST_ref sysassign(MTR_new_cat_ident("sysassign"));
        for (MMMTheader* ident : idents.v) {
            MNST_ref value(MID_read_ident_val(ident));
            if (!value.get() || MTR_is_cat(value.get(), DOM_NULL)) continue;
            MNST_ref fresh(MTR_new_cat_ident_MMMstring(MNS_ident_name(ident)));
            MNST_ref held(MTR_new_cat_expr(ID_hold, 1, value.get()));
            MNST_ref statement(MTR_new_cat_expr(sysassign.get(), 2, fresh.get(), held.get()));
            MFOV_services.save_write(stream, statement.get(), false);
        }
        return nullptr;
    }
    return nullptr;
}

void MSY_dump_idents_to(int32_t kind, MCLT_bytestream* stream) {
    MMMfree(MSY_dump_idents(kind, stream));
}

MMMTheader* MSY_eval_system(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColInt))) return a;
    MNST_ref args(a);
    if (ZELV_env.secureKernel()) fail(args, kErrSecure, "system");
    MCLT_client* client = MCL_act_client();
    if (!client || !client->has_feature(kCanExecSystem)) fail(args, kErrClient, "system");
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, "system");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_STRING)) fail(args, kErrIllegalArg, "system");
    const std::string command = MSR_get_string(x);
    args.reset();

    if (!client->send_system(command.c_str())) return MCA_new_int(1);
    while (client->alive()) {
        MMMTheader* result = nullptr;
        if (MCLT_mssg::handle_system_result(client, &result)) {
            if (result) return result;
            return MCA_new_int(1);
        }
        MCL_handle_events(false);
        // Waiting for the front end: poll without spinning the processor.
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return MCA_new_int(1);
}

MMMTheader* MSY_eval_sysname(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColString))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n == 0) return MTR_new_cat_string("UNIX");
    if (n > 1) fail(args, kErrArgCount, "sysname");
    MMMTheader* x = MTR_son(args.get(), 1);
    if (MTR_is_cat(x, DOM_IDENT) && std::strcmp(MNS_ident_text(x), "Arch") == 0)
        return MTR_new_cat_string("linux");
    fail(args, kErrIllegalArg, "sysname");
}

MMMTheader* MSY_eval_getpid(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColString))) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, "getpid");
    return long_value(static_cast<long long>(getpid()));
}

MMMTheader* MSY_eval_testargs(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColBool))) return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n == 0) return bool_value(MSYV_TESTARGS || ZELV_REAL_PROC_DEPTH < 2);
    if (n > 1) fail(args, kErrArgCount, "testargs");
    MMMTheader* x = MTR_son(args.get(), 1);
    const int32_t b = MTR_is_cat(x, DOM_BOOL) ? MTR_get_int(MTR_son(x, 0)) : 0;
    if (b != MTR_BOOL_TRUE && b != MTR_BOOL_FALSE) fail(args, kErrIllegalArg, "testargs");
    const bool on = b == MTR_BOOL_TRUE;
    const bool previous = MSYV_TESTARGS;
    MSYV_TESTARGS = on;
    return bool_value(previous);
}

MMMTheader* MSY_eval_bytes(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_prologue(call, context, flags, exec, &a, MEVT_frame().of_kind(kColExprseq))) return a;
    MNST_ref args(a);
    if (nargs(args.get()) != 0) fail(args, kErrArgCount, "bytes");
    MNST_ref used(long_value(ZEL_memory_used()));
    MNST_ref reserved(long_value(ZEL_memory_reserved()));
    MNST_ref limit(MCA_new_int(2147483647));
    return MTR_new_cat_expr(ID__exprseq, 3, used.get(), reserved.get(), limit.get());
}

MMMTheader* MSY_eval_length(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MMMTheader* a = nullptr;
    if (MEV_header_func(call, 0, context, flags, exec, MEV_FLATTEN_NORMAL, MEV_CTX_ARG, &a,
                        MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, 1, 0) == MEV_HEADER_DONE)
        return a;
    MNST_ref args(a);
    const size_t n = nargs(args.get());
    if (n == 0) return MCA_new_int(0);
    const uintptr_t floor = MEV_stack_floor();
    long long sum = n == 1 ? 0 : 1;
    for (size_t i = 1; i <= n; ++i) {
        sum += length_intern(MTR_son(args.get(), i), floor);
        if (sum > INT32_MAX) MEV_set_error(kErrPositive, "length");
    }
    return long_value(sum);
}
