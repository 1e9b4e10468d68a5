// Save files written and read by the language: domains and their elements
// read from the older binary form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Nodes of the older binary form.
std::string count(size_t n) { return std::string(1, static_cast<char>(n)); }
std::string s16(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

std::string category(int cat, const std::vector<std::string>& sons) {
    std::string s = "\x11" + count(sons.size()) + s16(cat) + s16(0);
    for (const std::string& son : sons) s += son;
    return s;
}
std::string legacyString(const std::string& text) {
    return category(10, {"\x12" + count(text.size()) + text});
}
std::string legacyInt(int v) {
    return std::string("\x0e\x04\x00", 3) + std::string{static_cast<char>(v), 0, 0, 0};
}
// A domain node: key, category and flags, and a body of 17 sons.
std::string legacyDomain(const std::string& key, const std::vector<std::string>& body) {
    std::string s = "\x01" + legacyString(key) + s16(35) + s16(0);
    s += std::string("\x1b\x00", 2) + count(body.size());
    for (const std::string& son : body) s += son;
    return s;
}
// A save file of the older form holding one object.
void writeLegacyFile(const std::string& path, const std::string& object) {
    std::ofstream out(path, std::ios::binary);
    out << std::string("\x03\x01\x01\x01\x00\x00\x00\x00\x02", 9) << object;
}

// Before: the body read for an existing domain replaced its own even when
// its slot table was no table, and every later slot read or write of the
// domain, or a write of one of its elements, was an internal failure.
TEST(LangSaveFiles, ALegacyDomainBodyWithoutASlotTableIsRefused) {
    kxlang::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("legacy.bin");
    const std::string out = dir.file("out.bin");
    std::vector<std::string> body(17, std::string(1, '\0'));
    body[0] = legacyInt(5);
    writeLegacyFile(file, legacyDomain("Leg", body));
    kxlang::expectAll({
        {"D := newDomain(\"Leg\"): D::a := 1: e := new(D, 2):", ""},
        {"traperror(fread(\"" + file + "\"));", "1021"},
        {"D::a, (D::b := 3; D::b);", "1, 3"},
        {"write(\"" + out + "\", e): delete e: fread(\"" + out + "\"): extop(e), bool(domtype(e) = D);", "2, TRUE"},
    });
}

}  // namespace
