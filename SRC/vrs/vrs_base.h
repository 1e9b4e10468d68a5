// Shared objects of the rendering layer: reference counting, counted
// handles, the guarded cast, the error handler, documents and the registry
// of feedback markers.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace VRS {

class Document;

// Base of every object of the layer: counted, freed when the count drops
// to zero.  A fresh object starts at count 0; the first handle owns it.
class SharedObj {
public:
    SharedObj() = default;
    SharedObj(const SharedObj&) : mRefs(0), mStamp(0) {}
    SharedObj& operator=(const SharedObj&) { return *this; }
    virtual ~SharedObj();

    void ref() const { ++mRefs; }
    void unref() const;
    int refCount() const { return mRefs; }

    template <class T>
    bool isA() const
    {
        return dynamic_cast<const T*>(this) != nullptr;
    }
    // Class name as written by serialize.
    virtual const char* className() const { return "SharedObj"; }
    virtual void serialize(Document& doc) const;

    // Content changed: caches built from it must be rebuilt.
    void modified() { ++mStamp; }
    uint64_t modificationStamp() const { return mStamp; }

protected:
    // Stores value in field and marks the content modified: the body of a
    // plain setter.
    template <class T, class V>
    void setField(T& field, const V& value)
    {
        field = value;
        modified();
    }

public:
    // A token that expires when this object is destroyed (see Guarded).
    std::weak_ptr<const SharedObj* const> lifeToken() const;

private:
    mutable int mRefs = 0;
    uint64_t mStamp = 0;
    mutable std::shared_ptr<const SharedObj* const> mLife;
};

// A reference that does not keep its object alive and reads null once the
// object is gone.
template <class T>
class Guarded {
public:
    Guarded() = default;
    Guarded(T* p) : mP(p), mToken(p ? p->lifeToken() : std::weak_ptr<const SharedObj* const>()) {}
    T* get() const { return mToken.expired() ? nullptr : mP; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* mP = nullptr;
    std::weak_ptr<const SharedObj* const> mToken;
};

// Counted handle.
template <class T>
class SO {
public:
    SO() = default;
    SO(T* p) : mP(p)
    {
        if (mP)
            mP->ref();
    }
    SO(const SO& o) : mP(o.mP)
    {
        if (mP)
            mP->ref();
    }
    template <class U>
    SO(const SO<U>& o) : mP(o.get())
    {
        if (mP)
            mP->ref();
    }
    SO(SO&& o) noexcept : mP(o.mP) { o.mP = nullptr; }
    ~SO()
    {
        if (mP)
            mP->unref();
    }
    SO& operator=(const SO& o)
    {
        reset(o.mP);
        return *this;
    }
    SO& operator=(SO&& o) noexcept
    {
        if (this != &o) {
            if (mP)
                mP->unref();
            mP = o.mP;
            o.mP = nullptr;
        }
        return *this;
    }
    SO& operator=(T* p)
    {
        reset(p);
        return *this;
    }
    void reset(T* p = nullptr)
    {
        if (p)
            p->ref();
        if (mP)
            mP->unref();
        mP = p;
    }
    T* get() const { return mP; }
    T* operator->() const { return mP; }
    T& operator*() const { return *mP; }
    explicit operator bool() const { return mP != nullptr; }
    operator T*() const { return mP; }

private:
    T* mP = nullptr;
};

// Reports errors of the layer: one line on standard error, then returns.
class ErrorHandler {
public:
    static void callHandler(int level, const std::string& message, const char* condition,
                            const char* file, int line);
    // A stream whose text is reported at level 1 when it is destroyed.
    class ErrorStream : public std::ostringstream {
    public:
        ErrorStream(const char* file, int line) : mFile(file), mLine(line) {}
        ~ErrorStream() override;

    private:
        const char* mFile;
        int mLine;
    };
    static std::unique_ptr<ErrorStream> newErrorOutputStringStream(const char* file = "",
                                                                   int line = 0);
    // Number of reports so far (tests and diagnostics).
    static long reportCount();
};

#define VRS_REPORT(msg, cond) ::VRS::ErrorHandler::callHandler(1, (msg), (cond), __FILE__, __LINE__)

// The cast that reports a wrong type: null in gives null silently, an
// object of another class is reported and gives null.
template <class T, class U>
T* guardedCast(U* p, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!p)
        return nullptr;
    T* t = dynamic_cast<T*>(p);
    if (!t)
        ErrorHandler::callHandler(1, std::string("wrong type: ") + p->className(), "isA", file,
                                  line);
    return t;
}

// Serialization target: objects write themselves as "key value" lines.
class Document : public SharedObj {
public:
    const char* className() const override { return "Document"; }
    void write(const std::string& key, const std::string& value);
    const std::string& text() const { return mText; }
    void clear() { mText.clear(); }

private:
    std::string mText;
};

// Ids of marked objects for feedback markers: each marked object gets an
// id >= 2 below 2^24 (exact as a float) while it is marked.  0 means none,
// 1 announces a bitmap text.
class MarkerRegistry {
public:
    static constexpr uint32_t None = 0;
    static constexpr uint32_t TextFollows = 1;
    static constexpr uint32_t Limit = 1u << 24;
    // What a marked object is, so that a reader of ids casts it safely:
    // bitmap texts mark themselves as texts, the scene graph its plot
    // elements as elements.
    enum Kind { Element = 0, Text = 1 };
    // Marks obj (null gives 0); an object keeps its id and kind until unmarked.
    static uint32_t mark(const void* obj, Kind kind = Element);
    static void unmark(const void* obj);
    // The object of an id, null for unknown ids.
    static const void* lookup(uint32_t id);
    // The same, and null too when the object is of another kind.
    static const void* lookup(uint32_t id, Kind kind);
    static uint32_t idOf(const void* obj);
};

}  // namespace VRS
