// The length unit in which the format panes show lengths, with its
// conversions to and from pixels and twips.
#ifndef KALIX_STYLES_UNIT_H
#define KALIX_STYLES_UNIT_H

#include <QString>
#include <QStringList>

class Unit {
public:
    enum Code { px = 0, pt = 1, mm = 2, in = 3 };

    constexpr Unit(int code = mm) : mCode(code) {}

    constexpr int code() const { return mCode; }
    constexpr bool operator==(Unit o) const { return mCode == o.mCode; }
    constexpr bool operator!=(Unit o) const { return mCode != o.mCode; }

    // "px", "pt", "mm", "in", translated, in code order.
    static QStringList const& names();
    // Empty for a code outside 0 to 3.
    QString name() const;
    // Three decimals for inches, two for the others; always a '.'.
    QString format(double value) const;

    // A code outside 0 to 3 gives 0 from every conversion.
    double toPx(double value, int dpi) const;
    double fromPx(double pixels, int dpi) const;
    double toTwips(double value, int dpi) const;
    double fromTwips(double twips, int dpi) const;

private:
    int mCode;
};

#endif
