// Test doubles for the output module: a recording client, a small
// evaluator of registered functions, domains with print slots, the
// protocol file, and stand-in printers for integers, rationals, strings,
// identifiers, lists and two kinds of operators, over a small store
// (memory, signatures, equality, constructors, identifiers).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "test_kernel.h"
#include "doubles_output.h"
#include "base/mcl_bytestream.h"
#include "io/mio_print_call.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mfo_file.h"
#include "store/mpe_procenv.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "store/mcm_compare.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "doubles_builders.h"

namespace kxout {

// Error and warning messages printed since the set-up.
std::vector<std::string> gMessages;
// What the output module installs at start-up, before the doubles.
MIOT_printers gRealPrinters = MIOV_no_printers;
void (*gRealNewline)() = nullptr;
void (*gRealIndent)(long) = nullptr;

// What reached the outside.
std::string gSink;                 // text of outputs without a client
std::vector<std::string> gSent;    // "type|format|text" sent to the client
std::vector<std::string> gData;    // "type|format" mcode sent to the client
std::vector<std::string> gFormatChanged;
std::vector<std::string> gSelect;  // "type:count"
std::vector<bool> gPrettyChanged;
std::string gProtocol;
bool gProtocolOn = false;
bool gHasClient = false;
bool gMcodeFails = false;

// Evaluator state behind the services.
MMMTheader* gPrefOutput = nullptr;
MMMTheader* gPrefAlias = nullptr;
MMMTheader* gPrefPost = nullptr;

// Functions of the evaluator double, by name: each gets the whole call.
std::map<std::string, std::function<MMMTheader*(MMMTheader*)>> gFunctions;
// Print slots of the domain of a category: slot name -> value.
std::map<int, std::map<std::string, MMMTheader*>> gSlots;
// Context of the last operator printer call, and whether it got a
// function environment.
long gLastContext = -1;
bool gLastHadFunction = false;

namespace {

std::unique_ptr<kxtest::SavedServices> savedServices;

// A stand-in DOM_INT: a category cell holding a machine integer.
MMMTheader* newInt(int32_t v) {
    MMMTheader* c = MTR_new_cat_cell(DOM_INT, 1);
    *MMMgetPtrAdr(c, 0) = MTR_set_int(v);
    MSG_sig(c);
    return c;
}

int32_t intValue(MMMTheader* x) { return MTR_get_int(*MMMgetPtrAdr(x, 0)); }

void capture(int32_t, const char* text) { gMessages.emplace_back(text); }

MCLT_client* fakeClient() {
    static char tag;
    return reinterpret_cast<MCLT_client*>(&tag);
}

MCLT_client* actClient() { return gHasClient ? fakeClient() : nullptr; }

void sendOutput(MCLT_client*, const char* type, const char* format, const char* text) {
    gSent.push_back(std::string(type) + "|" + format + "|" + text);
}

void sink(const char*, const char* text) { gSink += text; }

bool protocolActive() { return gProtocolOn; }
void protocolWrite(const char* text, size_t n) { gProtocol.append(text, n); }

void sendData(MCLT_client*, const char* type, MTmemoryData& data) {
    gData.push_back(std::string(type) + "|" + data.name());
}
void formatChanged(MCLT_client*, const char* type, const char* format) {
    gFormatChanged.push_back(std::string(type) + "|" + format);
}
void selectFormat(MCLT_client*, const char* type, int count, const MTformat* formats) {
    std::string s = std::string(type) + ":" + std::to_string(count);
    for (int i = 0; i < count; ++i) s += std::string(" ") + formats[i].name();
    gSelect.push_back(s);
}
void prettyChanged(MCLT_client*, bool on) { gPrettyChanged.push_back(on); }

int writeMcode(MTstream* s, MMMTheader*, const MTmcodeHeader&) {
    if (gMcodeFails) return -1;
    unsigned int put = 0;
    return s->write("mcode", 5, put) == MTstream::Ok ? 0 : -1;
}

// The name under which a call's operator is registered.
std::string nameOf(MMMTheader* op) {
    if (MNS_is_ident(op)) return MNS_ident_text(op);
    if (MTR_is_cat(op, DOM_PROC) && MNS_is_ident(*MMMgetPtrAdr(op, 5)))
        return MNS_ident_text(*MMMgetPtrAdr(op, 5));
    return "";
}

MMMTheader* evalDouble(MMMTheader* x) {
    if (MTR_is_cat(x, DOM_EXPR) && MMMcounter(x) > 0) {
        auto it = gFunctions.find(nameOf(*MMMgetPtrAdr(x, 0)));
        if (it != gFunctions.end()) return it->second(x);
    }
    if (MNS_is_ident(x)) {
        auto it = gFunctions.find(MNS_ident_text(x));
        if (it != gFunctions.end()) return it->second(x);
    }
    return MMMcopy(x);
}

void* profileOff() { return reinterpret_cast<void*>(1); }
void profileRestore(void*) {}

MMMTheader* domainOf(MMMTheader* value) {
    if (!value || value->getType() != MMM_CAT || !gSlots.count(MTR_cat(value))) return nullptr;
    return num(MTR_cat(value));
}

MMMTheader* domainSlot(MMMTheader* domain, MMMTheader* name) {
    auto& slots = gSlots[numValue(domain)];
    auto it = slots.find(MSR_get_string(name));
    return MMMcopy(it == slots.end() ? ZELV_CAT_FAILED : it->second);
}

// --- stand-in printers ----------------------------------------------------

MMMTheader* printNumber(MMMTheader* x, long) {
    if (MTR_cat(x) == DOM_RAT) {
        return atom(std::to_string(MTR_get_int(*MMMgetPtrAdr(x, 0))) + "/" +
                    std::to_string(MTR_get_int(*MMMgetPtrAdr(x, 1))));
    }
    return atom(std::to_string(numValue(x)));
}

MMMTheader* printString(MMMTheader* x, long) {
    if (MIO_pretty_mode()) {
        MIO_make_STRING_BUFFER(x);
        MIO_out_string(*MMMgetPtrAdr(x, 0), false);
        return MIO_flush_STRING_BUFFER();
    }
    if (!MIOV_STRING_UNQUOTED) MIO_print_char('"');
    MIO_out_string(*MMMgetPtrAdr(x, 0), false);
    if (!MIOV_STRING_UNQUOTED) MIO_print_char('"');
    return nullptr;
}

MMMTheader* printIdent(MMMTheader* x, long) { return atom(MNS_ident_text(x), false); }

MMMTheader* text(const char* s) {
    return MIO_out_make_text(1, static_cast<long>(std::strlen(s)), 0, MIO_PRIO_ATOM, s);
}

MMMTheader* printList(MMMTheader* x, long) {
    const size_t n = MMMcounter(x);
    if (!MIO_pretty_mode()) {
        MIO_print_char('[');
        for (size_t i = 0; i < n; ++i)
            MMMfree(MIO_out_category(MMMgetPtrAdr(x, i), 0, i ? MIOV_S_EXPRSEQ : nullptr));
        MIO_print_char(']');
        return nullptr;
    }
    std::vector<MMMTheader*> boxes{text("[")};
    for (size_t i = 0; i < n; ++i) {
        if (i) boxes.push_back(text(", "));
        boxes.push_back(MIO_out_category(MMMgetPtrAdr(x, i), 0, nullptr));
    }
    boxes.push_back(text("]"));
    return join(boxes);
}

// Operands joined by " + ".
MMMTheader* printPlus(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* sep) {
    gLastContext = context;
    gLastHadFunction = MTR_is_cat(fenv, DOM_FUNC_ENV);
    MMMfree(MIO_print_symbol(sep));
    for (size_t i = 1; i < MMMcounter(*e); ++i)
        MMMfree(MIO_out_category(MMMgetPtrAdr(*e, i), 1000, i > 1 ? MIOV_S_PLUS : nullptr));
    return nullptr;
}

// f(a, b, ...) in the linear form.
MMMTheader* printCall(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* sep) {
    gLastContext = context;
    gLastHadFunction = MTR_is_cat(fenv, DOM_FUNC_ENV);
    MMMfree(MIO_print_symbol(sep));
    MMMfree(MIO_out_category(MMMgetPtrAdr(*e, 0), 1700, nullptr));
    MIO_print_char('(');
    for (size_t i = 1; i < MMMcounter(*e); ++i)
        MMMfree(MIO_out_category(MMMgetPtrAdr(*e, i), 0, i > 1 ? MIOV_S_EXPRSEQ : nullptr));
    MIO_print_char(')');
    return nullptr;
}

}  // namespace

// Boxes placed left to right on their baselines (each consumed).
MMMTheader* join(const std::vector<MMMTheader*>& boxes, long priority) {
    long base = 0, depth = 0, width = 0;
    for (MMMTheader* b : boxes) {
        long h, w, bl, p;
        MIO_get_param(b, &h, &w, &bl, &p);
        base = std::max(base, bl);
        depth = std::max(depth, h - bl);
        width += w;
    }
    MMMTheader* node = MIO_out_make_node(base + depth, width, base, priority, boxes.size());
    long col = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        long h, w, bl, p;
        MIO_get_param(boxes[i], &h, &w, &bl, &p);
        MIO_put_pointer(node, boxes[i], i);
        MIO_put_pos(node, i, base - bl, col);
        col += w;
    }
    return node;
}

MMMTheader* atom(const std::string& text, bool unbreakable) {
    if (!MIO_pretty_mode()) {
        MIO_print_string(text.c_str());
        return nullptr;
    }
    MIO_make_NUM_BUFFER(nullptr);
    MIO_print_string(text.c_str());
    MMMTheader* box = MIO_flush_NUM_BUFFER();
    if (unbreakable) MIO_put_priority(box, MIO_PRIO_ATOM | MIO_UNBREAKABLE);
    return box;
}

MMMTheader* printPlusEntry(MMMTheader** e, MMMTheader* f, long c, MMMTheader* s) {
    return printPlus(e, f, c, s);
}
MMMTheader* printCallEntry(MMMTheader** e, MMMTheader* f, long c, MMMTheader* s) {
    return printCall(e, f, c, s);
}
MMMTheader* printNumberEntry(MMMTheader* x, long c) { return printNumber(x, c); }

void setUp() {
    // The store with frames and identifiers: operators find their printers
    // through their identifiers' values.
    kxtest::boot("MNS", {"MCA"});
    kxtest::add("MID/ident");
    MSGV_number_sig = nullptr;
    MCMV_number_equal = nullptr;
    MCMV_number_compare = nullptr;
    ZELV_services.new_int = newInt;
    ZELV_services.int_value = intValue;
    gMessages.clear();
    MEVV_print_error_hook = capture;
    MEVV_ERROR = 0;
    savedServices = std::make_unique<kxtest::SavedServices>();
    ZELV_services.act_client = actClient;
    ZELV_services.send_output = sendOutput;

    gSink.clear();
    gSent.clear();
    gData.clear();
    gFormatChanged.clear();
    gSelect.clear();
    gPrettyChanged.clear();
    gProtocol.clear();
    gProtocolOn = false;
    gHasClient = false;
    gMcodeFails = false;
    ZELV_REAL_PROC_DEPTH = 0;
    MEVV_MAXDEPTH = 500;
    MEVV_ASSIGNED = 0;
    MEVV_EVAL_LAST = nullptr;
    MEVV_ACT_ENV = nullptr;
    gPrefOutput = gPrefAlias = gPrefPost = nullptr;
    MIOV_DEBUGGER_MODE = 99;
    MFOV_QUIET = false;
    gFunctions.clear();
    gSlots.clear();
    gLastContext = -1;
    gLastHadFunction = false;

    ZELV_lang_services.profile_off = profileOff;
    ZELV_lang_services.profile_restore = profileRestore;
    ZELV_lang_services.pref_output = [] { return gPrefOutput; };
    ZELV_lang_services.pref_alias = [] { return gPrefAlias; };
    ZELV_lang_services.pref_postoutput = [] { return gPrefPost; };
    ZELV_lang_services.domain_of = domainOf;
    ZELV_lang_services.domain_slot = domainSlot;
    ZELV_services.write_mcode = writeMcode;
    ZELV_services.eval_once = evalDouble;

    ZELV_services.send_data = sendData;
    ZELV_services.send_format_changed = formatChanged;
    ZELV_services.send_select_format = selectFormat;
    ZELV_services.send_pretty_print_changed = prettyChanged;
    ZELV_services.mcode_header = ZELV_default_services.mcode_header;
    MIOV_protocol = {protocolActive, protocolWrite};
    MIOV_no_client_sink = sink;

    // The output module with the hooks its printer rows install kept
    // aside (kxprint2 takes them); numbers, strings, identifiers and lists
    // print through the doubles.
    const MIOT_out_string_fn outString = MIOV_out_string;
    void (*const newline)() = MIOV_stmt_newline;
    void (*const indent)(long) = MIOV_stmt_indent;
    kxtest::add("MIO");
    gRealPrinters = MIOV_printers;
    gRealNewline = MIOV_stmt_newline;
    gRealIndent = MIOV_stmt_indent;
    MIOV_out_string = outString;
    MIOV_stmt_newline = newline;
    MIOV_stmt_indent = indent;
    MIOV_printers = MIOV_no_printers;
    MIOV_printers.print_number = printNumber;
    MIOV_printers.out_cat_string = printString;
    MIOV_printers.out_cat_ident = printIdent;
    MIOV_printers.out_cat_stat_list = printList;
    MIO_register_printers();
    MIOV_OUTPUT = nullptr;
    MIOV_OUTPUT_TEXT.clear();
    MIOV_ACT_LEN = 1;
    ZELV_env.setStatusContinue();
}

void tearDown() {
    kxtest::reset("MNS");
    for (auto& cat : gSlots)
        for (auto& slot : cat.second) MMMfree(slot.second);
    gSlots.clear();
    gFunctions.clear();
    for (MMMTheader** g : {&MEVV_EVAL_LAST, &gPrefOutput, &gPrefAlias, &gPrefPost}) {
        MMMfree(*g);
        *g = nullptr;
    }
    MIOV_printers = MIOV_no_printers;
    MIOV_DEBUGGER_MODE = 99;
    MFOV_QUIET = false;
    MIOV_protocol = MIOV_default_protocol;
    MIOV_no_client_sink = MIO_stdout_sink;
    MIOV_OUTPUT = nullptr;
    for (MIOT_cat_out& f : MIOV_JumpTab) f = nullptr;
    savedServices.reset();
    ZELV_env.setDebugOff();
    MEVV_print_error_hook = MEV_default_print_error;
    MEVV_ERROR = 0;
    kxtest::reset();
}

// Gives the identifier name a value in the current frame (value taken over).
void setValue(const char* name, MMMTheader* value) {
    MMMTheader* id = ident(name);
    MMMfree(MID_replace_ident_val(id, value, 0, MFRV_CURRENT_FRAME, false));
    MMMfree(id);
    MMMfree(value);
}

// ---------------------------------------------------------------------------
// Builders (new references; sons taken over)
// ---------------------------------------------------------------------------
MMMTheader* call(const char* name, std::vector<MMMTheader*> args) {
    MMMTheader* op = ident(name);
    MMMTheader* c = MTR_build_cat_expr_array(op, args.size(), args.data());
    MMMfree(op);
    return c;
}

MMMTheader* rat(int32_t p, int32_t q) {
    MMMTheader* r = MTR_new_cat_cell(DOM_RAT, 2);
    *MMMgetPtrAdr(r, 0) = MTR_set_int(p);
    *MMMgetPtrAdr(r, 1) = MTR_set_int(q);
    MSG_sig(r);
    return r;
}

// A procedure whose name (son 5) is the identifier name; flags as given.
MMMTheader* proc(const char* name, int16_t flags) {
    MMMTheader* p = MTR_new_proc();
    *MMMgetPtrAdr(p, 5) = ident(name);
    MTR_set_cat_flags(p, flags);
    MSG_sig(p);
    return p;
}

// The operand v of a call f(hold(v)) (borrowed).
MMMTheader* held(MMMTheader* call) {
    MMMTheader* h = *MMMgetPtrAdr(call, 1);
    return MTR_is_cat(h, DOM_EXPR) ? *MMMgetPtrAdr(h, 1) : h;
}

// A function environment whose output built-in calls fn with the priority.
MMMTheader* funcEnv(MIOT_op_out fn, int32_t priority, int32_t code) {
    MMMTheader* exec = MTR_new_cat_exec(3);
    *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(fn), code);
    *MMMgetPtrAdr(exec, 1) = num(priority);
    *MMMgetPtrAdr(exec, 2) = str("+");
    MSG_sig(exec);
    return kxtest::funcEnv(nullptr, exec);
}

// Everything text output produced so far (the sink), then cleared.
std::string take() {
    std::string s = gSink;
    gSink.clear();
    return s;
}

// The linear text of a value through the character layer.
std::string linear(MMMTheader* value) {
    const bool pretty = MIOV_PRETTY_PRINT;
    MIOV_PRETTY_PRINT = false;
    MMMTheader* x = MMMcopy(value);
    MMMfree(MIO_out_category(&x, MIO_CONTEXT_TOP, nullptr));
    MMMfree(x);
    MIOV_PRETTY_PRINT = pretty;
    MIO_send_text_output(MIOV_ot_print);
    return take();
}

}  // namespace kxout
