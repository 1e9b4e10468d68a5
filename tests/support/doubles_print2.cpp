// Test doubles for the printers of containers, statements and procedures:
// the output fixture of doubles_output.cpp with these printers installed,
// infix and call printers for the operators the tests use, operator
// identifiers bound to function environments, and domain slots of real
// domains.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "io/mio_print_call.h"
#include "io/mio_print_cont.h"
#include "io/mio_print_stmt.h"
#include "lang/mev_pref.h"
#include "io/mdb_debuginfo.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "doubles_builders.h"
#include "doubles_output.h"
#include "doubles_print2.h"


namespace kxprint2 {

// Slots of real domains (DOM_DOMAIN cells), by cell: name -> value.
std::map<MMMTheader*, std::map<std::string, MMMTheader*>> gDomainSlots;

namespace {

std::map<std::string, MMMTheader*> gBound;  // operator name -> function environment
MMMTheader* (*gOuterSlot)(MMMTheader*, MMMTheader*) = nullptr;
void (*gSavedNewline)() = nullptr;
void (*gSavedIndent)(long) = nullptr;
char gSavedSeparator[sizeof MEVV_pref.matrixSeparator];
int16_t gSavedIgnoreNoDebug = 0;

MMMTheader* domainSlot(MMMTheader* domain, MMMTheader* name) {
    if (MTR_is_cat(domain, DOM_DOMAIN)) {
        auto d = gDomainSlots.find(domain);
        if (d == gDomainSlots.end()) return MMMcopy(ZELV_CAT_FAILED);
        auto it = d->second.find(MSR_get_string(name));
        return MMMcopy(it == d->second.end() ? ZELV_CAT_FAILED : it->second);
    }
    return gOuterSlot(domain, name);
}

// The priority and symbol of an operator's output built-in.
void opInfo(MMMTheader* fenv, long* priority, std::string* symbol) {
    MMMTheader* exec = *MMMgetPtrAdr(fenv, 1);
    MMMTheader* p = *MMMgetPtrAdr(exec, 1);
    *priority = MTR_get_int(*MMMgetPtrAdr(p, 0));
    *symbol = MSR_get_string(*MMMgetPtrAdr(exec, 2));
}

// a <symbol> b <symbol> ..., in parentheses when the context binds as
// tight or tighter.
MMMTheader* infix(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* sep) {
    long p;
    std::string s;
    opInfo(fenv, &p, &s);
    const bool open = MIO_bitmask(context) >= p && context != 1000000;
    const size_t n = MMMcounter(*e);
    if (!MIO_pretty_mode()) {
        MMMfree(MIO_print_symbol(sep));
        if (open) MIO_print_char('(');
        for (size_t i = 1; i < n; ++i) {
            if (i > 1) MIO_print_string(s.c_str());
            MMMfree(MIO_out_category(MMMgetPtrAdr(*e, i), p, nullptr));
        }
        if (open) MIO_print_char(')');
        return nullptr;
    }
    std::vector<MMMTheader*> boxes;
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* b = MIO_out_category(MMMgetPtrAdr(*e, i), p, nullptr);
        boxes.push_back(i + 1 < n ? MIO_append_operator(b, s.c_str()) : b);
    }
    MMMTheader* node = kxout::join(boxes, p | MIO_COMPOUND);
    return open ? MIO_bracket(node) : node;
}

// f(a, b) in both forms.
MMMTheader* callOut(MMMTheader** e, MMMTheader*, long, MMMTheader* sep) {
    const size_t n = MMMcounter(*e);
    if (!MIO_pretty_mode()) {
        MMMfree(MIO_print_symbol(sep));
        MMMfree(MIO_out_category(MMMgetPtrAdr(*e, 0), 1700, nullptr));
        MIO_print_char('(');
        for (size_t i = 1; i < n; ++i)
            MMMfree(MIO_out_category(MMMgetPtrAdr(*e, i), 20, i > 1 ? MIOV_S_EXPRSEQ : nullptr));
        MIO_print_char(')');
        return nullptr;
    }
    std::vector<MMMTheader*> args;
    for (size_t i = 1; i < n; ++i) {
        MMMTheader* b = MIO_out_category(MMMgetPtrAdr(*e, i), 20, nullptr);
        args.push_back(i + 1 < n ? MIO_append_operator(b, ", ") : b);
    }
    MMMTheader* inner = args.empty() ? MIO_empty_box() : kxout::join(args, 0);
    return kxout::join({MIO_out_category(MMMgetPtrAdr(*e, 0), 1700, nullptr), MIO_bracket(inner)},
                       MIO_PRIO_ATOM);
}

}  // namespace

// A function environment whose output built-in is fn under code, with the
// priority and the symbol.
MMMTheader* opEnv(MIOT_op_out fn, int32_t priority, int32_t code, const char* symbol) {
    MMMTheader* exec = MTR_new_cat_exec(4);
    *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(fn), code);
    *MMMgetPtrAdr(exec, 1) = ZELV_services.new_int(priority);
    *MMMgetPtrAdr(exec, 2) = MTR_new_cat_string(symbol);
    *MMMgetPtrAdr(exec, 3) = MTR_new_cat_string("op");
    MSG_sig(exec);
    return kxtest::funcEnv(nullptr, exec);
}

// Binds the identifier name to a function environment (taken over).
void bind(const std::string& name, MMMTheader* fenv) {
    MMMfree(gBound[name]);
    gBound[name] = fenv;
    kxout::setValue(name.c_str(), MMMcopy(fenv));
}

void setUp() {
    kxout::setUp();
    gSavedNewline = MIOV_stmt_newline;
    gSavedIndent = MIOV_stmt_indent;
    // The output module's own printers of containers and statements.
    const MIOT_printers& real = kxout::gRealPrinters;
    for (MIOT_cat_out MIOT_printers::*p :
         {&MIOT_printers::out_cat_bool, &MIOT_printers::out_cat_null, &MIOT_printers::out_cat_nil,
          &MIOT_printers::out_cat_failed, &MIOT_printers::out_cat_set,
          &MIOT_printers::out_cat_stat_list, &MIOT_printers::out_cat_array,
          &MIOT_printers::out_cat_table, &MIOT_printers::out_cat_func_env,
          &MIOT_printers::out_cat_proc_env, &MIOT_printers::out_cat_exec,
          &MIOT_printers::out_cat_poly, &MIOT_printers::out_cat_dom, &MIOT_printers::out_cat_ext,
          &MIOT_printers::out_cat_proc, &MIOT_printers::out_cat_var, &MIOT_printers::out_cat_debug})
        MIOV_printers.*p = real.*p;
    MIOV_printers.init_stmt = real.init_stmt;
    MIOV_printers.exit_stmt = real.exit_stmt;
    MIOV_stmt_newline = kxout::gRealNewline;
    MIOV_stmt_indent = kxout::gRealIndent;
    MIOV_printers.out_stand_sys_func = callOut;
    MIO_register_printers();
    gOuterSlot = ZELV_lang_services.domain_slot;
    ZELV_lang_services.domain_slot = domainSlot;
    std::memcpy(gSavedSeparator, MEVV_pref.matrixSeparator, sizeof gSavedSeparator);
    std::strcpy(MEVV_pref.matrixSeparator, ", ");
    gSavedIgnoreNoDebug = MEVV_pref.ignoreNoDebug;
    MIOV_INDENT = 0;
    MIOV_LINES = 0;

    // The statements of the tests print through the output module's own
    // printers, the operators through infix (codes from 9101 on).
#define KX_STMT(s) \
    { "_" #s, MIO_out_##s, MTR_CODE_MIO_out_##s }
    const struct {
        const char* name;
        MIOT_op_out fn;
        int32_t code;
    } statements[] = {KX_STMT(assign), KX_STMT(if),       KX_STMT(case),     KX_STMT(for),
                      KX_STMT(for_down), KX_STMT(for_in), KX_STMT(while),    KX_STMT(repeat),
                      KX_STMT(delete), KX_STMT(save),     KX_STMT(next),     KX_STMT(break),
                      KX_STMT(quit)};
#undef KX_STMT
    for (const auto& st : statements) bind(st.name, opEnv(st.fn, 3000, st.code, ""));
    bind("_stmtseq", opEnv(MIO_out_stmtseq, 10, 9100, "; "));
    const struct {
        const char* name;
        int32_t priority;
        const char* symbol;
    } operators[] = {{"_exprseq", 20, ", "}, {"_equal", 400, " = "}, {"_plus", 1000, " + "},
                     {"_mult", 1100, "*"},   {"_power", 1200, "^"},  {"_less", 400, " < "},
                     {"_range", 500, ".."}};
    int32_t code = 9101;
    for (const auto& op : operators) bind(op.name, opEnv(infix, op.priority, code++, op.symbol));
}

void tearDown() {
    MDB_drop_file_table();
    for (auto& d : gDomainSlots)
        for (auto& s : d.second) MMMfree(s.second);
    gDomainSlots.clear();
    for (auto& b : gBound) MMMfree(b.second);
    gBound.clear();
    ZELV_lang_services.domain_slot = gOuterSlot;
    std::memcpy(MEVV_pref.matrixSeparator, gSavedSeparator, sizeof gSavedSeparator);
    MEVV_pref.ignoreNoDebug = gSavedIgnoreNoDebug;
    MIOV_stmt_newline = gSavedNewline;
    MIOV_stmt_indent = gSavedIndent;
    MIOV_INDENT = 0;
    MIOV_LINES = 0;
    MIOV_KEY = 0;
    MIOV_GLOBAL_DBX = 0;
    MIOV_NUM_STMTSEQ = 0;
    MIOV_DEBUG_MODE = false;
    MIOV_REALLY_DEBUG = false;
    kxout::tearDown();
}

// ---------------------------------------------------------------------------
// Builders (new references; parts taken over)
// ---------------------------------------------------------------------------
MMMTheader* expr(const char* name, std::vector<MMMTheader*> args) {
    MMMTheader* op = kxout::ident(name);
    MMMTheader* c = MTR_build_cat_expr_array(op, args.size(), args.data());
    MMMfree(op);
    return c;
}

MMMTheader* nil() { return MMMcopy(ZELV_CAT_NIL); }

// A normalised procedure: the 13 sons, each NIL unless given.
MMMTheader* procedure(int16_t flags, std::map<size_t, MMMTheader*> sons) {
    MMMTheader* p = MTR_new_proc();
    for (size_t i = 0; i < MTR_PROC_SONS; ++i) {
        auto it = sons.find(i);
        *MMMgetPtrAdr(p, i) = it != sons.end() ? it->second : nil();
    }
    MTR_set_cat_flags(p, flags);
    MSG_sig(p);
    return p;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
// The linear text of x at a context (x borrowed).
std::string linearAt(MMMTheader* x, long context) {
    const bool pretty = MIOV_PRETTY_PRINT;
    MIOV_PRETTY_PRINT = false;
    MIOV_ACT_LEN = 1;
    MMMTheader* c = MMMcopy(x);
    try {
        MMMfree(MIO_out_category(&c, context, nullptr));
    } catch (...) {
        MMMfree(c);
        MIOV_PRETTY_PRINT = pretty;
        throw;
    }
    MMMfree(c);
    MIOV_PRETTY_PRINT = pretty;
    MIO_send_text_output(MIOV_ot_print);
    return kxout::take();
}

// The rows of the pretty box of x at a context, trailing blanks removed,
// joined by line feeds (x borrowed).
std::string prettyRows(MMMTheader* x, long context) {
    MMMTheader* c = MMMcopy(x);
    COLUMNS = MEVV_TEXTWIDTH;
    MMMTheader* box = MIO_out_category(&c, context, nullptr);
    MMMfree(c);
    MIO_exit_BLOCK();
    MMMTheader* s = MIO_miostring2mmmstring(box);
    std::string text(MTR_get_string(s), static_cast<size_t>(MTR_string_length(s)));
    MMMfree(s);
    std::string out, line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            line.erase(line.find_last_not_of(' ') + 1);
            out += line;
            if (i < text.size()) out += '\n';
            line.clear();
        } else {
            line += text[i];
        }
    }
    return out;
}

// What MIO_out prints for x on "_res" (left aligned when asked).
std::string result(MMMTheader* x, bool left) {
    MIO_out(x, MIOV_ot_result, true, left);
    return kxout::take();
}

}  // namespace kxprint2
