// Calls of a peer on numbered objects: typed argument values, their mcode
// form, signatures, the object manager and the call handler.
#ifndef KALIX_TARK_CLIENTCALL_H
#define KALIX_TARK_CLIENTCALL_H

#include "mcode/mt_mcode.h"
#include "mut/mut_ref.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MTmemoryStream;

namespace Tark {

class ListArg;
class TableArg;

// A typed value of a call. Each accessor answers true and fills its
// argument only for its own kind.
class VarArg {
public:
    virtual ~VarArg();
    virtual VarArg* clone() const = 0;
    // Consumes the signature elements that this value matches; false leaves
    // the cursor where it was.
    virtual bool match_type(char const*& cursor) const;
    virtual bool long_val(long&) const { return false; }
    virtual bool bool_val(bool&) const { return false; }
    virtual bool double_val(double&) const { return false; }
    virtual bool string_val(char const*&) const { return false; }
    virtual bool ident_val(char const*&) const { return false; }
    virtual bool list_val(ListArg const*&) const { return false; }
    virtual bool table_val(TableArg const*&) const { return false; }
    virtual bool obj_val(long&) const { return false; }
    virtual bool domain_val(VarArg*&) const { return false; }
    virtual long cat_type() const = 0;
    virtual long cat_childs() const { return 0; }
    // Consumes this kind's own letter or '.'.
    virtual bool eat_type(char const*& cursor) const;

protected:
    VarArg() = default;
    VarArg(VarArg const&) = default;
    VarArg& operator=(VarArg const&) = default;
    virtual char letter() const = 0;
};

class LongArg : public VarArg {
public:
    explicit LongArg(long v) : mValue(v) {}
    VarArg* clone() const override { return new LongArg(mValue); }
    bool long_val(long& v) const override { return v = mValue, true; }
    long cat_type() const override { return 3; }
    long value() const { return mValue; }

protected:
    char letter() const override { return 'l'; }

private:
    long mValue;
};

class BoolArg : public VarArg {
public:
    explicit BoolArg(bool v) : mValue(v) {}
    VarArg* clone() const override { return new BoolArg(mValue); }
    bool bool_val(bool& v) const override { return v = mValue, true; }
    long cat_type() const override { return 11; }

protected:
    char letter() const override { return 'b'; }

private:
    bool mValue;
};

class DoubleArg : public VarArg {
public:
    explicit DoubleArg(double v) : mValue(v) {}
    VarArg* clone() const override { return new DoubleArg(mValue); }
    bool double_val(double& v) const override { return v = mValue, true; }
    long cat_type() const override { return 2; }

protected:
    char letter() const override { return 'd'; }

private:
    double mValue;
};

class StringArg : public VarArg {
public:
    explicit StringArg(char const* s) : mText(s ? s : "") {}
    VarArg* clone() const override { return new StringArg(mText.c_str()); }
    bool string_val(char const*& s) const override { return s = mText.c_str(), true; }
    long cat_type() const override { return 10; }
    char const* string() const { return mText.c_str(); }

protected:
    char letter() const override { return 's'; }

private:
    std::string mText;
};

class IdentArg : public VarArg {
public:
    explicit IdentArg(char const* s) : mName(s ? s : "") {}
    VarArg* clone() const override { return new IdentArg(mName.c_str()); }
    bool ident_val(char const*& s) const override { return s = mName.c_str(), true; }
    long cat_type() const override { return 20; }
    char const* name() const { return mName.c_str(); }

protected:
    char letter() const override { return 'i'; }

private:
    std::string mName;
};

class NullArg : public VarArg {
public:
    VarArg* clone() const override { return new NullArg; }
    long cat_type() const override { return 13; }

protected:
    char letter() const override { return '0'; }
};

class NilArg : public VarArg {
public:
    VarArg* clone() const override { return new NilArg; }
    long cat_type() const override { return 14; }

protected:
    char letter() const override { return 'n'; }
};

// Owns its elements.
class ListArg : public VarArg {
public:
    ListArg() = default;
    ~ListArg() override;
    ListArg(ListArg const&) = delete;
    ListArg& operator=(ListArg const&) = delete;

    VarArg* clone() const override;
    bool match_type(char const*& cursor) const override;
    bool list_val(ListArg const*& l) const override { return l = this, true; }
    long cat_type() const override { return 23; }
    long cat_childs() const override { return long(mItems.size()); }

    unsigned size() const { return unsigned(mItems.size()); }
    // std::out_of_range past the end.
    VarArg* at(unsigned i) const { return mItems.at(i); }
    void push_back(VarArg* v) { mItems.push_back(v); }

protected:
    char letter() const override { return '\0'; }

private:
    std::vector<VarArg*> mItems;
};

// Owns its keys and values, stored alternately.
class TableArg : public VarArg {
public:
    TableArg() = default;
    ~TableArg() override;
    TableArg(TableArg const&) = delete;
    TableArg& operator=(TableArg const&) = delete;

    VarArg* clone() const override;
    bool match_type(char const*& cursor) const override;
    bool table_val(TableArg const*& t) const override { return t = this, true; }
    long cat_type() const override { return 25; }
    long cat_childs() const override { return 1; }

    unsigned size() const { return unsigned(mItems.size() / 2); }
    VarArg* key_at(unsigned i) const { return mItems.at(std::size_t(i) * 2); }
    VarArg* value_at(unsigned i) const { return mItems.at(std::size_t(i) * 2 + 1); }
    void push_back(VarArg* k, VarArg* v);

protected:
    char letter() const override { return '\0'; }

private:
    std::vector<VarArg*> mItems;
};

// A domain value; owns its key.
class DomainArg : public VarArg {
public:
    explicit DomainArg(VarArg* key) : mKey(key) {}
    ~DomainArg() override { delete mKey; }
    DomainArg(DomainArg const&) = delete;
    DomainArg& operator=(DomainArg const&) = delete;

    VarArg* clone() const override { return new DomainArg(mKey ? mKey->clone() : nullptr); }
    bool domain_val(VarArg*& k) const override { return k = mKey, true; }
    long cat_type() const override { return 35; }
    long cat_childs() const override { return 2; }
    VarArg* key() const { return mKey; }

protected:
    char letter() const override { return 'D'; }

private:
    VarArg* mKey;
};

// A reference to a numbered object of the front end.
class ClientObjectArg : public VarArg {
public:
    explicit ClientObjectArg(long id) : mId(id) {}
    VarArg* clone() const override { return new ClientObjectArg(mId); }
    bool obj_val(long& v) const override { return v = mId, true; }
    long cat_type() const override { return 36; }
    long cat_childs() const override { return 3; }
    long object_id() const { return mId; }

protected:
    char letter() const override { return 'o'; }

private:
    long mId;
};

class ClientCall;

// An object that a peer can call.
class IClientObject : public Mut::IResource {
public:
    virtual void client_object_id(long id) = 0;
    // -1 without a number.
    virtual long client_object_id() const = 0;
    // The result belongs to the caller; error set means it is an error text.
    virtual VarArg* invoke_client_call(ClientCall* call, bool& error) = 0;
};

struct ClientObjectRef {
    long count;
    IClientObject* object;
};

// Numbers objects for the peer and counts the references the peer holds.
class ClientObjectMgr {
public:
    ClientObjectMgr() = default;
    ClientObjectMgr(ClientObjectMgr const&) = delete;
    ClientObjectMgr& operator=(ClientObjectMgr const&) = delete;
    virtual ~ClientObjectMgr();

    virtual void external_ref(IClientObject* o);
    virtual void external_unref(IClientObject* o);
    virtual IClientObject* get_client_object(long id);

private:
    long mLastId = 0;
    std::map<long, ClientObjectRef*> mObjects;
};

// One call: target, function name, arguments. Owns the list.
class ClientCall {
public:
    ClientCall(ClientObjectMgr* mgr, ListArg* args) : mMgr(mgr), mArgs(args) {}
    ~ClientCall() { delete mArgs; }
    ClientCall(ClientCall const&) = delete;
    ClientCall& operator=(ClientCall const&) = delete;

    ClientObjectMgr* manager() const { return mMgr; }
    ListArg const* args() const { return mArgs; }
    long object_id() const;
    IClientObject* object() const;
    char const* fname() const;
    unsigned nargs() const;
    // Argument i, null past the end.
    VarArg* at(unsigned i) const;
    bool match_signature(long id, char const* name, char const* signature) const;

private:
    ClientObjectMgr* mMgr;
    ListArg* mArgs;
};

// Reads and writes argument values as mcode.
class VarArgParser : public MTmcodeParser {
public:
    explicit VarArgParser(long client_id);
    VarArgParser(long client_id, MTscanner* scanner);
    VarArgParser(long client_id, MTmcodeParser* other);
    ~VarArgParser() override;
    VarArgParser(VarArgParser const&) = delete;
    VarArgParser& operator=(VarArgParser const&) = delete;

    virtual Stat write(VarArg const* v);
    virtual Stat read(VarArg** out);
    virtual Stat onBuildCatExt(char const* domain, unsigned long count, VarArg*& out);
    virtual Stat writeVarArg(VarArg const* v);

    long client_id() const { return mClientId; }

    Stat buildHeader(MTmcodeHeader const* h) override;
    Stat buildCatString(void* p, unsigned long length) override;
    Stat buildCatIdent(void* p, unsigned long length) override;
    Stat buildCatInt(void* p, unsigned long length) override;
    Stat buildCatFloat(void* p, unsigned long length) override;
    Stat buildCatBool(void* p, unsigned long length) override;
    Stat buildCatNull(void* p, unsigned long length) override;
    Stat buildCatNil(void* p, unsigned long length) override;
    Stat buildCatStatList(void* p, unsigned long length) override;
    Stat buildCatTable(void* p, unsigned long length) override;
    Stat buildCatDom(void* p, unsigned long length) override;
    Stat buildCatExt(void* p, unsigned long length) override;

    Stat writeCatString(void const* p, unsigned long length) override;
    Stat writeCatIdent(void const* p, unsigned long length) override;
    Stat writeCatInt(void const* p, unsigned long length) override;
    Stat writeCatFloat(void const* p, unsigned long length) override;
    Stat writeCatBool(void const* p, unsigned long length) override;
    Stat writeCatNull(void const* p, unsigned long length) override;
    Stat writeCatNil(void const* p, unsigned long length) override;
    Stat writeCatStatList(void const* p, unsigned long length) override;
    Stat writeCatTable(void const* p, unsigned long length) override;
    Stat writeCatDom(void const* p, unsigned long length) override;
    Stat writeCatExt(void const* p, unsigned long length) override;

protected:
    // Reads one value into out (null on failure, nothing left behind).
    Stat readValue(VarArg*& out);
    Stat readOwned(std::unique_ptr<VarArg>& out);
    // One byte of a data header.
    Stat getbyte(unsigned char& b);
    Stat putbyte(unsigned char b);
    // Text token: a count, then an XDR string of exactly that count. The
    // buffer grows only as bytes arrive, so a false count allocates nothing.
    Stat getstring();
    Stat putstring(char const* s);
    char const* token() const { return mBuffer.empty() ? "" : mBuffer.data(); }
    // A number token in the C locale: the whole token must match format
    // (ending in %n); slot p receives an Arg holding it.
    template <class Arg, class T>
    Stat buildNumber(void* p, char const* format);
    template <class T>
    Stat putnumber(char const* format, T v);

private:
    std::vector<char> mBuffer;
    long mClientId;
    bool mBadHeader = false;
};

// Turns the bytes of one call into the bytes of its answer.
class ClientCallHandler {
public:
    ClientCallHandler() = default;
    ClientCallHandler(ClientCallHandler const&) = delete;
    ClientCallHandler& operator=(ClientCallHandler const&) = delete;
    virtual ~ClientCallHandler();

    // The handler's own functions (object number 0); the base has none.
    virtual VarArg* invoke(ClientCall* call, bool& error);
    // The number that object references on the wire carry.
    virtual long client_id() = 0;
    // The parser that reads a call and writes its answer on scanner.
    virtual std::unique_ptr<VarArgParser> parser(MTscanner* scanner);

    // *out receives the answer, or null when it could not be written.
    void invoke(ClientObjectMgr* mgr, MTmemoryStream* in, bool& error, MTmemoryStream** out);
    static StringArg* error_arg(char const* text);
};

// "Invalid call." and "No matching callback function.", translated.
char const* invalid_call_text();
char const* no_callback_text();

}  // namespace Tark

#endif
