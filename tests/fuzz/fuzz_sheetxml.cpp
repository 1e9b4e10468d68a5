// libFuzzer target: arbitrary bytes read as sheet XML into an editor. The
// reading ends with the sheet or a file-format error, never a fault or a
// hang; what was read writes out again.
#include "fuzz_gui.h"

#include "notebook/sheetedit.h"
#include "sheetio/ioexception.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

class FuzzEdit : public SheetEdit {
public:
    FuzzEdit() : SheetEdit(nullptr, nullptr, true) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    static FuzzEdit* edit = new FuzzEdit;
    QByteArray bytes(reinterpret_cast<char const*>(data), int(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        edit->readXml(in);
    } catch (IOException const&) {
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    edit->putXml(out);
    return 0;
}
