// Intrusive reference counting for objects of the user-interface thread.
#ifndef MUT_REF_H
#define MUT_REF_H

#include <cstdint>

namespace Mut {

// Interface of counted objects.
class IResource {
public:
    virtual void ref() const = 0;
    virtual void unref() const = 0;
    virtual ~IResource() {}
};

// Adds a (non-atomic) reference count to Base. An object that was never
// referenced is deleted by its first unref().
template <class Base>
class RefCounted : public Base {
public:
    RefCounted() : mRefCount(0) {}
    RefCounted(RefCounted const& o) : Base(o), mRefCount(0) {}
    RefCounted& operator=(RefCounted const& o)
    {
        Base::operator=(o);
        return *this;  // the count belongs to the object, not its value
    }

    void ref() const override { ++mRefCount; }

    void unref() const override
    {
        if (mRefCount > 0)
            --mRefCount;
        if (mRefCount == 0)
            delete this;
    }

    int32_t refCount() const { return mRefCount; }

private:
    mutable int32_t mRefCount;
};

// Holds one reference on a counted object (or null).
template <class T>
class Ref {
public:
    Ref() : mPtr(nullptr) {}
    Ref(T* p) : mPtr(p)
    {
        if (mPtr)
            mPtr->ref();
    }
    Ref(Ref const& o) : mPtr(o.mPtr)
    {
        if (mPtr)
            mPtr->ref();
    }
    ~Ref()
    {
        if (mPtr)
            mPtr->unref();
    }

    // The new object gains its reference before the old one loses its own,
    // so assigning an object to itself keeps it alive.
    Ref& operator=(T* p)
    {
        if (p)
            p->ref();
        T* old = mPtr;
        mPtr = p;
        if (old)
            old->unref();
        return *this;
    }
    Ref& operator=(Ref const& o) { return *this = o.mPtr; }

    T* get() const { return mPtr; }
    operator T*() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }

private:
    T* mPtr;
};

}  // namespace Mut

#endif
