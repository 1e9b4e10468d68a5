// The kit's clipboard: a format-negotiating provider and data sources.
#ifndef KALIX_TARK_CLIPBOARD_H
#define KALIX_TARK_CLIPBOARD_H

class MTstream;
class MTmemoryStream;

namespace Tark {

class DataSource;

class IDataProvider {
public:
    // A non-zero handle for one of the MIME formats held, else 0.
    virtual int provides(char const** formats, unsigned count) const = 0;
    // Writes the data of the format named by handle into the stream.
    virtual bool get_data(int handle, MTstream& stream) = 0;
    // Puts the source on the clipboard, which takes ownership.
    virtual void data(DataSource* source) = 0;

protected:
    ~IDataProvider() {}
};

class Clipboard : public IDataProvider {
public:
    virtual ~Clipboard();

    // The clipboard of the current host.
    static Clipboard* object();
    static bool has_text();
    // The clipboard's text as a new malloc copy the caller frees, or null.
    static char* text();
    static void text(char const* t);
};

class DataSource {
public:
    virtual ~DataSource();
    // MIME name of the index-th format, null past the last.
    virtual char const* format(unsigned index) const = 0;
    virtual bool serialize(unsigned index, MTmemoryStream& stream) = 0;
    virtual void copy() = 0;
};

// An 8-bit text offered as "text/plain".
class TextSource : public DataSource {
public:
    static char const* const MimeType;

    explicit TextSource(char const* text);
    ~TextSource() override;
    TextSource(TextSource const&) = delete;
    TextSource& operator=(TextSource const&) = delete;

    char const* format(unsigned index) const override;
    bool serialize(unsigned index, MTmemoryStream& stream) override;
    void copy() override;

private:
    char* mText;
};

}  // namespace Tark

#endif
