// Frames and client contexts.
//
// Frames form one tree under the root frame "::". MFRV_CURRENT_FRAME is the
// frame in which the active client's statements run; every client keeps
// its own current frame in its frame client context while another client
// is active. The frame layout and the deletion of frames are in
// store/mns_ident.h (which declares the two globals).
#ifndef KALIX_KERNEL_LANG_MFR_FRAME_H
#define KALIX_KERNEL_LANG_MFR_FRAME_H

#include <cstdint>
#include <string>

#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mtr_code.h"

class MCLT_client;

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
// Makes the root frame "::" and makes it current; registers both globals.
void MFR_init();
// Installs the constructors' service that reads the current frame (start-up
// does it once for every module).
void MFR_install_services();
// Makes the root frame current again (the client is told).
void MFR_reset();
// Releases both globals.
void MFR_exit();

// A new root frame stored in MFRV_ROOT_FRAME, without releasing the previous
// one, registering the global or changing the current frame. Borrowed.
MMMTheader* MFR_create_rootFrame();

// Makes frame current (one reference taken, the previous one released).
// With notify and an active client, the client is sent the frame's path.
void MFR_change_currentFrame(MMMTheader* frame, bool notify);

// Records child in the next free child slot of parent (growing the slots
// by 8 when full); returns parent.
MMMTheader* MFR_insert_childFrame(MMMTheader* parent, MMMTheader* child);

// The variable name (a DOM_STRING) of frame. Read (value null): ".." is the
// parent, "." the frame itself, any other name the value stored for exactly
// this frame, evaluated one substitution level deeper; new reference or
// null. Write: value is assigned in frame through the write hook, which is
// re-applied for the current frame; returns frame (borrowed). Writing ".."
// or "." is error 1005 "slot".
MMMTheader* MFR_frame_slot(MMMTheader* frame, MMMTheader* name, MMMTheader* value = nullptr,
                           int32_t flags = 0, int32_t context = 22, int32_t eval_flags = 0);

// The printed path of a frame: "::" and the printed name of each frame from
// the outermost below the root to frame; the root frame alone is "::".
std::string MFR_frame_path(MMMTheader* frame);

// ---------------------------------------------------------------------------
// Client contexts (memory type 35, one son: the client's frame)
// ---------------------------------------------------------------------------
// A new context whose frame is reached from the root by entering the frames
// named in path ("::a::b"; an empty piece ends the walk; null or "" is the
// root). The current frame is kept.
MMMTheader* MFR_new_client_context(const char* path);
// Releases the context; null is ignored.
void MFR_delete_client_context(MMMTheader* context);
// Exchanges the current frame with the context's frame; flag is not used.
void MFR_activate_client_context(MMMTheader* context, int32_t flag);

// Tells a client the path of its new current frame. The client layer
// installs its sender; the default sends nothing.
using MFRT_frame_changed_hook = void (*)(MCLT_client* client, const char* path);
extern MFRT_frame_changed_hook MFRV_send_frame_changed;

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------
MTRT_builtin MFR_eval_frame, MFR_eval_rootFrame, MFR_eval_parentFrame;

#endif
