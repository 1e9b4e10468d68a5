// The kernel's mcode mapping of function environments, executables,
// procedures, procedure environments and frames.
#include "io/mco_kernparser.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/mev_error.h"
#include "base/zel_env.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcs_cryptstream.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "io/mco_internal.h"
#include "io/mdb_debuginfo.h"
#include "lang/mdm_interface.h"
#include "lang/msu_subs.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

using namespace mco;

namespace {

// The persistent number of a built-in code cell.
int32_t codeNumber(MMMTheader* code) {
    MNST_ref number(MTR_find_number_for_code(code));
    return ZELV_services.int_value(number.get());
}

// While the source-level debugger runs, a procedure is written from a copy
// without its debug statements; anything else as it is.
class WithoutDebugInfo {
public:
    // Both conditions must hold, the debug mode bit and debug statements in the cell; otherwise
    // stripped_ stays null and cell_ points at the caller's own cell.
    explicit WithoutDebugInfo(MMMTheader* cell)
        : stripped_((ZELV_env.getDebugMode() & ZEL_DEBUG) && MDB_has_debug_infos(cell)
                        ? MSU_remove_debug_info(cell)
                        : nullptr),
          cell_(stripped_.get() ? stripped_.get() : cell) {}
    // The pointer is good only while this object lives, since the stripped copy may belong to it.
    MMMTheader* get() const { return cell_; }

private:
    // Must stay declared ahead of cell_: members are initialised in declaration order, and cell_
    // is computed from stripped_.
    MNST_ref stripped_;
    MMMTheader* cell_;
};

}  // namespace

MTmcodeParser::Stat MTkernParser::writeCatFuncEnv(void const* p, unsigned long) {
    const WithoutDebugInfo cell(cellOf(p));
    // writeSonsGeneric_ takes the address of a cell pointer, so the possibly stripped cell needs a
    // local variable of its own.
    MMMTheader* c = cell.get();
    return writeSonsGeneric_(&c, "CAT_FUNC_ENV");
}

MTmcodeParser::Stat MTkernParser::buildCatFuncEnv(void* p, unsigned long length) {
    // The constructor below takes no size, so a differing son count is refused before anything is
    // read or allocated.
    if (length != MTR_FUNC_ENV_SONS) return CreateError;
    SonList sons;
    Stat const st = readSons_(sons, length);
    if (st != NoError) return st;
    MMMTheader* const env = MTR_new_cat_func_env();
    storeSons_(env, 0, sons, true);
    // Signed last, once all sons are in place.
    MSG_sig(env);
    *slotOf(p) = env;
    return NoError;
}

// ---------------------------------------------- executables and procedures

MTmcodeParser::Stat MTkernParser::writeExecPayload_(MMMTheader* cell) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_write);
    size_t const n = MMMcounter(cell);
    // The full son count, code slots included; it is the end index for the generic writer, not the
    // number of sons left to write.
    MMMTheader* const first = MTR_son_or_null(cell, 0);
    if (first == nullptr || first->getType() != MMM_CODE)
        MEV_set_error(kErrUnknownObject, fn,
                      first != nullptr ? static_cast<int>(first->getType()) : 0, "CAT_EXEC");
    MMMTheader* const second = MTR_son_or_null(cell, 1);
    // A second son that is missing or not code is no error: k stays 1 and that slot goes out with
    // the ordinary sons.
    int32_t const k = second != nullptr && second->getType() == MMM_CODE ? 2 : 1;
    if (!putS32(k) || !putS32(codeNumber(first)) || (k == 2 && !putS32(codeNumber(second))))
        return WriteTokenError;
    return writeSonsGeneric_(&cell, static_cast<unsigned long>(k), n, "CAT_EXEC");
}

// Counterpart of writeExecPayload_, shared by executables and procedures. The new cell is created
// only after codes and sons have been read, and *result is set only on success.
MTmcodeParser::Stat MTkernParser::buildExecPayload_(MMMTheader** result, unsigned long length,
                                                    bool proc, int16_t flags) {
    int32_t k = 0;
    if (!getS32(k)) return ReadTokenError;
    // Testing k < 1 first keeps a negative value out of the unsigned cast. The upper bound
    // protects the subtraction below: length 1 with k = 2 would wrap round to a huge son count.
    if (k < 1 || k > 2 || static_cast<unsigned long>(k) > length) return CreateError;
    SonList codes;
    for (int32_t i = 0; i < k; ++i) {
        int32_t number = 0;
        if (!getS32(number)) return ReadTokenError;
        // An unknown number never becomes an empty code slot.
        MMMTheader* const code = MTR_find_code_for_number(static_cast<long>(number));
        if (code == nullptr) return CreateError;
        codes.cells.push_back(code);
    }
    SonList sons;
    Stat const st = readSons_(sons, length - static_cast<unsigned long>(k));
    if (st != NoError) return st;
    // Only the executable is sized from length; for a procedure, buildCatProc has already checked
    // the length against MTR_PROC_SONS.
    MMMTheader* const cell = proc ? MTR_new_proc() : MTR_new_cat_exec(length);
    if (proc) MTR_set_cat_flags(cell, flags);
    storeSons_(cell, 0, codes, false);
    // Ordinary sons follow the codes: with length 5 and k = 2, the three sons read go to slots 2
    // to 4.
    storeSons_(cell, static_cast<size_t>(k), sons, false);
    MSG_sig(cell);
    *result = cell;
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatExec(void const* p, unsigned long) {
    // The temporary lives until the end of the full expression, so a stripped copy lasts through
    // the whole write.
    return writeExecPayload_(WithoutDebugInfo(cellOf(p)).get());
}

MTmcodeParser::Stat MTkernParser::buildCatExec(void* p, unsigned long length) {
    return buildExecPayload_(slotOf(p), length, false, 0);
}

MTmcodeParser::Stat MTkernParser::writeCatProc(void const* p, unsigned long) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MFO_eval_write);
    MMMTheader* const proc = cellOf(p);
    int16_t const flags = MTR_cat_flags(proc);
    // The flags go out before any encrypted section begins, because the reader needs them to
    // decide whether to open one.
    if (!putS16(flags)) return WriteTokenError;
    if ((flags & MCO_PROC_HIDDEN) == 0)
        return writeExecPayload_(WithoutDebugInfo(proc).get());
    if (crypt_ == nullptr) MEV_set_error(kErrIllegalOperand, fn);
    // Covers the payload alone and stays in force until the function returns, so the whole
    // executable part is written within it.
    CryptSection hidden(crypt_);
    return writeExecPayload_(WithoutDebugInfo(proc).get());
}

MTmcodeParser::Stat MTkernParser::buildCatProc(void* p, unsigned long length) {
    if (length != MTR_PROC_SONS) return CreateError;
    int16_t flags = 0;
    // Read ahead of the payload, mirroring writeCatProc; the hidden bit selects the plain or the
    // encrypted path.
    if (!getS16(flags)) return ReadTokenError;
    if ((flags & MCO_PROC_HIDDEN) == 0) return buildExecPayload_(slotOf(p), length, true, flags);
    if (crypt_ == nullptr) MEV_set_error(kErrIllegalOperand, "read");
    CryptSection hidden(crypt_);
    return buildExecPayload_(slotOf(p), length, true, flags);
}

// -------------------------------------------- environments and frames

MTmcodeParser::Stat MTkernParser::writeMmmProcEnv(void const* p, unsigned long) {
    MMMTheader* const env = cellOf(p);
    // A nonzero number means this environment was already written: byte 1 and a reference replace
    // the body. Byte 0 announces a full body.
    if (int32_t const n = numberOf_(env)) return putByte(1) ? writeReference_(n) : WriteTokenError;
    if (!putByte(0)) return WriteTokenError;
    // Numbered before its sons are written, so a son leading back here becomes a reference instead
    // of endless recursion.
    numberWritten_(env);
    int32_t words[5] = {0, 0, 0, 0, 0};
    // A cell with a smaller data part is written as five zero words.
    if (env->getSize() >= MPE_DATA_BYTES) std::memcpy(words, env->getMem(), MPE_DATA_BYTES);
    for (int i = 0; i < 4; ++i)
        if (!putS32(words[i])) return WriteTokenError;
    if (!putU32(static_cast<uint32_t>(words[4]))) return WriteTokenError;
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "MMM_PROC_ENV");
}

// Handles the leading byte for environments and frames. Zero leaves known false, and the caller
// goes on to read the body; otherwise one item is parsed, checked with ok and stored in the slot.
// Callers must stop on an error or when known is true.
MTmcodeParser::Stat MTkernParser::buildKnown_(void* p, bool (*ok)(MMMTheader*), bool* known) {
    unsigned char again = 0;
    if (!getByte(again)) return ReadTokenError;
    *known = again != 0;
    if (!*known) return NoError;
    MNST_ref cell;
    Stat const st = parse(cell.addr());
    if (st != NoError) return st;
    if (!ok(cell.get())) return CreateError;
    *slotOf(p) = cell.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::buildMmmProcEnv(void* p, unsigned long length) {
    bool known = false;
    auto is_env = [](MMMTheader* c) { return c != nullptr && c->getType() == MMM_PROC_ENV; };
    if (Stat const st = buildKnown_(p, is_env, &known); st != NoError || known) return st;
    int32_t words[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!getS32(words[i])) return ReadTokenError;
    uint32_t last = 0;
    if (!getU32(last)) return ReadTokenError;
    words[4] = static_cast<int32_t>(last);
    // The body must exist before its sons, which may refer back to it.
    if (length > MCO_MAX_PREALLOC_SONS) return CreateError;
    // The size is taken from the stream before any son has been read, hence the limit on length
    // just above.
    MNST_ref env(MMMcalloc(MMM_PROC_ENV, MPE_DATA_BYTES, length));
    if (env.get() == nullptr) MEV_set_error(kErrNoMemory, "");
    std::memcpy(env->getMem(), words, MPE_DATA_BYTES);
    // The number is taken and registered before the sons are read, matching the writer's order;
    // changing it on one side would shift later references.
    numberRead_(env.get(), takeNumber_());
    Stat const st = buildSonsGeneric_(env.addr(), length);
    if (st != NoError) return st;
    // Checked only now because the sons had to be filled in first; the slot is still untouched if
    // this fails.
    if (!MPE_is_env(env.get())) return CreateError;
    *slotOf(p) = env.release();
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatProcEnv(void const* p, unsigned long) {
    return writeSonsGeneric_(static_cast<MMMTheader* const*>(p), "CAT_PROC_ENV");
}

MTmcodeParser::Stat MTkernParser::buildCatProcEnv(void* p, unsigned long) {
    MNST_ref env;
    // Exactly one cell is parsed, whatever the length, and it must be a procedure environment
    // before it is wrapped.
    Stat const st = parse(env.addr());
    if (st != NoError) return st;
    if (!MPE_is_env(env.get())) return CreateError;
    *slotOf(p) = MTR_new_cat_proc_env(env.release());
    return NoError;
}

MTmcodeParser::Stat MTkernParser::writeCatFrame(void const* p, unsigned long) {
    MMMTheader* const frame = cellOf(p);
    if (int32_t const n = numberOf_(frame))
        return putByte(1) ? writeReference_(n) : WriteTokenError;
    if (!putByte(0)) return WriteTokenError;
    // Taken before numberWritten_, so the token is the counter as it stood before this frame was
    // numbered.
    int32_t const token = counter_;
    numberWritten_(frame);
    if (!putU32(static_cast<uint32_t>(token))) return WriteTokenError;
    MMMTheader* const body = MNS_is_frame(frame) ? MNS_frame_body(frame) : nullptr;
    if (body == nullptr) {
        // A frame without a body still writes a null in the name position, since the reader always
        // parses one item there.
        MMMTheader* const none = nullptr;
        return writeCatGeneric_(&none, "CAT_FRAME");
    }
    // Of the body, only son 1, the name, is written; the enclosing frame is not.
    return writeCatGeneric_(MMMgetPtrAdr(body, 1), "CAT_FRAME");
}

MTmcodeParser::Stat MTkernParser::buildCatFrame(void* p, unsigned long) {
    bool known = false;
    auto is_frame = [](MMMTheader* c) { return MNS_is_frame(c); };
    if (Stat const st = buildKnown_(p, is_frame, &known); st != NoError || known) return st;
    // Read to keep the stream in step; its value is not used afterwards.
    uint32_t token = 0;
    if (!getU32(token)) return ReadTokenError;
    // Reserved before the name is parsed, as the writer numbers the frame first. The frame itself
    // needs the name to be created, so registration waits until numberRead_ below.
    int32_t const n = takeNumber_();
    MNST_ref name;
    Stat const st = parse(name.addr());
    if (st != NoError) return st;
    // A null marker stands for a missing name; anything else must be a string.
    if (isNullMarker(name.get())) {
        MMMTheader* marker = name.release();
        emptyNullMarker_(&marker);
    } else if (!MTR_is_cat(name.get(), DOM_STRING)) {
        return CreateError;
    }
    // The parent is a copy of the reading session's current frame, so a frame is attached where it
    // is read, not where it was written.
    MMMTheader* const frame = MTR_new_cat_frame(MMMcopy(MFRV_CURRENT_FRAME), name.release());
    numberRead_(frame, n);
    *slotOf(p) = frame;
    return NoError;
}

// Numbers, intervals, polynomials, domains and domain elements: mco_numbers.cpp.
