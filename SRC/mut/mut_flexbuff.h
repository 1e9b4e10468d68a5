// Scratch buffer with inline room for N elements; larger requests take one
// heap block of exactly the size asked for.
#ifndef MUT_FLEXBUFF_H
#define MUT_FLEXBUFF_H

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace Mut {

template <class T, unsigned N>
class FlexBuff {
    static_assert(N > 0, "FlexBuff needs inline room");
    static_assert(std::is_trivial<T>::value, "FlexBuff holds plain elements only");

public:
    // Read directly by callers: room in bytes and the storage in use
    // (null, the inline array or a heap block).
    uint32_t capacity;
    T* data;

    FlexBuff() : capacity(0), data(nullptr) {}
    ~FlexBuff() { release(); }

    FlexBuff(FlexBuff const&) = delete;
    FlexBuff& operator=(FlexBuff const&) = delete;

    // Makes room for n elements; the previous content is not kept.
    // Throws std::bad_alloc when the block cannot be had; the buffer is
    // then empty (null data, capacity 0).
    void reserve(unsigned int n)
    {
        uint64_t const bytes = uint64_t(n) * sizeof(T);
        if (bytes <= capacity)
            return;
        release();
        if (bytes <= uint64_t(N) * sizeof(T)) {
            data = inlineStorage;
            capacity = uint32_t(N * sizeof(T));
            return;
        }
        if (bytes > UINT32_MAX)
            throw std::bad_alloc();
        void* block = std::malloc(size_t(bytes));
        if (!block)
            throw std::bad_alloc();
        data = static_cast<T*>(block);
        capacity = uint32_t(bytes);
    }

private:
    void release()
    {
        if (data && data != inlineStorage)
            std::free(data);
        data = nullptr;
        capacity = 0;
    }

    T inlineStorage[N];
};

}  // namespace Mut

#endif
