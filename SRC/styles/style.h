// The style values of a notebook: immutable captures of Qt text formats that
// compare and hash by value, so that equal looks share one style id, with the
// XML element of each kind and the paper-size table of the page style.
#ifndef KALIX_STYLES_STYLE_H
#define KALIX_STYLES_STYLE_H

#include "mut/mut_ref.h"
#include "mut/mut_token.h"
#include "xml/xml_parser.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextFormat>

#include <vector>

class QIODevice;

// A character format of formulas: the character properties plus four of
// its own.
class MathFormat : public QTextCharFormat {
public:
    enum Property {
        DisplayStyle = QTextFormat::UserProperty + 200,          // bool, true
        SlantedIdents = QTextFormat::UserProperty + 201,         // bool, true
        ScriptSizeMultiplier = QTextFormat::UserProperty + 202,  // int percent, 71
        ScriptMinSize = QTextFormat::UserProperty + 203,         // int points, 8
    };

    MathFormat() = default;
    MathFormat(QTextCharFormat const& format) : QTextCharFormat(format) {}
};

extern const QString kText_family;
extern const QColor kText_color;
extern const QString kMath_family;
extern const QColor kMath_color;
extern const int kTable_alignment;

// Lengths are twips (1440 per inch), font sizes whole points.
class Style : public Mut::RefCounted<Mut::IResource> {
public:
    ~Style() override = default;

    // One empty element with the id, the default item (when not null) and
    // the attributes that differ from the kind's defaults, then a line feed.
    // Throws IOException 3 on a short write.
    virtual void putXml(QIODevice& device, QString const& id, char const* defaultItem) const = 0;
    // Same kind and equal fields; false for null.
    virtual bool operator==(Style const* other) const = 0;
    virtual uint hash() const = 0;
};

bool operator==(Mut::Ref<Style> const& a, Mut::Ref<Style> const& b);
uint qHash(Mut::Ref<Style> const& r, uint seed = 0);

// Hash parts of the style fields (Qt has its own qHash(double)).
uint styleHash(double x);  // truncated toward zero, saturating
uint styleHash(QColor const& c);
uint styleHash(Mut::Token t);  // identity

class TextStyle : public Style {
public:
    explicit TextStyle(QTextCharFormat const& format);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    // Sets the format to the defaults, then applies the attributes; false
    // (with a warning) when the id is missing or empty.
    static bool getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       QTextCharFormat& format);
    static void setDefault(QTextCharFormat& format);

    QString family;
    int size = 10;
    bool italic = false;
    bool bold = false;
    bool underline = false;
    bool strikeout = false;
    bool overline = false;
    Mut::Token valign;
    QColor color;
    QColor bgColor;
    bool fixedPitch = false;
};

class MathStyle : public Style {
public:
    explicit MathStyle(MathFormat const& format);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       MathFormat& format);
    static void setDefault(MathFormat& format);

    QString family;
    int size = 10;
    bool italic = false;
    bool bold = false;
    QColor color;
    QColor bgColor;
    bool displayStyle = true;
    bool slantedIdents = true;
    int scriptSizeMultiplier = 71;
    int scriptMinSize = 8;
};

// resolution: dots per inch, width horizontal, height vertical.
class ParaStyle : public Style {
public:
    ParaStyle(QTextBlockFormat const& format, QSize const& resolution);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                       QString& id, QTextBlockFormat& format);
    static void setDefault(QTextBlockFormat& format);

    Mut::Token direction;
    Mut::Token alignment;
    bool wrap = true;
    QColor bgColor;
    int indent = 0;
    double topMargin = 0;
    double rightMargin = 0;
    double leftMargin = 0;
    double bottomMargin = 0;
    double firstMargin = 0;
};

class FrameStyle : public Style {
public:
    FrameStyle(QTextFrameFormat const& format, QSize const& resolution);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                       QString& id, QTextFrameFormat& format);
    static void setDefault(QTextFrameFormat& format, QSize const& resolution);

    double border = 0;
    double margin = 0;
    double padding = 0;
    Mut::Token position;
    double width = 0;  // 0: no fixed width
    QColor bgColor;
};

class TableStyle : public Style {
public:
    TableStyle(QTextTableFormat const& format, QSize const& resolution);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QSize const& resolution,
                       QString& id, QTextTableFormat& format);
    static void setDefault(QTextTableFormat& format, QSize const& resolution);

    double border = 0;
    double margin = 0;
    double padding = 0;
    double spacing = 0;
    Mut::Token position;
    Mut::Token alignment;
    QColor bgColor;
};

// A page: one margin for all sides, the paper size, the paper's code of
// QPagedPaintDevice::PageSize (independent of the size) and a background.
class PageStyle : public Style {
public:
    PageStyle();

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       PageStyle& style);
    static void setDefault(PageStyle& style);

    double margin() const { return mMargin; }
    void setMargin(double margin) { mMargin = margin; }
    double width() const { return mWidth; }
    void setWidth(double width) { mWidth = width; }
    double height() const { return mHeight; }
    void setHeight(double height) { mHeight = height; }
    int pageSize() const { return mPageSize; }
    void setPageSize(int code) { mPageSize = code; }
    QColor background() const { return mBackground; }
    void setBackground(QColor const& color) { mBackground = color; }

    // The paper-size table: 31 rows, A0 first and Custom last.
    static constexpr int kPageSizeCount = 31;
    // The code of the paper word; Custom (30) and ok false when unknown.
    static int pageSize(Mut::Token word, bool* ok = nullptr);
    // The word of a code; "Custom" for unknown codes.
    static Mut::Token pageSizeToken(int code);
    // The 31 descriptions in table order, translated.
    static QStringList pageSizeDescriptions();
    // The row of a code; 0 for unknown codes.
    static int pageSizeInfoIndex(int code);
    // Code and size in twips of row index (0 to 30).
    static void pageSizeInfo(int index, int& code, double& width, double& height);

private:
    // pageSize of a word read from a file; unknown words are not interned.
    static int pageSizeOfText(char const* word, bool* ok);

    double mMargin;
    double mWidth;
    double mHeight;
    int mPageSize;
    QColor mBackground;
};

class ListStyle : public Style {
public:
    explicit ListStyle(QTextListFormat const& format);

    void putXml(QIODevice& device, QString const& id, char const* defaultItem) const override;
    bool operator==(Style const* other) const override;
    uint hash() const override;

    static bool getXml(std::vector<Xml::Attribute> const& attributes, QString& id,
                       QTextListFormat& format);
    static void setDefault(QTextListFormat& format);

    Mut::Token label;
};

#endif
