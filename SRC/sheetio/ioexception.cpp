/*
 * Turns the numeric code of an IOException into its two texts. Both what() and message() go
 * through one table search, and a code without a row gets a fallback row, so neither meets a null
 * text.
 */
#include "ioexception.h"

#include <QCoreApplication>

namespace {

struct IOExceptionText {
    int code;
    char const* what;
    char const* message;
};

IOExceptionText const gIOExceptionText[] = {
    {1, "could not open file", QT_TRANSLATE_NOOP("IOException", "Could not open file.")},
    {2, "could not read from file", QT_TRANSLATE_NOOP("IOException", "Could not read from file.")},
    {3, "could not write to file", QT_TRANSLATE_NOOP("IOException", "Could not write to file.")},
    {4, "could not close file", QT_TRANSLATE_NOOP("IOException", "Could not close file.")},
    {5, "illegal file format [xml syntax]",
     QT_TRANSLATE_NOOP("IOException", "Unknown file format.")},
    {6, "illegal file format", QT_TRANSLATE_NOOP("IOException", "Unknown file format.")},
    {7, "can not create temporary files",
     QT_TRANSLATE_NOOP("IOException", "Can not create temporary files.")},
    {0, nullptr, nullptr},
};

// The row with code 0 ends the search, so 0 itself can't be looked up and gets the fallback.
IOExceptionText const& textOf(int code)
{
    static IOExceptionText const unknown = {
        0, "unknown exception", QT_TRANSLATE_NOOP("IOException", "An in/output error occured.")};
    for (IOExceptionText const* row = gIOExceptionText; row->code != 0; ++row)
        if (row->code == code)
            return *row;
    return unknown;
}

}  // namespace

IOException::~IOException() = default;

char const* IOException::what() const noexcept
{
    return textOf(mCode).what;
}

QString IOException::message() const
{
    // The table holds source texts only; translating here follows the translators installed at the
    // time of the call.
    return QCoreApplication::translate("IOException", textOf(mCode).message);
}
