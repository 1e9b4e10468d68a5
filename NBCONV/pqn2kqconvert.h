// Converts a notebook of the older format (.pqn: magic, options block, RTF)
// into a new notebook file. The RTF reader is part of the converter: it runs
// twice over the text, once to collect fonts, colours and styles, once to
// write the sheet.
#ifndef KALIX_NBCONV_PQN2KQCONVERT_H
#define KALIX_NBCONV_PQN2KQCONVERT_H

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

class QIODevice;
class QTextCodec;

class PqnToKqConvert {
public:
    enum FontSubstitution { NoSubstitution = 0, SubstituteAll = 1, SubstituteMissing = 2 };

    PqnToKqConvert();
    virtual ~PqnToKqConvert();
    PqnToKqConvert(PqnToKqConvert const&) = delete;
    PqnToKqConvert& operator=(PqnToKqConvert const&) = delete;

    virtual std::ostream& error();
    virtual std::ostream& warning();

    static bool isPqnFile(QString const& path);

    void setBreakLines(bool on) { mBreakLines = on; }
    void setFontSubstitution(FontSubstitution mode) { mFontSubstitution = mode; }

    // 0 done; 1 source or target cannot be opened; 2 source too short or not
    // seekable; 3 a member of the target cannot be written; 5 bad magic or
    // malformed RTF.
    int convert(QString const& source, QString const& target);

    struct CHP {
        int font = 0, size = 0, color = 0;
        bool bold = false, italic = false, underline = false, strike = false;
        int flags() const { return bold + 2 * italic + 4 * underline + 8 * strike; }
        bool operator<(CHP const& o) const;
        bool operator==(CHP const& o) const;
    };
    enum JUST { justL = 0, justR = 1, justC = 2, justF = 3 };
    struct PAP {
        int left = 0, right = 0, first = 0;
        int just = justL;
    };
    struct ParaProp {
        int left = 0, just = 0;
        bool wrap = false;
        bool operator<(ParaProp const& o) const;
    };
    struct FontFace {
        int number = 0, family = 0, charset = 0;
        QByteArray name;  // UTF-8
    };

    // Read back after a pass (for tests and callers that only parse).
    CHP const& chp() const { return mChp; }
    PAP const& pap() const { return mPap; }
    std::map<int, FontFace> const& fonts() const { return mFonts; }
    std::vector<unsigned> const& colors() const { return mColors; }
    std::map<CHP, int> const& textStyles() const { return mTextStyles; }
    QByteArray const& startUpScript() const { return mScript; }
    QByteArray const& startUpCommands() const { return mCommands; }

    // Deepest group nesting read; deeper input fails with error 2.
    static constexpr int kMaxDepth = 1000;

protected:
    // The RTF reader: resets for a pass and reads from the file's position to
    // its end; 0 or an error code 1 to 7. The second pass writes into the
    // open sheet member through the two hooks below.
    void initRtfParser(bool firstPass);
    int ecRtfParse(std::FILE* file);
    // Hooks of the reader; the converter writes through them.
    virtual void ecPrintChar(int ch);
    virtual void onParagraphEnd();

private:
    enum RDS { rdsNorm, rdsSkip, rdsPict, rdsFontTbl, rdsColorTbl };
    enum RIS { risNorm, risBin, risHex };
    struct SEP {
        int cols = 0, sbk = 0, pgnX = 0, pgnY = 0, pgnFormat = 0;
    };
    struct DOP {
        int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0, pgnStart = 0;
        int facing = 0, landscape = 0;
    };
    struct PIC {
        int type = 0, w = 0, h = 0, goalW = 0, goalH = 0, scaleX = 0, scaleY = 0;
    };
    struct FontDef {
        int number = 0, family = 0, charset = 0;
    };
    struct ColorDef {
        int red = 0, green = 0, blue = 0;
    };
    struct Saved {
        CHP chp;
        PAP pap;
        SEP sep;
        DOP dop;
        RDS rds;
        RIS ris;
        PIC pic;
        FontDef font;
    };
    struct Sym;
    enum Block { NoBlock, TextBlock, InputBlock, OutputBlock };

    int ecParseRtfKeyword(std::FILE* file);
    int ecTranslateKeyword(char const* keyword, int param, bool hasParam);
    int ecApplyPropChange(int prop, int value);
    int ecParseSpecialProperty(int prop, int value);
    int ecChangeDest(int dest);
    int ecParseSpecialKeyword(int action);
    int ecPushRtfState();
    int ecPopRtfState();
    int ecParseChar(int ch);
    void ecEndGroupAction(RDS rds);
    void ecFonttblChar(int ch);
    void ecColortblChar(int ch);

    void characterPropertiesChanged() { mChpChanged = true; }
    void fontEntry(FontFace face);
    void colorEntry();
    void substituteFont(FontFace& face);
    int codePageOfCharset(int charset) const;
    int spanCodePage() const;
    bool setCodec(int codePage);
    // Names a code page without decoder, once per conversion.
    void warnNoMib(int codePage);
    bool isLeadByte(unsigned char byte, int codePage);
    void putCData(char const* bytes, int length, int codePage);
    QByteArray toUtf8(QByteArray const& bytes, int codePage);

    void nextRegion();
    void putSpan();
    void flushSpan();
    void flushBlock(bool closeCalc);
    void openText();
    void openInput(bool empty);
    void openOutput();
    void putLineSeparator();
    QByteArray paraStyleId(bool wrap) const;
    QByteArray textStyleId(CHP const& chp) const;

    void closeTarget();
    // Both passes over the open source into the open archive; a result of
    // convert.
    int writeNotebook(std::FILE* file);
    // Takes the script and commands from the options block when it parses.
    void readOptions(QByteArray block);
    void writeFixedMembers();
    void writeSheetHeader();
    void writeSheetFooter();

    // Options and file data.
    bool mBreakLines = false;
    FontSubstitution mFontSubstitution = NoSubstitution;
    QByteArray mScript, mCommands;
    void* mZip = nullptr;
    std::unique_ptr<QIODevice> mOut;  // the sheet member while it is written

    // Reader state.
    int mDepth = 0;
    bool mSkipUnknown = false;
    long mBinCount = 0;
    long mLastNumber = 0;
    RDS mRds = rdsNorm;
    RIS mRis = risNorm;
    bool mHexFirst = true;
    int mHexValue = 0;
    bool mFirstPass = true;
    CHP mChp;
    PAP mPap;
    SEP mSep;
    DOP mDop;
    PIC mPic;
    FontDef mFontDef;
    ColorDef mColorDef;
    QByteArray mFontName;
    std::vector<Saved> mStack;

    // Tables.
    std::map<int, FontFace> mFonts;
    std::vector<unsigned> mColors;
    std::map<CHP, int> mTextStyles;
    std::map<ParaProp, int> mParaStyles;
    QSet<QByteArray> mInstalledFamilies;
    bool mFamiliesKnown = false;

    // Code pages.
    int mDocCodePage = 1252;
    int mSpanCodePage = 1252;
    QTextCodec* mCodec = nullptr;
    int mCodecPage = 0;
    int mLeadByte = -1;
    QSet<int> mWarnedPages, mWarnedMibs;  // warned once per conversion

    // Writer state.
    int mKind = 0, mPrevKind = 0;
    bool mBlank = true, mPrevBlank = true;
    Block mBlock = NoBlock;
    bool mSpanOpen = false;
    bool mChpChanged = true;
};

#endif
