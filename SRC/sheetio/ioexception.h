// The error of every file input/output operation of the notebook layer.
#ifndef KALIX_SHEETIO_IOEXCEPTION_H
#define KALIX_SHEETIO_IOEXCEPTION_H

#include <QString>

#include <exception>

class IOException : public std::exception {
public:
    enum Code {
        OpenFailed = 1,
        ReadFailed = 2,
        WriteFailed = 3,
        CloseFailed = 4,
        XmlSyntax = 5,
        BadFormat = 6,
        NoTemporaryFile = 7,
    };

    explicit IOException(int code) : mCode(code) {}
    ~IOException() override;

    int code() const { return mCode; }
    // A short lower-case text.
    char const* what() const noexcept override;
    // The text for the user, translated in the context "IOException".
    virtual QString message() const;

private:
    int mCode;
};

#endif
