// The profilers that write to a file, and gprof, which starts a profiler
// for the evaluation of one expression.
#ifndef KALIX_KERNEL_IO_MFO_PROFILE_H
#define KALIX_KERNEL_IO_MFO_PROFILE_H

#include <cstdint>
#include <string>

#include "io/mfo_file.h"
#include "lang/mev_profile.h"
#include "store/mtr_code.h"

// One text line per event: label(event, name, time, FAIL):
class MEVT_profiler_file : public MEVT_profiler {
public:
    explicit MEVT_profiler_file(const char* label);
    // Opens the file for writing; false when it cannot be opened.
    bool open(const char* file);
    // Closes the file; false when something written did not reach it.
    bool finish() { return file.commit(); }
    MEV_PROFILER_EVENTS(, override)

private:
    void write(long event, MMMTheader* name);

    std::string label;
    MFOT_file_arg file;
};

// One save-format record per event: label(event, name, time, value), or
// the list [event, name, time, value] without a label.
class MEVT_profiler_mcode_file : public MEVT_profiler {
public:
    // label: null or a cell (a reference is taken).
    explicit MEVT_profiler_mcode_file(MMMTheader* label);
    ~MEVT_profiler_mcode_file() override;
    // Opens the file for writing in the save format; false when it cannot
    // be opened.
    bool open(const char* file);
    // Ends the save stream and closes the file; false when a record was
    // lost.
    bool finish() { return file.commit() && !lost; }
    MEV_PROFILER_EVENTS(, override)

private:
    void write(long event, MMMTheader* name, MMMTheader* value);

    MMMTheader* label;
    MFOT_file_arg file;
    bool lost = false;
};

// gprof (code 104).
MTRT_builtin MEV_eval_gprof;

#endif
