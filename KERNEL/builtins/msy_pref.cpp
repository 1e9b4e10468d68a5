// The built-in _pref over the preferences record MEVV_pref.
#include "builtins/msy_pref.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "lang/mev_pref.h"
#include "base/zel_env.h"
#include "store/mcm_compare.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {

// The keys, in the order in which they are matched: the enumerator kName
// for the key "Name".
#define MSY_PREF_KEYS(X) \
    X(Report)            \
    X(Prompt)            \
    X(Echo)              \
    X(Maxmem)            \
    X(Maxtime)           \
    X(FloatFormat)       \
    X(PromptString)      \
    X(CallBack)          \
    X(Output)            \
    X(PostOutput)        \
    X(TypeCheck)         \
    X(Kernel)            \
    X(PostInput)         \
    X(KeepOrder)         \
    X(CallOnExit)        \
    X(NoProcRemTab)      \
    X(ModuleTrace)       \
    X(UserOptions)       \
    X(MatrixSeparator)   \
    X(Ansi)              \
    X(TrailingZeroes)    \
    X(IgnoreNoDebug)     \
    X(TimesDot)          \
    X(Alias)             \
    X(Complete)          \
    X(WarnChanges)       \
    X(WarnLexProcEnv)    \
    X(WarnDeadProcEnv)   \
    X(SecureKernel)      \
    X(DbgAutoList)       \
    X(SecureReadPath)    \
    X(SecureWritePath)   \
    X(SecureExecPath)    \
    X(FilterInput)       \
    X(SignedLibOnly)

// Answers _pref by turning the call's single argument into a key index and an optional value, then
// reading or writing the matching part of the global preferences. The entry function at the end
// unpacks the call and hands over to read_pref or write_pref. Both try three tables of member
// pointers first and leave the keys that need a conversion, a range check or a side effect to a
// switch. The key and value cells belong to the call frame, so nothing may touch them after
// args.reset(). Values are checked before a field changes, so a refused write leaves the
// preference as it was.
enum Key {
#define MSY_PREF_KEY(name) k##name,
    MSY_PREF_KEYS(MSY_PREF_KEY)
#undef MSY_PREF_KEY
};

// Expanded from the same list as Key, so the entry at index kEcho is "Echo". find_key relies on
// this match when it returns an array index as a key; a new key therefore goes into the list, not
// into either expansion.
const char* const kKeyNames[] = {
#define MSY_PREF_NAME(name) #name,
    MSY_PREF_KEYS(MSY_PREF_NAME)
#undef MSY_PREF_NAME
};
constexpr int kKeyCount = sizeof kKeyNames / sizeof *kKeyNames;

// Report levels 0 to 9 and the periods stored for them.
const int16_t kReportPeriods[10] = {0, 2400, 1200, 600, 120, 80, 40, 20, 10, 2};

// Names of TypeCheck (0 None, 1 Always, 2 Interactive) and KeepOrder
// (0 System, 1 DomainsOnly, 2 Always).
const char* const kTypeCheckNames[3] = {"None", "Always", "Interactive"};
const char* const kKeepOrderNames[3] = {"System", "DomainsOnly", "Always"};

// Text capacities (characters, without the terminating zero).
constexpr size_t kMatrixSeparatorChars = 4;
constexpr size_t kTimesDotChars = 9;
// The largest Maxmem (thousands of bytes) whose byte count fits the field.
constexpr long kMaxmemLimit = INT32_MAX / 1000;

// MMMcopy gives the caller a reference of its own, so the shared constant survives when the result
// is released.
MMMTheader* null_value() { return MMMcopy(ZELV_CAT_NULL); }
MMMTheader* fail_value() { return MMMcopy(ZELV_CAT_FAILED); }
MMMTheader* bool_value(bool on) { return MMMcopy(on ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE); }

// 1 for TRUE, 0 for FALSE, -1 for anything else.
int truth(MMMTheader* v) {
    if (MTR_category(v) != DOM_BOOL) return -1;
    if (MCM_equal_intern(v, ZELV_CAT_BOOL_TRUE)) return 1;
    if (MCM_equal_intern(v, ZELV_CAT_BOOL_FALSE)) return 0;
    // A DOM_BOOL that is neither TRUE nor FALSE also ends here, which is why both constants are
    // compared above instead of taking "not TRUE" for FALSE.
    return -1;
}

// The text of a DOM_STRING, or null.
const char* string_text(MMMTheader* v) {
    return MTR_category(v) == DOM_STRING ? MSR_get_string(v) : nullptr;
}

// The text of a DOM_STRING or the name of an identifier, or null.
const char* name_text(MMMTheader* v) {
    if (MTR_category(v) == DOM_IDENT) return MNS_ident_text(v);
    return string_text(v);
}

// Index of the identifier v's name in names, or -1.
int ident_index(MMMTheader* v, const char* const* names, int count) {
    if (MTR_category(v) != DOM_IDENT) return -1;
    const char* text = MNS_ident_text(v);
    // The match is exact, case included: the identifier always does not match "Always". A string
    // has already been refused above, whatever its text.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(text, names[i]) == 0) return i;
    return -1;
}

// A finite real number converted to a machine integer (floats and
// rationals through the arithmetic library's conversion); false for any
// other value and for magnitudes beyond 32 bits.
bool machine_int(MMMTheader* v, long* out) {
    const int32_t c = MTR_category(v);
    if (c == DOM_INT) {
        *out = MCA_int_value(v);
        return true;
    }
    if (c != DOM_FLOAT && c != DOM_RAT) return false;
    // Infinities and NaN have no integer value and are refused before the conversion to double.
    if (!MCA_isfinite(MCA_cat_image(v))) return false;
    MCAT_stack_mark mark;
    MCAT_gen g = MCA_cat_to_pari(v);
    // Rounded half upwards; the library's conversion takes -1.0 to 0, which
    // would let a negative value pass for 0.
    const double r = std::floor(MCAP::gtodouble(g) + 0.5);
    // The range is tested in double, because casting a double that does not fit is undefined. The
    // negated form also refuses NaN. Examples of the rounding: 2.5 gives floor(3.0) = 3, -1.0
    // gives floor(-0.5) = -1, and -0.4 gives floor(0.1) = 0.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    *out = static_cast<long>(r);
    return true;
}

// Copies at most max characters of text and zeroes the rest of the field.
void store_text(char* field, size_t size, const char* text, size_t max) {
    // Longer text is cut without notice: with max 4, "abcdef" is stored as "abcd". size must be
    // greater than max, so that the memset leaves at least one terminating zero.
    const size_t n = strnlen(text, max);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

// A field of the preferences and the key that names it.
template <class T>
struct pref_field {
    int key;
    T MEVT_pref::*field;
};

// The field of key in fields, or null for the other keys.
template <class T, size_t N>
T* field_of(const pref_field<T> (&fields)[N], int key) {
    // The result points into the live record, so a write through it changes the preference at
    // once.
    for (const pref_field<T>& f : fields)
        if (f.key == key) return &(MEVV_pref.*f.field);
    return nullptr;
}

// The value fields, and the 8-bit and 16-bit switches.
constexpr pref_field<MMMTheader*> kValueFields[] = {
    {kCallBack, &MEVT_pref::callBack},       {kOutput, &MEVT_pref::output},
    {kPostOutput, &MEVT_pref::postOutput},   {kPostInput, &MEVT_pref::postInput},
    {kCallOnExit, &MEVT_pref::callOnExit},   {kNoProcRemTab, &MEVT_pref::noProcRemTab},
    {kUserOptions, &MEVT_pref::userOptions}, {kAlias, &MEVT_pref::alias},
    {kComplete, &MEVT_pref::complete},       {kFilterInput, &MEVT_pref::filterInput},
};
// A key belongs in one table at most. read_pref and write_pref try the tables before their switch,
// so a case for a key listed here would not be reached. A new TRUE/FALSE preference needs only its
// name in the key list and a row in the table of its field's width.
constexpr pref_field<uint8_t> kFlags8[] = {
    {kPrompt, &MEVT_pref::prompt},
    {kEcho, &MEVT_pref::echo},
    {kWarnChanges, &MEVT_pref::warnChanges},
    {kDbgAutoList, &MEVT_pref::dbgAutoList},
};
constexpr pref_field<int16_t> kFlags16[] = {
    {kModuleTrace, &MEVT_pref::moduleTrace},       {kAnsi, &MEVT_pref::ansi},
    {kTrailingZeroes, &MEVT_pref::trailingZeroes}, {kIgnoreNoDebug, &MEVT_pref::ignoreNoDebug},
    {kWarnLexProcEnv, &MEVT_pref::warnLexProcEnv}, {kWarnDeadProcEnv, &MEVT_pref::warnDeadProcEnv},
};

MMMTheader** value_field(int key) { return field_of(kValueFields, key); }
uint8_t* flag8(int key) { return field_of(kFlags8, key); }
int16_t* flag16(int key) { return field_of(kFlags16, key); }

// The last return serves kSecureExecPath without a test, so callers must pass one of the three
// path keys.
const std::string& secure_path(int key) {
    if (key == kSecureReadPath) return ZELV_env.secureReadPath();
    if (key == kSecureWritePath) return ZELV_env.secureWritePath();
    return ZELV_env.secureExecPath();
}

// Either source is enough, the preference field or the environment's own answer. write_pref asks
// this before it changes a path or accepts FALSE for SecureKernel.
bool secure_mode() { return MEVV_pref.secureKernel != 0 || ZELV_env.secureKernel(); }

MMMTheader* kernel_version() {
    MMMTheader* l = MTR_new_cat_stat_list(3);
    *MMMgetPtrAdr(l, 0) = MCA_new_int(ZEL_VERSION_MAJOR);
    *MMMgetPtrAdr(l, 1) = MCA_new_int(ZEL_VERSION_MINOR);
    *MMMgetPtrAdr(l, 2) = MCA_new_int(ZEL_VERSION_PATCH);
    // The signature is taken after the three entries are stored, since it has to reflect the
    // contents of the list.
    MSG_sig(l);
    return l;
}

MMMTheader* read_pref(int key) {
    MEVT_pref& p = MEVV_pref;
    // A value field that was not set is null and reads as NIL.
    if (MMMTheader** field = value_field(key)) return MMMcopy(*field ? *field : ZELV_CAT_NIL);
    if (uint8_t* f = flag8(key)) return bool_value(*f != 0);
    if (int16_t* f = flag16(key)) return bool_value(*f != 0);
    switch (key) {
    case kReport:
        // The field holds a period, not a level, so the table is searched backwards: 600 is found
        // at index 3 and reads as level 3. A period outside the table is returned as it is.
        for (int level = 0; level < 10; ++level)
            if (kReportPeriods[level] == p.report) return MCA_new_int(level);
        return MCA_new_int(p.report);
    case kMaxmem:
        // The field counts bytes and the preference thousands of them: 64000 reads as 64, and a
        // remainder is dropped.
        return MCA_new_int(p.maxmem / 1000);
    case kMaxtime:
        return MCA_new_int(p.maxtime);
    case kFloatFormat:
        return MTR_new_cat_string(p.floatFormat);
    case kPromptString:
        return MTR_new_cat_string(p.promptString ? p.promptString : "");
    case kTypeCheck:
        // An index outside the table reads as Interactive here, and as DomainsOnly for KeepOrder
        // below, instead of reaching past the array.
        return MTR_new_cat_ident(
            kTypeCheckNames[p.typeCheck >= 0 && p.typeCheck < 3 ? p.typeCheck : 2]);
    case kKeepOrder:
        return MTR_new_cat_ident(
            kKeepOrderNames[p.keepOrder >= 0 && p.keepOrder < 3 ? p.keepOrder : 1]);
    case kKernel:
        return kernel_version();
    case kMatrixSeparator:
        return MTR_new_cat_string(p.matrixSeparator);
    case kTimesDot:
        return MTR_new_cat_string(p.timesDot);
    case kSecureKernel:
        return bool_value(p.secureKernel != 0);
    case kSignedLibOnly:
        return bool_value(p.signedLibOnly != 0);
    case kSecureReadPath:
    case kSecureWritePath:
    case kSecureExecPath:
        return MTR_new_cat_string(secure_path(key).c_str());
    default:
        return fail_value();
    }
}

// Replaces the prompt text by a copy of text; nothing changes when the copy
// cannot be made. A current prompt that was the old text follows it.
void set_prompt_string(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy) return;
    std::memcpy(copy, text, n + 1);
    MEVT_pref& p = MEVV_pref;
    // The pointers are compared, not the texts, and this must happen before the delete: a current
    // prompt that shares the old buffer would otherwise point to freed memory. One that points
    // elsewhere is left alone.
    if (p.currentPrompt == p.promptString) p.currentPrompt = copy;
    delete[] p.promptString;
    p.promptString = copy;
}

// Writes the preference; returns NULL, FAIL or the answer of the key.
// args is released before an error is raised.
MMMTheader* write_pref(int key, MMMTheader* v, MEVT_call& args) {
    MEVT_pref& p = MEVV_pref;
    if (MMMTheader** field = value_field(key)) {
        switch (key) {
        case kNoProcRemTab:
            // TRUE, FALSE or a list is accepted here.
            if (truth(v) < 0 && MTR_category(v) != DOM_LIST) return fail_value();
            break;
        case kUserOptions:
            if (MTR_category(v) != DOM_STRING) return fail_value();
            break;
        // The other value keys take a value of any type.
        default:
            break;
        }
        MMMreplace(field, v);
        // The hook follows the stored value: NIL removes it, any other value installs
        // MEV_callback.
        if (key == kCallBack) MEVV_callback = MTR_category(v) == DOM_NIL ? nullptr : MEV_callback;
        return null_value();
    }
    if (uint8_t* f = flag8(key)) {
        const int t = truth(v);
        // Only TRUE and FALSE pass, so the integer 1 is refused and the field receives nothing but
        // 0 or 1.
        if (t < 0) return fail_value();
        *f = static_cast<uint8_t>(t);
        return null_value();
    }
    if (int16_t* f = flag16(key)) {
        const int t = truth(v);
        if (t < 0) return fail_value();
        *f = static_cast<int16_t>(t);
        return null_value();
    }
    long n = 0;
    switch (key) {
    case kReport:
        if (!machine_int(v, &n) || n < 0 || n > 9) return fail_value();
        // The level serves as index and its period is stored: level 4 becomes 120, which read_pref
        // maps back to 4.
        p.report = kReportPeriods[n];
        return null_value();
    case kMaxmem:
        // The limit is 2147483, whose byte count 2147483000 still fits 32 bits; one more would
        // give 2147484000 and exceed 2147483647.
        if (!machine_int(v, &n) || n < 0 || n > kMaxmemLimit) return fail_value();
        p.maxmem = static_cast<int32_t>(n * 1000);
        return null_value();
    case kMaxtime:
        if (!machine_int(v, &n) || n < 0 || n > INT32_MAX) return fail_value();
        p.maxtime = static_cast<int32_t>(n);
        return null_value();
    case kFloatFormat: {
        const char* text = name_text(v);
        // Exactly one of the letters e, f, g and h is accepted, as a string or as an identifier.
        // The empty text needs its own test: strchr also finds the terminating zero and would
        // accept it.
        if (!text || text[0] == 0 || text[1] != 0 || !std::strchr("efgh", text[0]))
            return fail_value();
        p.floatFormat[0] = text[0];
        p.floatFormat[1] = 0;
        return null_value();
    }
    case kPromptString: {
        const char* text = string_text(v);
        if (!text) return fail_value();
        set_prompt_string(text);
        return null_value();
    }
    case kTypeCheck: {
        const int i = ident_index(v, kTypeCheckNames, 3);
        if (i < 0) return fail_value();
        p.typeCheck = static_cast<int16_t>(i);
        return null_value();
    }
    case kKeepOrder: {
        const int i = ident_index(v, kKeepOrderNames, 3);
        if (i < 0) return fail_value();
        p.keepOrder = static_cast<int16_t>(i);
        return null_value();
    }
    case kKernel:
        // The version cannot be set: the value is ignored and the answer is the same as for a
        // read.
        return kernel_version();
    case kMatrixSeparator: {
        const char* text = string_text(v);
        if (!text) return fail_value();
        store_text(p.matrixSeparator, sizeof p.matrixSeparator, text, kMatrixSeparatorChars);
        return null_value();
    }
    case kTimesDot: {
        char code[2] = {0, 0};
        const char* text = string_text(v);
        if (!text) {
            if (MTR_category(v) != DOM_INT) return fail_value();
            const int32_t c = MCA_int_value(v);
            // An integer stands for the character with that code, so 42 stores "*". Code 0 would
            // be the terminator and leave the text empty.
            if (c < 1 || c > 254) return fail_value();
            code[0] = static_cast<char>(c);
            text = code;
        }
        // The old text is the answer of this key and must be taken before store_text overwrites
        // the field.
        MMMTheader* previous = MTR_new_cat_string(p.timesDot);
        store_text(p.timesDot, sizeof p.timesDot, text, kTimesDotChars);
        return previous;
    }
    case kSecureKernel: {
        const int t = truth(v);
        if (t < 0) return fail_value();
        // TRUE sets both the preference and the environment's option and may be repeated. FALSE
        // changes nothing: it answers NULL while secure mode is off and raises an error once it is
        // on.
        if (t == 1) {
            p.secureKernel = 1;
            ZELV_env.optSecure = true;
        } else if (secure_mode()) {
            args.reset();
            MEV_set_error(kErrSecure, "Pref");
        }
        return null_value();
    }
    case kSignedLibOnly:
        // This switch goes one way: only TRUE is accepted, and FALSE answers FAIL.
        if (truth(v) != 1) return fail_value();
        p.signedLibOnly = 1;
        ZELV_env.optSignedLib = true;
        return null_value();
    case kSecureReadPath:
    case kSecureWritePath:
    case kSecureExecPath: {
        // The mode is tested before the value, so in secure mode even a value that is not a string
        // raises the error instead of answering FAIL.
        if (secure_mode()) {
            args.reset();
            MEV_set_error(kErrSecure, "Pref");
        }
        const char* text = string_text(v);
        if (!text) return fail_value();
        if (key == kSecureReadPath) ZELV_env.setSecureReadPath(text);
        else if (key == kSecureWritePath) ZELV_env.setSecureWritePath(text);
        else ZELV_env.setSecureExecPath(text);
        return null_value();
    }
    default:
        return fail_value();
    }
}

int find_key(const char* name) {
    for (int i = 0; i < kKeyCount; ++i)
        if (std::strcmp(name, kKeyNames[i]) == 0) return i;
    return -1;
}

}  // namespace

MMMTheader* MSY_eval_pref(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_pref);
    MEVT_call args(call, context, flags, exec, MEVT_frame().overloading(1, -1, MEV_OVL_NO_ERROR));
    // The call may already have its answer, for example from an overload; that result is handed on
    // and nothing below runs.
    if (args.answered()) return args.release();
    // Son 0 is the function of the call and the arguments start at son 1, so a call with one
    // argument has counter 2 and n = 1.
    const size_t n = MMMcounter(args) - 1;
    if (n == 0) return null_value();
    if (n > 1) {
        args.reset();
        MEV_set_error(kErrArgCount, fn);
    }
    MMMTheader* arg = MTR_son(args, 1);
    MMMTheader* key = nullptr;
    MMMTheader* value = nullptr;
    if (MTR_category(arg) == DOM_IDENT) {
        key = arg;
    } else if (MTA_is_equation(arg)) {
        key = MTR_son(arg, 1);
        value = MTR_son(arg, 2);
    } else {
        // The category has to be read before args.reset(), which releases arg.
        const bool expr = MTR_category(arg) == DOM_EXPR;
        args.reset();
        MEV_set_error(kErrIllegalArg, expr ? "pref" : fn);
    }
    // A left side that is no identifier answers FAIL, while a lone argument of the wrong kind
    // raised an error above: compare _pref(3 = 4) with _pref(3).
    if (MTR_category(key) != DOM_IDENT) return fail_value();
    const int k = find_key(MNS_ident_text(key));
    if (k < 0) return fail_value();
    if (!value) return read_pref(k);
    // args goes along because write_pref must release the call itself before it raises an error.
    return write_pref(k, value, args);
}
