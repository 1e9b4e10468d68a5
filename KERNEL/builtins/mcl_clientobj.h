// The client built-ins: clientObject names front-end clients as objects of
// the language (elements of the library domain ClientObject holding the
// client id), clientCall has a client evaluate a call and waits for the
// answer, clientMessage sends a client a one-way notice, clientFeature
// tells whether a client announced a feature.
//
// The built-ins reach the clients through MCLV_client_access, which the
// front-end layer installs at start-up.
#ifndef KALIX_KERNEL_BUILTINS_MCL_CLIENTOBJ_H
#define KALIX_KERNEL_BUILTINS_MCL_CLIENTOBJ_H

#include <cstdint>
#include <vector>

#include "mcode/mt_mcode.h"
#include "mcode/mt_stream.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

MTRT_builtin MCL_eval_clientObject, MCL_eval_clientCall, MCL_eval_clientMessage;
// clientFeature(client object, word): whether the client announced the
// feature of that protocol word, such as "can_plot".
MTRT_builtin MCL_eval_clientFeature;

// What the built-ins need of the front-end clients, by client id. An
// operation that was never installed is an internal error.
struct MCLT_client_access {
    // The active client's id, -1 when there is none.
    long (*active)();
    // The ids of the alive clients, newest first.
    std::vector<long> (*alive_ids)();
    // The newest client of that name, -1 when none.
    long (*named)(const char* name);
    // A client with that id exists (alive or not yet removed).
    bool (*exists)(long id);
    bool (*alive)(long id);
    bool (*has_feature)(long id, long bit);
    // The mcode header of the client's formats.
    MTmcodeHeader (*mcode_header)(long id);
    // Writes value as mcode; 0 on success.
    int (*write_mcode)(MTstream* stream, MMMTheader* value, const MTmcodeHeader& header);
    bool (*send_callback)(long id, MTmemoryStream* stream);
    // Takes the client's call result when one is queued.
    bool (*take_call_result)(long id, bool& error, MMMTheader** result);
    // Waits for front-end input and runs events; raises on an interrupt.
    void (*wait_for_events)();
    bool (*send_plot_result_file)(long id, const char* file);
};
extern MCLT_client_access MCLV_client_access;

#endif
