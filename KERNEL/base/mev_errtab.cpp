/*
 * Turns a message number and its printf arguments into the finished text of a kernel error or
 * warning. MEV_error_text first looks for a format in the kernel table; a number not found there
 * is taken as an arithmetic-library code and gets the text of its group. Detail, procedure name
 * and file name are then appended as plain text and do not pass through printf. The table is
 * constant and the result is a new string, so calls share no changing state.
 */
#include "base/mev_errtab.h"
#include "base/mbs_errcodes.h"

#include <cstdio>
#include <cstring>

// Where failures are to be reported.
#define KALIX_BUG_MAIL "bugs@kalix.org"
// Both macros must stay string literals: the compiler joins them to the neighbouring literals in
// the table and in the switch below.
#define KALIX_BUG_URL "https://kalix.org/bugs"

// The lookup scans from the top, so order matters only for a repeated code, where the first row
// wins. Warnings are negative: -1201 and 1201 are separate rows. The placeholders of a format must
// match the arguments of the raise in number and type, as the compiler cannot check them through
// the table.
const MEVT_errtab_entry MEVV_errtab[] = {
    // warnings
    {-1000, "Uninitialized variable '%s' used"},
    {-1001, "Quit the kernel via the user interface"},
    {-1002, "Debugging is not supported"},
    {-1003, "Procedure '%s' is referring outer lexical closure"},
    {-1004, "Found dead closure of procedure '%s'"},
    {-1005, ""},
    {-1201, "Dumb terminal: Plot data saved in binary file save.mp"},
    {-2001, "Unexpected escape character '\\%s' in string"},
    {-2002, "Former environment variable '%s' used as local"},
    // kernel errors
    {1001, "Illegal operand"},
    {1002, "Expression expected"},
    {1003, "Can't evaluate to boolean"},
    {1004, "Wrong number of arguments"},
    {1005, "Illegal argument"},
    {1006, "Real number expected"},
    {1007, "Can't write to file \"%s\""},
    {1008, "Unknown error"},
    {1009, "Invalid sign"},
    {1010, "Recursive definition"},
    {1011, "Invalid left-hand side"},
    {1012, "Argument out of range"},
    {1013, "Integer expected"},
    {1014, "Internal system failure"},
    {1015, "Specified operand doesn't exist"},
    {1016, "Incompatible arguments in range"},
    {1017, "Invalid index"},
    {1018, "Substitution not allowed"},
    {1019, "Invalid function"},
    {1020, "String too long"},
    {1021, "Can't read from file \"%s\""},
    {1022, "Index out of range"},
    {1023, "Illegal index type"},
    {1024, "Array dimension not a positive integer"},
    {1025, "Division by zero"},
    {1026, "Positive integer expected"},
    {1027, "Can't 'reset' in procedures"},
    {1028, ""},
    {1029, "Integer too large in context"},
    {1030, "Unknown option"},
    {1031, "No indeterminates"},
    {1032, "Illegal indeterminate"},
    {1033, "Polynomial expected"},
    {1034, "Unknown type"},
    {1035, "Not yet implemented"},
    {1036, "Domain attribute \"%s\" missing"},
    {1037, "Function call not allowed on interactive level"},
    {1038, "Returned value has illegal type"},
    {1039, "Illegal color specification"},
    {1040, "Exponent overflow"},
    {1041, "Wrong type of DOM_EXEC object"},
    {1042, "Positive value expected"},
    {1043, "Unexpected boolean UNKNOWN"},
    {1044, "Watchdog reset"},
    {1045, "Evaluation of argument failed"},
    {1046, "Identifier '%s' is protected"},
    {1047, "Identifier has a value"},
    {1048, "No atomar type"},
    {1049, "Invalid variable"},
    {1050, "Illegal polynomial variable ordering"},
    {1060, "Unknown MCODE object \"%d\" in object \"%s\" "},
    {1061, "Unknown reference reading MCODE"},
    {1062, "Reading wrong MCODE object, expecting a \"%s\" object"},
    {1070, "Cannot delete the current or a parent frame"},
    {1080, "Illegal coefficient ring"},
    {1100, "Unknown external object"},
    {1101, "Unknown operator"},
    {1102, "Computation aborted"},
    {1103, "Internal failure! Please report to " KALIX_BUG_MAIL
           " or\n use the fill-in-form at " KALIX_BUG_URL},
    {1104, "Illegal context"},
    {1105, "Illegal coefficient ring, \"%s\" missing"},
    {1106, "Internal failure, can't resume! Kernel stopped"},
    {1107, "Secure kernel, permission denied"},
    {1108, "Non-negative integer expected"},
    {1109, "Domain key already exists"},
    {1110, "Empty or duplicate domain key"},
    {1113, "Illegal parser configuration"},
    {1114, "Illegal variable context"},
    {1115, "Function not available for this client"},
    {1116, "No such client"},
    {1117, "Unknown slot"},
    {1118, "Unknown slot \"%s\""},
    {1119, "Index dimension mismatch"},
    {1201, "%s"},
    {1202, "%s"},
    {1300, "Out of memory"},
    {1302, "Infinite recursion in output detected"},
    {1320, "Execution time exceeded"},
    // parser errors
    {2000, "Unexpected end of input in %s"},
    {2001, "End of input expected"},
    {2002, "Illegal character '%s'"},
    {2003, "Unexpected '%s'"},
    {2004, "'%s' expected"},
    {2005, "Invalid left-hand side in assignment"},
    {2006, "Unknown procedure option '%s'"},
    {2007, "Multiple procedure names, ignored"},
    {2008, "Multiple inherited domains, ignored"},
    {2009, "Unexpected character after \\"},
    {2100, "%s in pattern"},
    {0, nullptr},
};

// The scan ends at the null format, not at code 0. A row with an empty format is therefore found
// and returned as "", while null tells MEV_error_text to try the library texts.
const char* MEV_error_format(int32_t code) {
    for (const MEVT_errtab_entry* e = MEVV_errtab; e->format; ++e)
        if (e->code == code) return e->format;
    return nullptr;
}

// Returns a literal for every code, never null, so the result can be appended without a test.
// Codes with one cause share a text: 431 gives the same answer as 11.
const char* MEV_library_error_text(int32_t code) {
    switch (code) {
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 29:
    case 32:
    case 33:
    case 34:
        return "Overflow/underflow in arithmetical operation";
    case 11:
    case 431:
        return "Loss of precision";
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 260:
    case 313:
        return "Division by zero";
    case 36:
        return "Division by zero in div or mod";
    // %ld takes a long from the raise; 8000 prints as "New size: 8000 KB". Another text with a
    // placeholder would need its own branch in MEV_error_text, which appends the remaining texts
    // unformatted.
    case MEV_LIB_STACK_OVERFLOW:
        return "PARI stack overflow. Doubling the stack size.\n"
               "       New size: %ld KB. Please retype the last command";
    case 45:
        return "Can't convert to double (out of range)";
    case 98:
        return "Exponent of a real number is too large";
    case 103:
        return "Modular inverse does not exist";
    case 118:
        return "Not enough precalculated primes";
    case 282:
        return "Complex arguments are not allowed in comparisons";
    case 315:
    case 323:
    case 325:
        return "Illegal argument in div or mod";
    case MEV_LIB_NO_MEMORY:
        return "Fatal PARI error: Out of memory";
    case 363:
        return "No memory available for expanding the PARI stack";
    case 426:
    case 461:
    case 484:
    case 499:
        return "singularity";
    // A number in neither the kernel table nor this switch ends here, so a kernel code without a
    // table row is also reported as a library failure.
    default:
        return "PARI failure! Please report to " KALIX_BUG_MAIL
               " or\n"
               "use the fill-in-form at " KALIX_BUG_URL;
    }
}

namespace {

// Appends format filled with args; format comes from the table only.
void append_formatted(std::string& out, const char* format, va_list args) {
    // The format runs twice: the first pass has no buffer and only measures. Each pass reads its
    // own va_copy, because a va_list that vsnprintf has read cannot be used again.
    va_list probe;
    va_copy(probe, args);
    const int n = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    // An empty format (0) and a conversion failure (negative) both leave out as it was.
    if (n <= 0) return;
    const size_t start = out.size();
    // The extra byte holds the NUL that vsnprintf writes, and the last resize cuts it off. "Error:
    // " (7 bytes) with "Illegal operand" (15) grows to 23 and ends at 22.
    out.resize(start + static_cast<size_t>(n) + 1);
    va_list fill;
    va_copy(fill, args);
    std::vsnprintf(&out[start], static_cast<size_t>(n) + 1, format, fill);
    va_end(fill);
    out.resize(start + static_cast<size_t>(n));
}

}  // namespace

std::string MEV_error_text(int32_t code, const char* detail, const char* procname,
                           const char* filename, va_list args) {
    // The sign alone picks the prefix: -1002 gives "Warning: ", while 0 and positive codes give
    // "Error: ".
    std::string text = code < 0 ? "Warning: " : "Error: ";
    if (const char* format = MEV_error_format(code)) {
        append_formatted(text, format, args);
    } else if (code == MEV_LIB_STACK_OVERFLOW) {
        append_formatted(text, MEV_library_error_text(code), args);
    } else {
        text += MEV_library_error_text(code);
    }
    // For these two codes the detail is the message itself, so it gets neither brackets nor a
    // procedure line. A file line is still added.
    const bool whole = code == kErrPlainText || code == kWarnFreeText;
    if (detail && *detail) {
        if (whole) {
            text += detail;
        } else {
            text += " [";
            text += detail;
            text += "]";
        }
    }
    if (procname && !whole) {
        text += ";\nduring evaluation of '";
        // At most 400 bytes of the name are copied, which keeps a huge name from swelling the
        // message.
        text.append(procname, strnlen(procname, 400));
        text += "'";
    }
    if (filename) {
        text += ";\nwhile reading file '";
        text += filename;
        text += "'";
    }
    return text;
}
