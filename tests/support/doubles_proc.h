// The doubles of the procedures' tests (doubles_proc.cpp), on top of the
// statements' doubles (doubles_stmt.h).
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_PROC_H
#define KALIX_TESTS_SUPPORT_DOUBLES_PROC_H

namespace kxproc {

void setUp();
void tearDown();

}  // namespace kxproc

#endif
