// File handles and the file built-ins under pressure: writes that the file
// does not take, sequences of operations on one handle, hostile files, and
// seeded round trips through every file format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kalix_pipe.h"
#include "kalix_session.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a session whose files may grow to at most `bytes` bytes; a write
// past that fails (the signal it would raise is ignored), as on a full
// disk.
std::vector<std::string> runWithFileLimit(const std::vector<std::string>& statements,
                                          rlim_t bytes) {
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit low = old;
    low.rlim_cur = bytes;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &low);
    std::vector<std::string> out = kxlang::run(statements);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return out;
}

// A named file that cannot take all that is written to it is an error,
// and the file it was to replace keeps its old contents.
TEST(LangFileProps, AWriteTheFileDoesNotTakeFailsAndKeepsTheOldFile) {
    kxlang::TempDir dir;
    const std::string names[] = {dir.file("w.txt"), dir.file("p.txt"), dir.file("b.bin"),
                                 dir.file("r.raw")};
    for (const std::string& n : names) std::ofstream(n) << "old\n";
    const std::vector<std::string> got = runWithFileLimit(
        {"a := [i $ i = 1..3000]:",
         "write(Text, \"" + names[0] + "\", a);",
         "fprint(Text, \"" + names[1] + "\", a);",
         "write(\"" + names[2] + "\", a);",
         "writebytes(\"" + names[3] + "\", [i mod 256 $ i = 1..5000]);",
         "writebytes(\"" + names[3] + "\", [1, 2]): readbytes(\"" + names[3] + "\");"},
        4096);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1], "Error: Can't write to file \"" + names[0] + "\" [write]");
    EXPECT_EQ(got[2], "Error: Can't write to file \"" + names[1] + "\" [fprint]");
    EXPECT_EQ(got[3], "Error: Can't write to file \"" + names[2] + "\" [write]");
    EXPECT_EQ(got[4], "Error: Can't write to file \"" + names[3] + "\" [writebytes]");
    EXPECT_EQ(got[5], "[1, 2]");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slurp(names[i]), "old\n") << names[i];
}

TEST(LangFileProps, ADeviceThatTakesNothingIsAWriteError) {
    kxlang::expectAll({
        {"a := 1:", ""},
        {"write(Text, \"/dev/full\", a);", "Error: Can't write to file \"/dev/full\" [write]"},
        {"fprint(Unquoted, Text, \"/dev/full\", \"x\");",
         "Error: Can't write to file \"/dev/full\" [fprint]"},
        {"writebytes(\"/dev/full\", [1, 2, 3]);",
         "Error: Can't write to file \"/dev/full\" [writebytes]"},
        {"h := fopen(\"/dev/full\", Write, Raw): traperror(writebytes(h, [1])), fclose(h);",
         "1007"},
    });
}

// Before: a line or a list read from a source without end grew until the
// machine ran out of memory, past the kernel's limit.
TEST(LangFileProps, MaxmemEndsAnEndlessRead) {
    kxlang::expectAll({
        {"_pref(Maxmem = 100000): traperror(ftextinput(\"/dev/zero\")), "
         "traperror(readbytes(\"/dev/zero\")), _pref(Maxmem = 0);",
         "1044, 1044"},
    });
}

// Before: writes into a handle stayed in the buffer and were lost without a
// word, a binary file named the wrong function, and the protocol, gprof and
// gcov lost their files' text silently.
TEST(LangFileProps, AFailedWriteIsToldByTheFunctionThatWrote) {
    const std::string full = "Error: Can't write to file \"/dev/full\" ";
    kxlang::expectAll({
        {"f := proc() begin 1 end_proc:", ""},
        {"h := fopen(\"/dev/full\", Write, Text): fprint(h, 1);", full + "[fprint]"},
        // told once: the close finds nothing more lost
        {"fclose(h);", ""},
        {"h := fopen(\"/dev/full\", Write, Text): write(h, f);", full + "[write]"},
        {"fclose(h): h := fopen(\"/dev/full\"): fprint(h, 1);", full + "[fprint]"},
        {"fclose(h): fprint(\"/dev/full\", 1);", full + "[fprint]"},
        {"gprof(f(), \"/dev/full\");", full + "[gprof]"},
        {"gprof(f(), \"/dev/full\", Args);", full + "[gprof]"},
        // a trace longer than the buffer, also unwound by an error
        {"g := proc(n) begin if n = 0 then error(\"x\") end_if; g(n - 1) end_proc:", ""},
        {"gprof(g(300), \"/dev/full\", Args);", "Error: x [g]"},
        {"gprof(f() + traperror(g(300)), \"/dev/full\", Args);", full + "[gprof]"},
        {"gcov(f(), \"/dev/full\");", "Can not write data for test coverage.\n1"},
        // the protocol says it once and ends
        {"protocol(\"/dev/full\"): 1 + 1;", "2\n" + full + "[protocol]"},
        {"2 + 2;", "4"},
        {"protocol();", ""},
    });
}

// Doubles of the top binade, up to the largest one, are written like any
// other; only values that round past it are out of range.
TEST(LangFileProps, WritebytesTakesTheLargestDoubles) {
    kxlang::TempDir dir;
    const std::string f = "\"" + dir.file("d.raw") + "\"";
    kxlang::expectAll({
        {"DIGITS := 20:", ""},
        {"writebytes(" + f + ", [1.7976931348623157e308, -2.0^1023, 1.5*2.0^1023], Double): "
         "readbytes(" + f + ", Byte);",
         "[127, 239, 255, 255, 255, 255, 255, 255, 255, 224, 0, 0, 0, 0, 0, 0, 127, 232, 0, 0, 0, "
         "0, 0, 0]"},
        {"writebytes(" + f + ", [2.0^1023], Double, LittleEndian): readbytes(" + f +
             ", Double, LittleEndian) = [2.0^1023];",
         "[8.9884656743115795386e307] = [8.9884656743115795386e307]"},
        {"traperror(writebytes(" + f + ", [2.0^1024], Double)), "
         "traperror(writebytes(" + f + ", [2.0^1023], Float));",
         "1005, 1005"},
    });
}

// A saved array whose bounds run past the largest one-word integer is
// refused; arrays at both ends of the range read back.
TEST(LangFileProps, AnArrayPastTheIntegerRangeIsRefused) {
    kxlang::TempDir dir;
    const std::string base = dir.file("a.bin");
    kxlang::run({"fprint(\"" + base + "\", array(5..6, [11, 22])):"});
    const std::string bytes = slurp(base);
    const std::string bounds("\0\0\0\5\0\0\0\2", 8);
    const size_t at = bytes.find(bounds);
    ASSERT_NE(at, std::string::npos);
    const struct {
        const char* name;
        const char* low;
        const char* expected;
    } rows[] = {
        {"past.bin", "\x7f\xff\xff\xff", "1021, A"},
        {"top.bin", "\x7f\xff\xff\xfe",
         "0, array(2147483646..2147483647, (2147483646) = 11, (2147483647) = 22)"},
        {"bottom.bin", "\x80\0\0\0",
         "0, array(-2147483648..-2147483647, (-2147483648) = 11, (-2147483647) = 22)"},
    };
    std::vector<kxlang::Case> cases;
    for (const auto& r : rows) {
        std::string patched = bytes;
        patched.replace(at, 4, r.low, 4);
        const std::string file = dir.file(r.name);
        std::ofstream(file, std::ios::binary) << patched;
        cases.push_back({"traperror((A := finput(\"" + file + "\"))), A;", r.expected});
    }
    kxlang::expectAll(cases);
}

// An object that fails half-way while it is written to a handle leaves
// nothing of itself behind: the objects before and after it read back.
TEST(LangFileProps, AnObjectThatFailsToBeWrittenLeavesTheFileReadable) {
    kxlang::TempDir dir;
    const std::string w = "\"" + dir.file("w.bin") + "\"";
    const std::string a = "\"" + dir.file("a.bin") + "\"";
    kxlang::expectAll({
        {"D := newDomain(\"Dbad\"): D::create_dom_elem := e -> error(\"cannot save\"): "
         "e := new(D, 1): b := 4:",
         ""},
        {"h := fopen(" + w + ", Write): fprint(h, 1): traperror(fprint(h, [2, e])), "
         "traperror(write(h, b, e)); fprint(h, 3): fclose(h):",
         "1028, 1028"},
        {"h := fopen(" + w + "): finput(h), finput(h), finput(h), finput(h); fclose(h):",
         "1, sysassign(b, hold(4)), 3"},
        {"h := fopen(" + a + ", Append): fprint(h, 1): fclose(h): h := fopen(" + a +
             ", Append): traperror(fprint(h, [e])); fprint(h, 2): fclose(h):",
         "1028"},
        {"h := fopen(" + a + "): finput(h), finput(h), finput(h); fclose(h):", "1, 2"},
    });
}

// Big-endian words of a save file holding one object of long format 1.
std::string saveFileWith(const std::vector<uint32_t>& words, const std::string& tail) {
    std::string b("\3\1\1\1\2\0\0\0\2", 9);
    auto word = [&b](uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((w >> s) & 0xff);
    };
    word(0x8096);
    word(4);
    b += std::string("\1\1\5\0", 4);
    for (uint32_t w : words) word(w);
    return b + tail;
}

// A bare string body where a value belongs (the object itself, a list
// element, a set element, a polynomial's constant) is refused when read,
// instead of making a value that every later use reports as an internal
// failure (and that ends the kernel after a few).
TEST(LangFileProps, ABareBodyIsNoValue) {
    kxlang::TempDir dir;
    // A string body (memory type 18) with the text "abc": its count, then
    // the text field.
    const std::vector<uint32_t> body = {18, 0, 0, 3, 3};
    const std::string abc("abc\0", 4);
    const struct {
        const char* name;
        std::vector<uint32_t> before;
    } rows[] = {
        {"root.bin", {}},
        {"list.bin", {0x4000 + 23, 0, 1}},
        {"set.bin", {0x4000 + 21, 0, 1, 1}},
        {"expr.bin", {0x4000 + 26, 0, 2, 0x4000 + 14, 0, 0}},
    };
    std::vector<kxlang::Case> cases;
    for (const auto& r : rows) {
        std::vector<uint32_t> words = r.before;
        words.insert(words.end(), body.begin(), body.end());
        const std::string file = dir.file(r.name);
        std::ofstream(file, std::ios::binary) << saveFileWith(words, abc);
        for (int i = 0; i < 6; ++i)
            cases.push_back({"traperror(fread(\"" + file + "\")), traperror(finput(\"" + file +
                                 "\"));",
                             "1021, 1021"});
    }
    cases.push_back({"1 + 1;", "2"});
    kxlang::expectAll(cases);
}

// A file name holding a NUL byte names no file: it is not cut short to
// the file named by its first part.
TEST(LangFileProps, ANameWithANulByteOpensNoFile) {
    kxlang::TempDir dir;
    const std::string source = dir.file("nul.txt");
    const std::string cut = dir.file("ab");
    {
        std::ofstream f(source, std::ios::binary);
        f.write("ab\0cd\n", 6);
    }
    std::ofstream(cut) << "kept\n";
    const std::string folder = "\"" + dir.path() + "/\"";
    kxlang::expectAll({
        {"h := fopen(\"" + source + "\"): s := " + folder +
             ".ftextinput(h): fclose(h): x := 1: length(s);",
         "" + std::to_string(dir.path().size() + 6)},
        {"fopen(s), fopen(s, Write), fopen(s, Append);", "FAIL, FAIL, FAIL"},
        {"traperror(write(s, x)), traperror(write(Text, s, x)), traperror(fprint(s, 1)), "
         "traperror(writebytes(s, [1])), traperror(protocol(s));",
         "1007, 1007, 1007, 1007, 1007"},
        {"traperror(fread(s)), traperror(finput(s)), traperror(ftextinput(s)), "
         "traperror(readbytes(s));",
         "1021, 1021, 1021, 1021"},
        {"t := ftextinput(\"" + source + "\"): WRITEPATH := " + folder +
             ".t[3..5]: r := traperror(write(Text, \"w.txt\", x)), fopen(\"w.txt\", Write): "
             "delete WRITEPATH: r, fopen(" + folder + ".\"w.txt\");",
         "1007, FAIL, FAIL"},
        {"ftextinput(\"" + cut + "\");", "\"kept\""},
    });
}

// Appending to a pipe writes into it; the look at the contents of an
// existing file, which for a pipe waits for another writer, is left out.
TEST(LangFileProps, AppendingToAPipeWrites) {
    kxlang::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open, and keeps what is written after the writer
    // has gone.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    kxlang::expectAll({
        {"h := fopen(\"" + fifo + "\", Append, Text): fprint(Unquoted, h, \"hello\"): fclose(h):",
         ""},
    });
    char got[64] = {0};
    const ssize_t n = read(fd, got, sizeof got - 1);
    close(fd);
    EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "hello\n");
}

// Random sequences of opening, writing, reading and closing handles on a
// few files, text and binary, against a model of the files' contents. A
// file is read only while no handle writes to it (writes are buffered
// until the handle is closed).
class HandleModel {
public:
    HandleModel(uint32_t seed, const std::vector<std::string>& files) : rng_(seed), names_(files) {
        files_.resize(files.size());
    }

    // One random step: the statement and what it prints.
    kxlang::Case step() {
        for (;;) {
            switch (pick(9)) {
            case 0:
            case 1:
                return open();
            case 2:
            case 3:
                if (auto c = write(); !c.input.empty()) return c;
                break;
            case 4:
            case 5:
                if (auto c = read(); !c.input.empty()) return c;
                break;
            case 6:
                if (auto c = close(); !c.input.empty()) return c;
                break;
            case 7:
                if (auto c = whole(); !c.input.empty()) return c;
                break;
            default:
                if (auto c = stale(); !c.input.empty()) return c;
                break;
            }
        }
    }

private:
    enum Kind { None, Text, Bin };
    struct File {
        Kind kind = None;
        std::vector<std::string> items;  // lines, or integers as text
        int writers = 0;
        int readers = 0;
    };
    struct Handle {
        size_t file;
        bool reading;
        Kind kind;
        size_t at = 0;
    };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string q(const std::string& s) { return "\"" + s + "\""; }
    std::string var(int h) { return "h" + std::to_string(h); }

    kxlang::Case open() {
        const size_t f = size_t(pick(int(files_.size())));
        File& file = files_[f];
        const std::string name = q(names_[f]);
        const int how = pick(5);
        // One handle at a time writes to a file, and none reads it then.
        if (file.writers > 0 || (how <= 2 && file.readers > 0)) return {"0:", ""};
        const int h = next_++;
        if (how == 0 || how == 1) {
            // A new file, text or binary.
            file.kind = how == 0 ? Text : Bin;
            file.items.clear();
            ++file.writers;
            handles_[h] = {f, false, file.kind};
            return {var(h) + " := fopen(" + name + ", Write" + (how == 0 ? ", Text" : "") + "):",
                    ""};
        }
        if (how == 2) {
            // Appending in the kind the file has, binary for a new one.
            if (file.kind == None) file.kind = Bin;
            ++file.writers;
            handles_[h] = {f, false, file.kind};
            return {var(h) + " := fopen(" + name + ", Append):", ""};
        }
        if (how == 3 && file.kind == Bin) {
            --next_;
            return {"fopen(" + name + ", Text);", "FAIL"};
        }
        if (file.kind == None) {
            --next_;
            return {"fopen(" + name + ");", "FAIL"};
        }
        handles_[h] = {f, true, file.kind};
        ++file.readers;
        return {var(h) + " := fopen(" + name + "):", ""};
    }

    // A random open handle that reads (or writes), or 0.
    int any(bool reading) {
        std::vector<int> hs;
        for (const auto& e : handles_)
            if (e.second.reading == reading) hs.push_back(e.first);
        return hs.empty() ? 0 : hs[size_t(pick(int(hs.size())))];
    }

    kxlang::Case write() {
        const int h = any(false);
        if (!h) return {};
        Handle& handle = handles_[h];
        const std::string item = std::to_string(pick(100000));
        files_[handle.file].items.push_back(item);
        if (handle.kind == Text)
            return {"fprint(Unquoted, " + var(h) + ", \"L" + item + "\"):", ""};
        return {"fprint(" + var(h) + ", " + item + "):", ""};
    }

    kxlang::Case read() {
        const int h = any(true);
        if (!h) return {};
        Handle& handle = handles_[h];
        const File& file = files_[handle.file];
        if (file.writers > 0) return {};
        std::string expected;
        if (handle.at < file.items.size()) {
            const std::string& item = file.items[handle.at++];
            expected = handle.kind == Text ? q("L" + item) : item;
        }
        return {(handle.kind == Text ? "ftextinput(" : "finput(") + var(h) + ");", expected};
    }

    kxlang::Case close() {
        const int h = pick(2) ? any(false) : any(true);
        if (!h) return {};
        const Handle handle = handles_[h];
        if (!handle.reading) --files_[handle.file].writers;
        else --files_[handle.file].readers;
        handles_.erase(h);
        closed_.push_back(h);
        return {"fclose(" + var(h) + "):", ""};
    }

    // The whole file by name: its lines, or the last of its objects.
    kxlang::Case whole() {
        const size_t f = size_t(pick(int(files_.size())));
        const File& file = files_[f];
        if (file.kind == None || file.writers > 0) return {};
        const std::string name = q(names_[f]);
        if (file.kind == Bin)
            return {"fread(" + name + ");", file.items.empty() ? "" : file.items.back()};
        std::string bytes = "0";
        size_t n = 0;
        for (const std::string& item : file.items) n += item.size() + 2;
        bytes = std::to_string(n);
        return {"nops(readbytes(" + name + "));", bytes};
    }

    // A handle that was closed is no handle any more.
    kxlang::Case stale() {
        if (closed_.empty()) return {};
        const int h = closed_[size_t(pick(int(closed_.size())))];
        return {"traperror(fclose(" + var(h) + ")), traperror(fname(" + var(h) + "));",
                "1005, 1005"};
    }

    std::mt19937 rng_;
    std::vector<std::string> names_;
    std::vector<File> files_;
    std::map<int, Handle> handles_;
    std::vector<int> closed_;
    int next_ = 1;
};

TEST(LangFileProps, RandomHandleSequencesFollowTheModel) {
    for (uint32_t seed : {7u, 8u, 9u}) {
        kxlang::TempDir dir;
        const std::vector<std::string> files = {dir.file("f0"), dir.file("f1"), dir.file("f2")};
        HandleModel model(seed, files);
        std::vector<kxlang::Case> steps;
        for (int k = 0; k < 300; ++k) steps.push_back(model.step());
        std::vector<std::string> inputs;
        for (const kxlang::Case& c : steps) inputs.push_back(c.input);
        const std::vector<std::string> got = kxlang::run(inputs);
        ASSERT_EQ(got.size(), steps.size());
        for (size_t k = 0; k < steps.size(); ++k) {
            if (got[k] == steps[k].expected) continue;
            std::string history;
            for (size_t i = 0; i <= k; ++i) history += "\n  " + steps[i].input;
            ADD_FAILURE() << "seed " << seed << ", step " << k << ": got " << got[k]
                          << ", expected " << steps[k].expected << " after:" << history;
            break;
        }
    }
}

// A named file the kernel may not write is not replaced by a new one
// either. Run as an ordinary user (root writes every file).
TEST(LangFileProps, AFileTheKernelMayNotWriteIsNotReplaced) {
    kxlang::TempDir dir;
    std::vector<std::string> args;
    const char* bin = KALIX_BIN;
    if (geteuid() == 0) {
        bin = "/usr/bin/setpriv";
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", KALIX_BIN};
    }
    args.push_back("-l");
    args.push_back(KALIX_LIB);
    const std::string probe = kxRunPipedArgs(bin, args, "PRETTYPRINT := FALSE: 6*7;\n");
    if (probe.find("\n42\n") == std::string::npos)
        GTEST_SKIP() << "kalix does not run as an ordinary user here";
    // The folder lets anyone make files; the file is read-only.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string file = dir.file("ro.txt");
    std::ofstream(file) << "old\n";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string q = "\"" + file + "\"";
    const std::string out = kxRunPipedArgs(
        bin, args,
        "PRETTYPRINT := FALSE: x := 1: [traperror(write(Text, " + q + ", x)), traperror(write(" +
            q + ", x)), traperror(fprint(Text, " + q + ", 5)), fopen(" + q + ", Write)];\n");
    EXPECT_NE(out.find("[1007, 1007, 1007, FAIL]"), std::string::npos) << out;
    EXPECT_EQ(slurp(file), "old\n");
}

}  // namespace
