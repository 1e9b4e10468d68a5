/*
 * Lets programs of the language name front-end clients and talk to them, through the function
 * table MCLV_client_access. A client travels as an element of the domain ClientObject holding its
 * id, made by client_object and decoded by client_id_of. clientObject has its own frame; the other
 * three built-ins go through client_entry, whose client_call frame checks the client argument
 * before the body runs. A body copies what it needs out of the arguments and resets the frame
 * before it sends anything. Errors leave through MEV_set_error, which does not come back.
 */
#include "builtins/mcl_clientobj.h"

#include <cstring>
#include <string>

#include "arith/mca_number.h"
#include "lang/mee_domain.h"
#include "mcode/mt_xmsgcodec.h"
#include "base/mbs_errcodes.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_frame.h"
#include "lang/mev_header.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

MCLT_client_access MCLV_client_access = {};

namespace {

constexpr int32_t kErrUnknownError = 1008;  // "Unknown error"
constexpr int32_t kErrNoClient = 1116;
// Bit 17 of the mask has_feature is asked with, counted as in clientFeature_of, where word i has
// the value 1L << i.
constexpr long kCanCallback = 0x20000;
constexpr const char* kPlotResultFile = "plot_result_file";

// Operand 0 of a call is the function, so f(a, b) has three operands and two arguments. A count of
// zero gives 0 instead of wrapping the unsigned subtraction.
size_t nargs(MMMTheader* call) { return MMMcounter(call) > 0 ? MMMcounter(call) - 1 : 0; }

// An access operation, which must have been installed.
template <class F>
F access(F f) {
    if (!f) MEV_set_error(kErrInternal, "client access");
    return f;
}

// Arguments evaluated; the built-ins' own kind is column 1.
const MEVT_frame kFrame = MEVT_frame().of_kind(1);

[[noreturn]] void fail(MNST_ref& args, int32_t code, const char* name) {
    // The frame is given up before the raise, so name must not point into the arguments; the
    // callers pass constant built-in names.
    args.reset();
    MEV_set_error(code, name);
}

// The domain ClientObject; made on first use, with the identifier
// ClientObject bound to it and protected.
MMMTheader* client_domain() {
    MNST_ref key(MTR_new_cat_ident("ClientObject"));
    bool created = false;
    MNST_ref dom(MEE_get_domain(key.get(), &created));
    if (created) {
        MNST_ref slot(MTR_new_cat_string("create_dom"));
        // The insert gets the address of the reference and may put another cell there, so
        // ownership leaves dom and is taken back afterwards.
        MMMTheader* d = dom.release();
        MEE_domain_insert(&d, slot.get(), key.get(), MEE_INSERT_DELETE_NIL);
        dom.reset(d);
        MMMfree(MID_replace_ident_val(key.get(), dom.get(), 4, MFRV_CURRENT_FRAME, false));
        if (MMMTheader* record = MID_get_value(key.get()))
            MID_set_protection(record, MID_PROTECT_ERROR);
    }
    return dom.release();
}

// Operand 0 is the domain and operand 1 the id, the layout client_id_of reads back. The id is
// narrowed, so it must fit an int32_t. The signature is taken once both operands are in place.
MMMTheader* client_object(long id) {
    MNST_ref dom(client_domain());
    MNST_ref object(MTR_new_cat_ext(2));
    *MMMgetPtrAdr(object.get(), 0) = dom.release();
    *MMMgetPtrAdr(object.get(), 1) = MCA_new_int(static_cast<int32_t>(id));
    MSG_sig(object.get());
    return object.release();
}

// The client id of a client object, or -1 when x is none.
long client_id_of(MMMTheader* x) {
    if (!MTR_is_cat(x, CAT_DOM_ELEMENT) || MMMcounter(x) < 2) return -1;
    MMMTheader* dom = MTR_son(x, 0);
    MMMTheader* id = MTR_son(x, 1);
    if (!dom || !MTR_is_cat(id, DOM_INT)) return -1;
    MNST_ref own(client_domain());
    // Compared by address, not content: this relies on MEE_get_domain handing out the same cell
    // for the key each time.
    if (dom != own.get()) return -1;
    const int32_t v = ZELV_services.int_value(id);
    return v < 0 ? -1 : v;
}

// The frame of clientCall, clientMessage and clientFeature: at least two
// arguments, the first a client object of a client that exists (id), unless
// the prologue answered for an overloading method.
class client_call : public MEVT_call {
public:
    client_call(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                const char* name)
        : MEVT_call(call, context, flags, exec, kFrame) {
        // When an overloading method has answered, id stays -1, so test answered() before reading
        // id, as client_entry does.
        if (answered()) return;
        if (count() < 2) fail(*this, kErrArgCount, name);
        id = client_id_of(arg(1));
        if (id < 0) fail(*this, kErrIllegalArg, name);
        // A client object can outlive its client, so a well-formed one is not enough and the id is
        // looked up on each call.
        if (!access(MCLV_client_access.exists)(id)) fail(*this, kErrNoClient, name);
    }
    long id = -1;
};

bool is_ident_all(MMMTheader* x) {
    return MTR_is_cat(x, DOM_IDENT) && std::strcmp(MNS_ident_text(x), "All") == 0;
}

}  // namespace

MMMTheader* MCL_eval_clientObject(MMMTheader* call, int32_t context, int32_t flags,
                                  MMMTheader* exec) {
    constexpr const char* name = MTR_builtin_name(MTR_CODE_MCL_eval_clientObject);
    MEVT_call args(call, context, flags, exec, kFrame);
    if (args.answered()) return args.release();
    const size_t n = nargs(args.get());
    if (n > 1) fail(args, kErrArgCount, name);
    long id = -1;
    if (n == 0) {
        // With no active client this is -1 and the call returns FAIL below, as for an unknown
        // name; an argument of another type raises instead.
        id = access(MCLV_client_access.active)();
    } else if (is_ident_all(MTR_son(args.get(), 1))) {
        args.reset();
        const std::vector<long> ids = access(MCLV_client_access.alive_ids)();
        MNST_ref list(MTR_new_cat_stat_list(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            *MMMgetPtrAdr(list.get(), i) = client_object(ids[i]);
        MSG_sig(list.get());
        return list.release();
    } else if (MTR_is_cat(MTR_son(args.get(), 1), DOM_STRING)) {
        const std::string wanted = MSR_get_string(MTR_son(args.get(), 1));
        id = access(MCLV_client_access.named)(wanted.c_str());
    } else {
        fail(args, kErrIllegalArg, name);
    }
    args.reset();
    if (id < 0) return MMMcopy(ZELV_CAT_FAILED);
    return client_object(id);
}

namespace {

MMMTheader* clientCall_of(client_call& args, long id, const char* name) {
    const size_t n = nargs(args.get());
    if (!access(MCLV_client_access.has_feature)(id, kCanCallback)) fail(args, kErrClient, name);
    if (!MTR_is_cat(MTR_son(args.get(), 2), DOM_STRING)) fail(args, kErrIllegalArg, name);

    // The call as a list: the client object, the name, the arguments.
    MNST_ref list(MTR_new_cat_stat_list(n));
    // Argument i + 1 of the call becomes element i, skipping the function: clientCall(c, "f", 7)
    // has n = 3 and gives [c, "f", 7]. The elements are new references, so the list survives
    // args.reset().
    for (size_t i = 0; i < n; ++i)
        *MMMgetPtrAdr(list.get(), i) = MMMcopy(MTR_son(args.get(), i + 1));
    MSG_sig(list.get());
    args.reset();
    MTheapStream stream(512, 512);
    MTmcodeHeader header = access(MCLV_client_access.mcode_header)(id);
    header.version(150);
    header.reserved(0);
    if (access(MCLV_client_access.write_mcode)(&stream, list.get(), header) != 0)
        MEV_set_error(kErrUnknownError, name);
    list.reset();
    stream.rewind();
    if (!access(MCLV_client_access.send_callback)(id, &stream))
        MEV_set_error(kErrUnknownError, name);

    bool error = false;
    MMMTheader* result = nullptr;
    bool taken = false;
    // The result is polled before each wait, so an answer already queued is taken without
    // blocking. A client that goes away ends the loop with taken still false, which raises an
    // error instead of waiting forever.
    while (access(MCLV_client_access.alive)(id)) {
        if ((taken = access(MCLV_client_access.take_call_result)(id, error, &result))) break;
        access(MCLV_client_access.wait_for_events)();
    }
    if (!taken) MEV_set_error(kErrUnknownError, name);
    MNST_ref answer(result ? result : MMMcopy(ZELV_CAT_NULL));
    if (!error) return answer.release();
    // An error answer carries its message as a string.
    std::string message;
    // The text may come as a language string or a bare string cell; any other answer leaves
    // message empty and gives the general error.
    if (MTR_is_cat(answer.get(), DOM_STRING)) message = MSR_get_string(answer.get());
    else if (answer.get()->getType() == MMM_STRING) message = MTR_get_string(answer.get());
    answer.reset();
    if (message.empty()) MEV_set_error(kErrUnknownError, name);
    MEV_set_error(kErrText, name, message.c_str());
}

MMMTheader* clientMessage_of(client_call& args, long id, const char* name) {
    const size_t n = nargs(args.get());
    MMMTheader* what = MTR_son(args.get(), 2);
    // client_call has ensured two arguments, so operand 2 exists. An unknown word is reported as
    // an illegal argument even when the count is wrong too.
    if (!MTR_is_cat(what, DOM_STRING) || std::strcmp(MSR_get_string(what), kPlotResultFile) != 0)
        fail(args, kErrIllegalArg, name);
    if (n != 3) fail(args, kErrArgCount, name);
    if (!MTR_is_cat(MTR_son(args.get(), 3), DOM_STRING)) fail(args, kErrIllegalArg, name);
    const std::string file = MSR_get_string(MTR_son(args.get(), 3));
    args.reset();
    if (!access(MCLV_client_access.send_plot_result_file)(id, file.c_str()))
        MEV_set_error(kErrUnknownError, name);
    return MMMcopy(ZELV_CAT_NULL);
}

MMMTheader* clientFeature_of(client_call& args, long id, const char* name) {
    if (nargs(args.get()) != 2) fail(args, kErrArgCount, name);
    MMMTheader* word = MTR_son(args.get(), 2);
    if (!MTR_is_cat(word, DOM_STRING)) fail(args, kErrIllegalArg, name);
    const std::string text = MSR_get_string(word);
    args.reset();
    // the words of the protocol's feature list, bit i for word i
    long bit = 0;
    for (size_t i = 0; i < sizeof MTkernelFeatureWords / sizeof *MTkernelFeatureWords; ++i)
        if (text == MTkernelFeatureWords[i]) bit = 1L << i;
    // An unknown word is an error, so FALSE means that the word is in the list but this client
    // lacks the feature.
    if (!bit) MEV_set_error(kErrIllegalArg, name);
    const bool has = access(MCLV_client_access.has_feature)(id, bit);
    return MMMcopy(has ? ZELV_CAT_BOOL_TRUE : ZELV_CAT_BOOL_FALSE);
}

// A built-in on a client: the frame under the built-in's name, then body
// on it with the client's id, unless the prologue answered.
template <int32_t code, MMMTheader* (*body)(client_call&, long, const char*)>
MMMTheader* client_entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* name = MTR_builtin_name(code);
    client_call args(call, context, flags, exec, name);
    if (args.answered()) return args.release();
    return body(args, args.id, name);
}

}  // namespace

// The pasted names tie an entry to its body and code: clientCall yields MCL_eval_clientCall,
// running clientCall_of under MTR_CODE_MCL_eval_clientCall.
#define MCL_CLIENT_ENTRY(what)                                                                \
    MMMTheader* MCL_eval_##what(MMMTheader* call, int32_t context, int32_t flags,             \
                                MMMTheader* exec) {                                           \
        return client_entry<MTR_CODE_MCL_eval_##what, what##_of>(call, context, flags, exec); \
    }
MCL_CLIENT_ENTRY(clientCall)
MCL_CLIENT_ENTRY(clientMessage)
MCL_CLIENT_ENTRY(clientFeature)
#undef MCL_CLIENT_ENTRY
