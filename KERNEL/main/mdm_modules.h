// Dynamic modules: shared objects with the extension ".mdm" that the kernel
// maps on demand, initialises through their exported entry and calls like
// built-ins. A table of at most 16 (up to 256) loaded modules sorted by
// name; idle modules are unloaded by age or to make room.
#ifndef KALIX_KERNEL_MAIN_MDM_MODULES_H
#define KALIX_KERNEL_MAIN_MDM_MODULES_H

#include <cstdint>
#include <ctime>
#include <string>

#define KALIX_KERNEL_BUILD
#include "kalix_module.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

struct MDM_mod_t {
    std::string name;
    uint32_t signature = 0;
    const char* info = nullptr;
    void* handle = nullptr;
    MDM_fun_t* functions = nullptr;
    uint32_t count = 0;
    uint32_t attributes = 0;
    uint32_t use = 0;
    time_t lastUse = 0;
    bool pseudo = false;
};

struct MDMT_list {
    MDM_mod_t* entries[256];
    uint32_t count;
    uint32_t capacity;
};

struct MDMT_pmod {
    const char* name;
    MDMT_modul_init init;
};

extern MDMT_list* MDMV_list;
extern long MDMV_support;
extern long MDMV_unload_support;
extern long MDMV_aging;
extern long MDMV_age_max;
extern const char* const MDMV_version;
extern MMMTheader* MDMV_EVAL_EXEC;
extern MDMT_pmod MDMV_pmod[];
extern long MDMV_pmod_num;

int MDM_init(int capacity);
void MDM_init_default();
int MDM_reset();
void MDM_exit();
int MDM_which(const char* name, const char* extension, std::string& path);
bool MDM_invalid_name(const char* name);
int MDM_load(const char* name, MDM_mod_t** record);
int MDM_unload(const char* name, MDM_mod_t* record, bool force);
int MDM_kick_out();
void MDM_aging();
void MDM_aging_intr();
bool MDM_exist(const char* path);
// Runs a module function; the result (new) in *result. 0 or an error code.
int MDM_call(const char* module, const char* function, MMMTheader** result, MMMTheader* call,
             int32_t c1, int32_t c2, MMMTheader* executor);
// Raises kernel error 1028 with the text of code, a detail and a place.
[[noreturn]] void MDM_set_error(int code, const char* detail, const char* place);
// Sets or clears the static attribute; whether the module is loaded.
bool MDM_set_static(const char* name, bool on);
// The loaded module of that name, or null.
MDM_mod_t* MDM_find(const char* name);

// The built-ins 1200 to 1203.
MTRT_builtin MDM_eval_exec, MDM_eval_external, MDM_eval_loadmod, MDM_eval_unloadmod;

// MDM_get_generic, MDM_init_generics, MDM_prefix and MDM_postfix are
// declared in kalix_module.h: the program exports them to modules.

// The error label of entry 198.
extern MDMT_error_label MEVV_error_label;

// The accessor handed to modules.
void* MDM_object(unsigned long index, const char* file, unsigned long line);
extern void* MDMV_object_tab[MDMI_COUNT];
extern const long MDMV_object_tab_len;

// n words on the arithmetic library's stack with an integer header.
long* MDM_parii(long n);

// What a module function's jump (MFerror, MFexit) throws.
struct MDMT_jump {
    int dummy;
};
extern long MV_errnum;
extern char* MV_errstr;
extern MMMTheader* MV_result;

#endif
