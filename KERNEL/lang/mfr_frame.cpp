// Frames: the root and current frame, entering frames, frame slots and the
// per-client current frame.
#include "lang/mfr_frame.h"

#include <cstring>
#include <string>
#include <vector>

#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "base/zel_hooks.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {
constexpr int32_t kColFrame = MEV_COL_CAT + DOM_FRAME;

// Stands in until a client layer installs its sender, so MFR_change_currentFrame can call the hook
// without testing it for null.
void mfr_no_send(MCLT_client*, const char*) {}

// Hands out the global itself without adding a reference; a caller that keeps the frame across a
// change of frame needs a reference of its own.
MMMTheader* mfr_current_frame() { return MFRV_CURRENT_FRAME; }

// Raises the substitution depth by one for its lifetime.
class mfr_deeper {
public:
    mfr_deeper() { ++MEVV_ACT_DEPTH; }
    // Runs on every way out of the scope, so an evaluation that ends in an error cannot leave the
    // depth raised.
    ~mfr_deeper() { --MEVV_ACT_DEPTH; }
    mfr_deeper(const mfr_deeper&) = delete;
    mfr_deeper& operator=(const mfr_deeper&) = delete;
};

// Words are copied bytewise because body data is raw memory. In a frame body, word 0 is the index
// of the next free child slot and word 1 the number of slots.
int32_t mfr_get_word(const MMMTheader* body, size_t i) {
    int32_t v;
    std::memcpy(&v, body->getMem() + 4 * i, 4);
    return v;
}

void mfr_set_word(MMMTheader* body, size_t i, int32_t v) {
    std::memcpy(body->getMem() + 4 * i, &v, 4);
}

// A root is recognised by a parent that is no frame (roots are built with ZELV_CAT_NIL there), not
// by comparison with MFRV_ROOT_FRAME, so a replaced root still counts as one.
bool mfr_is_root(MMMTheader* frame) { return !MNS_is_frame(MNS_frame_parent(frame)); }

bool mfr_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool mfr_ident_char(char c) { return mfr_ident_start(c) || (c >= '0' && c <= '9'); }

// The printed name of a frame: as it stands when it is a plain identifier
// name, else in backquotes with inner backquotes doubled; the root frame
// has none.
std::string mfr_printed_name(MMMTheader* frame) {
    if (mfr_is_root(frame)) return std::string();
    MMMTheader* name = MNS_frame_name(frame);
    if (!MTR_is_cat(name, DOM_STRING)) return std::string();
    MMMTheader* body = *MMMgetPtrAdr(name, 0);
    const int32_t n = MTR_string_length(body);
    const char* s = MTR_get_string(body);
    if (n <= 0) return std::string();
    bool plain = mfr_ident_start(s[0]);
    // One character outside letters, digits and underscore is enough for quoting: the name a`b
    // prints as `a``b`, and 2x is quoted for its leading digit.
    for (int32_t i = 1; plain && i < n; ++i) plain = mfr_ident_char(s[i]);
    if (plain) return std::string(s, static_cast<size_t>(n));
    std::string out = "`";
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] == '`') out += '`';
        out += s[i];
    }
    out += '`';
    return out;
}

// Enters an existing frame (new reference f taken over and returned).
MMMTheader* mfr_enter(MMMTheader* f) {
    // Entering the frame that is already current changes nothing, so the client hears nothing and
    // the environment values are not updated again.
    if (f != MFRV_CURRENT_FRAME) {
        MFR_change_currentFrame(f, true);
        MID_updateEnvValues();
    }
    return f;
}

// Creates the frame named after x below the current frame, assigns it to x
// there and enters it.
MMMTheader* mfr_create(MMMTheader* x) {
    MMMTheader* previous = MFRV_CURRENT_FRAME;
    // MFR_change_currentFrame below drops the global's reference to the old frame; this one keeps
    // previous alive for the child insertion after it.
    MNST_ref prevRef(MMMcopy(previous));
    MNST_ref f(MTR_new_cat_frame(MMMcopy(previous), MTR_new_cat_string(MNS_ident_text(x))));
    // The assignment names previous explicitly and comes before the switch, so x gets its value in
    // the parent and not in the new frame.
    MMMfree(MID_replace_ident_val(x, f.get(), 0, previous, false));
    MFR_change_currentFrame(f.get(), true);
    // Frames directly below the root are not recorded in the root's child slots.
    if (previous != MFRV_ROOT_FRAME) MFR_insert_childFrame(previous, f.get());
    MID_updateEnvValues();
    return f.release();
}

// Enters path pieces from the current frame through _frame(piece).
void mfr_walk_path(const char* path) {
    // For "::a::b" the leading "::" goes first, then _frame(a) and _frame(b) are evaluated in
    // turn. Each step starts from the frame the one before made current, which is why the results
    // themselves can be released.
    std::string rest = path;
    if (rest.compare(0, 2, "::") == 0) rest.erase(0, 2);
    MNST_ref op(MTR_new_cat_ident("_frame"));
    for (;;) {
        const size_t cut = rest.find("::");
        const std::string piece = rest.substr(0, cut);
        if (piece.empty()) break;
        MNST_ref id(MTR_new_cat_ident(piece.c_str()));
        MNST_ref call(MTR_new_cat_expr(op.get(), 1, id.get()));
        MMMfree(MEV_eval(call.get(), MEV_CTX_ARG, 0));
        if (cut == std::string::npos) break;
        rest.erase(0, cut + 2);
    }
}

}  // namespace

MFRT_frame_changed_hook MFRV_send_frame_changed = mfr_no_send;

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
void MFR_init() {
    // The nil parent is what marks this frame as the root for mfr_is_root and ends the climb in
    // MFR_frame_path.
    MMMTheader* root = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), MTR_new_cat_string("::"));
    MMMfree(MFRV_ROOT_FRAME);
    MMMfree(MFRV_CURRENT_FRAME);
    MFRV_ROOT_FRAME = root;
    // Each global owns its own reference, so changing the current frame never takes the root's
    // away.
    MFRV_CURRENT_FRAME = MMMcopy(root);
    MNS_bump_generation();
    MMMinsert_global(&MFRV_ROOT_FRAME);
    MMMinsert_global(&MFRV_CURRENT_FRAME);
}

void MFR_install_services() { ZELV_services.current_frame = mfr_current_frame; }

void MFR_reset() { MFR_change_currentFrame(MFRV_ROOT_FRAME, true); }

void MFR_exit() {
    MMMfree(MFRV_CURRENT_FRAME);
    MFRV_CURRENT_FRAME = nullptr;
    MNS_bump_generation();
    MMMfree(MFRV_ROOT_FRAME);
    MFRV_ROOT_FRAME = nullptr;
}

MMMTheader* MFR_create_rootFrame() {
    MFRV_ROOT_FRAME = MTR_new_cat_frame(MMMcopy(ZELV_CAT_NIL), MTR_new_cat_string("::"));
    return MFRV_ROOT_FRAME;
}

void MFR_change_currentFrame(MMMTheader* frame, bool notify) {
    // Every place here that changes MFRV_CURRENT_FRAME also bumps the generation; a new one has to
    // do the same.
    MNS_bump_generation();
    MMMreplace(&MFRV_CURRENT_FRAME, frame);
    if (!notify) return;
    // The path is a temporary string that dies when the call returns, so a hook that wants to keep
    // it must copy it.
    if (MCLT_client* client = ZELV_services.act_client())
        MFRV_send_frame_changed(client, MFR_frame_path(frame).c_str());
}

// Climbs from the frame to the root, collecting names innermost first, and joins them in reverse:
// for b inside a the list is b, a and the path "::a::b". The root, or a cell that is no frame,
// leaves the list empty.
std::string MFR_frame_path(MMMTheader* frame) {
    std::vector<std::string> names;
    for (MMMTheader* f = frame; MNS_is_frame(f) && !mfr_is_root(f); f = MNS_frame_parent(f))
        names.push_back(mfr_printed_name(f));
    if (names.empty()) return "::";
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += "::" + *it;
    return path;
}

MMMTheader* MFR_insert_childFrame(MMMTheader* parent, MMMTheader* child) {
    MMMTheader** bodySlot = MMMgetPtrAdr(parent, 0);
    MMMTheader* body = *bodySlot;
    int32_t n = static_cast<int32_t>(MNS_frame_slot_count(body));
    int32_t i = mfr_get_word(body, 0);
    // The stored index is only a hint: it is used when it points to an empty slot, or equals n,
    // which means full.
    if (i < 0 || i > n || (i < n && MNS_frame_child(body, static_cast<size_t>(i)))) {
        // A stale index: take the first empty slot, if any.
        i = n;
        for (int32_t k = 0; k < n; ++k)
            if (!MNS_frame_child(body, static_cast<size_t>(k))) {
                i = k;
                break;
            }
    }
    if (i == n) {
        // The body moves when it cannot grow in place; the frame cell keeps
        // its signature, so tables keyed by the frame still find it.
        const size_t grown = static_cast<size_t>(n) + MTR_FRAME_CHILD_SLOTS;
        // The slot's address is passed and body is reassigned, since the old pointer may be stale
        // after the call. With 8 slots all taken, i is 8, the body grows to 16 and the child goes
        // into slot 8.
        body = MMMresize(bodySlot, MTR_FRAME_SLOTS_OFFSET + grown * sizeof(MMMTheader*));
        if (!body) MEV_set_error(kErrNoMemory, "");
        // The added slots must be null before the search below reads them, as a null child is what
        // marks a slot as free.
        for (size_t k = static_cast<size_t>(n); k < grown; ++k)
            MNS_frame_set_child(body, k, nullptr);
        n = static_cast<int32_t>(grown);
        mfr_set_word(body, 1, n);
    }
    MNS_frame_set_child(body, static_cast<size_t>(i), child);
    // n means no free slot found yet. The search runs behind i first, then before it: with n = 8,
    // i = 3, slots 4 to 7 taken and slot 1 empty, next becomes 1. If none is free, 8 is stored and
    // the following insertion grows the body.
    int32_t next = n;
    for (int32_t k = i + 1; k < n && next == n; ++k)
        if (!MNS_frame_child(body, static_cast<size_t>(k))) next = k;
    for (int32_t k = 0; k < i && next == n; ++k)
        if (!MNS_frame_child(body, static_cast<size_t>(k))) next = k;
    mfr_set_word(body, 0, next);
    return parent;
}

MMMTheader* MFR_frame_slot(MMMTheader* frame, MMMTheader* name, MMMTheader* value, int32_t flags,
                           int32_t context, int32_t eval_flags) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MEE_eval_slot);
    if (!MNS_is_frame(frame) || !MTR_is_cat(name, DOM_STRING)) MEV_set_error(kErrIllegalArg, fn);
    const char* text = MSR_get_string(name);
    const bool dotdot = std::strcmp(text, "..") == 0;
    const bool dot = std::strcmp(text, ".") == 0;

    if (value) {
        if (dotdot || dot) MEV_set_error(kErrIllegalArg, fn);
        MNST_ref ident(MTR_new_cat_ident_MMMstring(*MMMgetPtrAdr(name, 0)));
        MMMfree(MID_replace_ident_val(ident.get(), value, flags, frame, true));
        return frame;
    }

    // The root has no parent frame and answers ".." with itself, as parentFrame() does.
    if (dotdot) {
        MMMTheader* parent = MNS_frame_parent(frame);
        return MMMcopy(MNS_is_frame(parent) ? parent : frame);
    }
    if (dot) return MMMcopy(frame);

    // Looks the identifier up instead of creating one, so reading an unknown name just gives null.
    MMMTheader* ident = MNS_get_ident(*MMMgetPtrAdr(name, 0));
    if (!ident) return nullptr;
    MNST_ref identRef(ident);
    MNST_ref v(MID_read_ident_val(ident, frame, false));
    if (!v.get()) return nullptr;
    MEV_check_level(MEVV_ACT_DEPTH + 1);
    // The value counts as one level deeper than the caller. At depth 0 with MEVV_LEVEL 1 the test
    // 1 < 1 fails and the value is not evaluated; with MEVV_LEVEL 2 it is evaluated at depth 1.
    if (MEVV_ACT_DEPTH + 1 < MEVV_LEVEL) {
        mfr_deeper deeper;
        return MEV_eval(v.get(), context, eval_flags);
    }
    // At the level limit a domain element is still offered to its domain's post-evaluation slot; a
    // null answer means the stored value is returned as it is.
    if (MTR_is_cat(v.get(), CAT_DOM_ELEMENT)) {
        mfr_deeper deeper;
        if (MMMTheader* r =
                MEE_domain_ass_call1quick(0, MEE_QUICK_POSTEVAL, v.get(), context, eval_flags))
            return r;
    }
    return v.release();
}

// ---------------------------------------------------------------------------
// Client contexts
// ---------------------------------------------------------------------------
MMMTheader* MFR_new_client_context(const char* path) {
    // Declared before restore and therefore destroyed after it, so the frame is still referenced
    // when the destructor makes it current again.
    MNST_ref kept(MMMcopy(MFRV_CURRENT_FRAME));
    // The kept frame comes back however the walk ends.
    struct Restore {
        MMMTheader* frame;
        ~Restore() { MFR_change_currentFrame(frame, false); }
    } restore{kept.get()};

    MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
    if (path && *path) mfr_walk_path(path);

    // The context takes its own reference to the frame reached, before restore switches back on
    // return.
    MMMTheader* context = MMMcalloc(MMM_RECORD, 0, 1);
    if (!context) MEV_set_error(kErrNoMemory, "");
    *MMMgetPtrAdr(context, 0) = MMMcopy(MFRV_CURRENT_FRAME);
    MSG_sig(context);
    return context;
}

void MFR_delete_client_context(MMMTheader* context) { MMMfree(context); }

// Swaps two pointers, so no reference count changes and the context then holds the frame that was
// current. Activating the same context again undoes the exchange. An unusable context is ignored,
// and no client is told.
void MFR_activate_client_context(MMMTheader* context, int32_t) {
    if (!context || context->getType() != MMM_RECORD || MMMcounter(context) < 1) return;
    MMMTheader** slot = MMMgetPtrAdr(context, 0);
    if (!MNS_is_frame(*slot)) return;
    MMMTheader* frame = *slot;
    *slot = MFRV_CURRENT_FRAME;
    MFRV_CURRENT_FRAME = frame;
    MNS_bump_generation();
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MMMTheader* MFR_eval_frame(MMMTheader* call, int32_t context, int32_t flags, MMMTheader*) {
    MMMTheader* normalised = nullptr;
    if (MEV_header_func_2(call, 0, context, flags, MEV_CTX_ARG, MEV_FLATTEN_NORMAL, &normalised,
                          MEV_COL_NONE) == MEV_HEADER_DONE)
        return normalised;

    const size_t nops = MMMcounter(call);
    // The count includes the operator: 1 is frame() without an operand, which only reads the
    // current frame.
    if (nops == 1) return MMMcopy(MFRV_CURRENT_FRAME);
    if (nops != 2) MEV_set_error(kErrArgCount, "frame");
    MMMTheader* x = *MMMgetPtrAdr(call, 1);

    if (MNS_is_ident(x)) {
        // Only the value stored in the current frame itself counts.
        if (MMMTheader* v = MID_read_ident_val(x, MFRV_CURRENT_FRAME, true)) {
            MNST_ref vRef(v);
            MEV_check_level(MEVV_ACT_DEPTH);
            // At the level limit the stored value is tested unevaluated. If no frame comes out,
            // control falls through to mfr_create, which assigns the new frame to x in place of
            // that value.
            MNST_ref e(MEVV_ACT_DEPTH < MEVV_LEVEL ? MEV_eval(v, context, flags) : MMMcopy(v));
            if (MNS_is_frame(e.get())) return mfr_enter(e.release());
        }
        return mfr_create(x);
    }

    // Unlike an identifier, an expression has no name to create a frame under: it must evaluate to
    // an existing frame. Otherwise, or when the level forbids evaluation, the call ends in the
    // error below.
    if (MTR_is_cat(x, DOM_EXPR) || MTR_is_cat(x, DOM_VAR)) {
        MEV_check_level(MEVV_ACT_DEPTH);
        if (MEVV_ACT_DEPTH < MEVV_LEVEL) {
            MNST_ref e(MEV_eval(x, context, flags));
            if (MNS_is_frame(e.get())) return mfr_enter(e.release());
        }
    }
    MEV_set_error(kErrIllegalArg, "frame");
}

MMMTheader* MFR_eval_rootFrame(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    MEVT_call argsRef(call, context, flags, exec, MEVT_frame().of_kind(kColFrame));
    // An answered call already carries its result, so the operand count is checked only for calls
    // still to be worked out.
    if (argsRef.answered()) return argsRef.release();
    MMMTheader* args = argsRef.get();
    if (MMMcounter(args) != 1) MEV_set_error(kErrArgCount, "rootFrame");
    return MMMcopy(MFRV_ROOT_FRAME);
}

MMMTheader* MFR_eval_parentFrame(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* exec) {
    MEVT_call argsRef(call, context, flags, exec, MEVT_frame().of_kind(kColFrame));
    if (argsRef.answered()) return argsRef.release();
    MMMTheader* args = argsRef.get();
    if (MMMcounter(args) != 1) MEV_set_error(kErrArgCount, "parentFrame");
    MMMTheader* parent = MNS_frame_parent(MFRV_CURRENT_FRAME);
    return MMMcopy(MNS_is_frame(parent) ? parent : MFRV_CURRENT_FRAME);
}
