// libFuzzer target: arbitrary bytes read as a template definition file, in
// small pieces. Whatever the bytes, reading must end without a fault, and a
// second reading of the same bytes must not grow the table.
#include "glyph/math_template.h"
#include "mcode/mt_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class PieceStream : public MTstream {
public:
    PieceStream(uint8_t const* d, size_t n) : data(d), size(n) {}
    int32_t read(void* dst, unsigned n, unsigned& got) override
    {
        // Uneven pieces: a short read must not end the file.
        unsigned const piece = 1 + unsigned(pos % 37);
        got = unsigned(std::min<size_t>({size_t(n), size_t(piece), size - pos}));
        std::memcpy(dst, data + pos, got);
        pos += got;
        return Ok;
    }
    int32_t write(void const*, unsigned, unsigned& put) override { return put = 0, -1; }
    int32_t flush() override { return Ok; }
    bool eom() const override { return pos == size; }
    int32_t status() override { return Ok; }
    int32_t status(long) override { return Ok; }

private:
    uint8_t const* data;
    size_t size, pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Tark::TemplateTable table;
    PieceStream in(data, size);
    table.init(in);
    // Reading the same bytes again replaces plain templates in place.
    std::size_t const n = table.size();
    PieceStream again(data, size);
    table.init(again);
    if (table.size() != n)
        std::abort();
    return 0;
}
