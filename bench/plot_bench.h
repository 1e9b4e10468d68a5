// What the plot benchmarks share: reading a plot file as the notebook reads
// a plot member, the process's CPU time and peak memory, and (where the
// kernel is at hand) the file the kernel writes for a small plot.
#pragma once

#include "plot/plot_document.h"
#include "plot/plot_xpd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#ifdef KALIX_BIN
#include "kalix_pipe.h"
#endif

namespace kxbenchplot {

inline void quiet(char const*, va_list) {}

// Reads text into d; false when it was refused.
inline bool readInto(PlotDom::PlotDocument* d, std::string const& text)
{
    d->domErrorHdl(quiet);
    PlotDom::XpdParserHandler handler(d, true, quiet);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    // In blocks of 1024 bytes, as the notebook reads a plot member.
    std::size_t const block = 1024;
    for (std::size_t at = 0;; at += block) {
        std::size_t const n = std::min(block, text.size() - at);
        if (!parser.parseSave(text.data() + at, unsigned(n), n < block))
            return false;
        if (n < block)
            return true;
    }
}

// The text in a temporary file, and the string emptied: the notebook
// reads a plot from its file, a block at a time, never holding its text.
inline std::string spill(std::string& text)
{
    char path[] = "/tmp/kxbenchplotXXXXXX";
    int const fd = ::mkstemp(path);
    if (fd < 0)
        return std::string();
    for (std::size_t at = 0; at < text.size();) {
        ssize_t const n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0)
            break;
        at += std::size_t(n);
    }
    ::close(fd);
    std::string().swap(text);
    return path;
}

// Reads the file at path into d in blocks of 1024 bytes through a buffer
// of 16 KiB, as the notebook reads a plot file, then removes it; false
// when it was refused.
inline bool readFileInto(PlotDom::PlotDocument* d, std::string const& path)
{
    d->domErrorHdl(quiet);
    PlotDom::XpdParserHandler handler(d, true, quiet);
    PlotDom::XpdParser parser(&handler, true, nullptr);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    bool ok = f != nullptr;
    if (f)
        std::setvbuf(f, nullptr, _IOFBF, 16384);
    char block[1024];
    while (ok) {
        std::size_t const n = std::fread(block, 1, sizeof block, f);
        bool const final = n < sizeof block;
        ok = !std::ferror(f) && parser.parseSave(block, unsigned(n), final);
        if (final)
            break;
    }
    if (f)
        std::fclose(f);
    std::remove(path.c_str());
    return ok;
}

inline Mut::Ref<PlotDom::PlotDocument> read(std::string const& text)
{
    Mut::Ref<PlotDom::PlotDocument> d(new PlotDom::PlotDocument);
    readInto(d.get(), text);
    return d;
}

inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Peak resident memory of the process so far, in MB.
inline double peakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024;
}

// Peak resident memory since the last resetPeak(), in MB (the process's
// peak where the kernel cannot reset it).
inline double peakSinceMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmHWM:\t") == 0)
            return std::strtod(line.c_str() + 7, nullptr) / 1024;
    return peakMB();
}

inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The text in a file of its own (as spill), its size counted, and the peak
// memory reset; empty, and the run skipped, when the kernel wrote no plot.
inline std::string plotFile(benchmark::State& state, std::string& text)
{
    if (text.empty()) {
        state.SkipWithError("the kernel wrote no plot file");
        return std::string();
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
    std::string file = spill(text);
    resetPeak();
    return file;
}

// Each iteration makes the text of a file of state.range(0) (untimed),
// then measures toPicture of it.
template <class ToPicture>
void eachFile(benchmark::State& state, std::string (*make)(int), ToPicture toPicture)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = make(int(state.range(0)));
        state.ResumeTiming();
        toPicture(state, std::move(text));
    }
}

#ifdef KALIX_BIN
// The file the kernel writes for statement, split around its first element
// named tag (before, after): its style sheet and scene.
inline bool kernelFrame(std::string const& statement, std::string const& tag, std::string& before,
                        std::string& after)
{
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, statement);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plot written to (\\S+)")))
        return false;
    std::string text;
    {
        std::ifstream in(m[1].str());
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(m[1].str().c_str());
    ::rmdir(m[1].str().substr(0, m[1].str().rfind('/')).c_str());  // the session folder, once empty
    std::size_t const from = text.find("<" + tag), to = text.find("</" + tag + ">");
    if (from == std::string::npos || to == std::string::npos)
        return false;
    before = text.substr(0, from);
    after = text.substr(to + tag.size() + 3);
    return true;
}
#endif

}  // namespace kxbenchplot
