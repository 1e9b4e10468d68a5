// The kernel's error and warning codes: one name per code. The texts are in
// base/mev_errtab.cpp; a warning is raised with the negative code.
#ifndef KALIX_KERNEL_BASE_MBS_ERRCODES_H
#define KALIX_KERNEL_BASE_MBS_ERRCODES_H

#include <cstdint>

// Supplies the numbers that MEV_set_error and MEV_warning are called with. Errors are positive and
// end in a throw or in program exit; warnings are negative, and MEV_warning returns after
// printing. The sign matters to the default printer, which remembers the last code of 0 or more
// for re-printing and so passes over warnings.
constexpr int32_t kErrIllegalOperand = 1001;
constexpr int32_t kErrNotBool = 1003;
constexpr int32_t kErrArgCount = 1004;
constexpr int32_t kErrIllegalArg = 1005;
constexpr int32_t kErrNotReal = 1006;
constexpr int32_t kErrWrite = 1007;
// MEV_stack_exhausted raises this one too, with a detail that points to MAXLEVEL.
constexpr int32_t kErrRecursive = 1010;
constexpr int32_t kErrLeftHandSide = 1011;
constexpr int32_t kErrOutOfRange = 1012;
constexpr int32_t kErrIntExpected = 1013;
constexpr int32_t kErrSystem = 1014;
constexpr int32_t kErrNoOperand = 1015;
constexpr int32_t kErrRangeBounds = 1016;
constexpr int32_t kErrBadIndex = 1017;
constexpr int32_t kErrNotAllowed = 1018;
constexpr int32_t kErrTooLong = 1020;
constexpr int32_t kErrRead = 1021;
constexpr int32_t kErrIndexRange = 1022;
constexpr int32_t kErrIndexType = 1023;
constexpr int32_t kErrNoDimension = 1024;
constexpr int32_t kErrDivZero = 1025;
constexpr int32_t kErrPositive = 1026;
constexpr int32_t kErrResetInProc = 1027;
constexpr int32_t kErrPlainText = 1028;  // detail is the whole message
constexpr int32_t kErrTooLarge = 1029;
constexpr int32_t kErrBadOption = 1030;
constexpr int32_t kErrNoIndets = 1031;
constexpr int32_t kErrIllegalIndet = 1032;
constexpr int32_t kErrPolyExpected = 1033;
constexpr int32_t kErrUnknownType = 1034;
constexpr int32_t kErrNotImplemented = 1035;
constexpr int32_t kErrNoSlot = 1036;
constexpr int32_t kErrInteractive = 1037;
constexpr int32_t kErrIllegalType = 1038;
constexpr int32_t kErrExpoOverflow = 1040;
constexpr int32_t kErrNotPositive = 1042;
constexpr int32_t kErrUnknown = 1043;
constexpr int32_t kErrWatchdog = 1044;
constexpr int32_t kErrArgFailed = 1045;
constexpr int32_t kErrProtected = 1046;
constexpr int32_t kErrHasValue = 1047;
constexpr int32_t kErrBadVar = 1049;
constexpr int32_t kErrIllegalOrdering = 1050;
constexpr int32_t kErrUnknownObject = 1060;
constexpr int32_t kErrUnknownReference = 1061;
constexpr int32_t kErrWrongObject = 1062;
constexpr int32_t kErrCurrentFrame = 1070;
constexpr int32_t kErrIllegalRing = 1080;
constexpr int32_t kErrUnknownOperator = 1101;
// MEV_set_error clears the interrupt guard and blocks user interrupts while this message prints,
// since the check that was cut short will not release its guard.
constexpr int32_t kErrInterrupt = 1102;  // "Computation aborted"
// Counted: MEVV_internal_error_cnt starts at 10 and each raise takes one off, so nine raises throw
// and the tenth becomes kErrInternalFatal.
constexpr int32_t kErrInternal = 1103;   // internal failure
constexpr int32_t kErrNoProc = 1104;
constexpr int32_t kErrRingSlotMissing = 1105;
// Takes the place of kErrInternal when the count runs out; MEV_set_error then calls the exit hook
// and exits with status 1, so no handler sees it.
constexpr int32_t kErrInternalFatal = 1106;  // the last internal failure
constexpr int32_t kErrSecure = 1107;
constexpr int32_t kErrNonNegInt = 1108;
constexpr int32_t kErrKeyExists = 1109;
constexpr int32_t kErrBadKey = 1110;
constexpr int32_t kErrParserConfig = 1113;
constexpr int32_t kErrNoVarValue = 1114;
constexpr int32_t kErrClient = 1115;
constexpr int32_t kErrUnknownSlot = 1117;
constexpr int32_t kErrUnknownSlotName = 1118;
constexpr int32_t kErrIndexCount = 1119;
constexpr int32_t kErrLoopVar = 1201;
constexpr int32_t kErrText = 1202;
// MEV_set_error throws this without building or printing a message.
constexpr int32_t kErrNoMemory = 1300;  // printed after the collector ran
constexpr int32_t kErrOutRecursion = 1302;
constexpr int32_t kErrTime = 1320;  // "Execution time exceeded"
// The default printer puts the remembered code back into MEVV_ERROR before the throw, so handlers
// see, say, 1025 instead of 1400. With nothing remembered, 1400 itself is thrown.
constexpr int32_t kErrLast = 1400;  // re-print the last error
constexpr int32_t kErrPattern = 2100;

// Already negative, so warnings are passed to MEV_warning as they stand.
constexpr int32_t kWarnUninitialized = -1000;
constexpr int32_t kWarnQuit = -1001;
constexpr int32_t kWarnNoDebug = -1002;
constexpr int32_t kWarnOuterClosure = -1003;
constexpr int32_t kWarnDeadClosure = -1004;
constexpr int32_t kWarnFreeText = -1005;  // detail is the whole message

#endif
