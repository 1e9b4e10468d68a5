// libFuzzer target: arbitrary bytes imported as an older-format notebook.
// The converter answers a result code without a fault or a hang.
#include "fuzz_gui.h"

#include "pqn2kqconvert.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <sstream>

namespace {

class QuietConvert : public PqnToKqConvert {
public:
    std::ostringstream sink;
    std::ostream& error() override { return sink; }
    std::ostream& warning() override { return sink; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    static QTemporaryDir* dir = new QTemporaryDir;
    QString const source = dir->filePath(QStringLiteral("in.pqn"));
    QString const target = dir->filePath(QStringLiteral("out.kq"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<char const*>(data), qint64(size));
    }
    QFile::remove(target);
    QuietConvert convert;
    convert.convert(source, target);
    return 0;
}
