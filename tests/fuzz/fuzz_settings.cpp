// libFuzzer target: arbitrary bytes read as notebook settings. Reading
// answers true or false without a fault; settings that were read write out.
#include "fuzz_gui.h"

#include "sheet/notebooksettings.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    QByteArray bytes(reinterpret_cast<char const*>(data), int(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    NotebookSettings settings(QSize(96, 96));
    if (settings.readXml(in)) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        settings.putXml(out, false);
    }
    return 0;
}
