// The locale's character set as the conversions of mut_unicode.h see it.
// The toolkit's codec gives it (mut_locale_qt.cpp); a program that starts
// without the toolkit can define localeCodec itself and load the codec on
// first use.
#ifndef KALIX_MUT_LOCALE_H
#define KALIX_MUT_LOCALE_H

#include <string>

namespace Mut {

struct LocaleCodec {
    // UTF-16 to the locale's bytes; false when the locale has no codec.
    bool (*fromUnicode)(unsigned short const* src, int n, std::string& out);
    // The locale's bytes to UTF-16; false when the locale has no codec.
    bool (*toUnicode)(char const* src, int n, std::u16string& out);
};

// The codec, or null when none can be had.
LocaleCodec const* localeCodec();

// The toolkit's codec.
LocaleCodec const* toolkitLocaleCodec();

}  // namespace Mut

#endif  // KALIX_MUT_LOCALE_H
