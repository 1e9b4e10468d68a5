/*
 * Supplies Qt's codec for the current locale as a pair of conversion functions, UTF-16 to bytes
 * and back, held in one constant LocaleCodec that both accessors return.
 */
#include "mut/mut_locale.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

namespace Mut {

namespace {

bool qtFromUnicode(unsigned short const* src, int n, std::string& out)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    if (!codec)
        return false;
    // The units are viewed as QChar in place, and passing the byte count to assign keeps embedded
    // zero bytes.
    QByteArray const bytes = codec->fromUnicode(reinterpret_cast<QChar const*>(src), n);
    out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

bool qtToUnicode(char const* src, int n, std::u16string& out)
{
    if (!QTextCodec::codecForLocale())
        return false;
    QString const text = QString::fromLocal8Bit(src, n);
    out.assign(reinterpret_cast<char16_t const*>(text.utf16()),
               static_cast<std::size_t>(text.size()));
    return true;
}

LocaleCodec const kToolkitCodec{qtFromUnicode, qtToUnicode};

}  // namespace

LocaleCodec const* toolkitLocaleCodec()
{
    return &kToolkitCodec;
}

LocaleCodec const* localeCodec()
{
    return &kToolkitCodec;
}

}  // namespace Mut
