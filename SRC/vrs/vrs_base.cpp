/*
 * Implements the counted objects of the layer, their text output, error reporting and the table of
 * marker ids. Errors found here are reported through callHandler and the call then returns, so
 * callers carry on with a harmless result. The registry keeps two maps that mirror each other, id
 * to object and object to id, and every access takes its lock.
 */
#include "vrs_base.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace VRS {

void SharedObj::unref() const
{
    // A fresh object has count 0, so an unref without a ref is reported and neither deletes it nor
    // makes the count negative.
    if (mRefs <= 0) {
        VRS_REPORT("unref of an object without references", "refCount() > 0");
        return;
    }
    if (--mRefs == 0)
        delete this;
}

void SharedObj::serialize(Document& doc) const
{
    doc.write("class", className());
}

SharedObj::~SharedObj() = default;

std::weak_ptr<const SharedObj* const> SharedObj::lifeToken() const
{
    // Made on first request and shared by later ones. The object holds the only lasting strong
    // reference, so the weak tokens expire with it.
    if (!mLife)
        mLife = std::make_shared<const SharedObj* const>(this);
    return mLife;
}

void Document::write(const std::string& key, const std::string& value)
{
    mText += key;
    mText += ' ';
    mText += value;
    mText += '\n';
}

namespace {
std::atomic<long> reports{0};

std::string oneLine(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}
}  // namespace

void ErrorHandler::callHandler(int level, const std::string& message, const char* condition,
                               const char* file, int line)
{
    ++reports;
    std::string text = "VRS error (level " + std::to_string(level) + "): " + oneLine(message);
    if (condition && *condition)
        text += std::string(" [") + condition + "]";
    if (file && *file)
        text += std::string(" at ") + file + ":" + std::to_string(line);
    text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

ErrorHandler::ErrorStream::~ErrorStream()
{
    // The text is still readable here because the base stream is destroyed after this body. The
    // empty condition leaves out the brackets.
    callHandler(1, str(), "", mFile, mLine);
}

std::unique_ptr<ErrorHandler::ErrorStream> ErrorHandler::newErrorOutputStringStream(
    const char* file, int line)
{
    return std::make_unique<ErrorStream>(file, line);
}

long ErrorHandler::reportCount()
{
    return reports;
}

namespace {
struct Registry {
    std::mutex lock;
    std::unordered_map<uint32_t, std::pair<const void*, MarkerRegistry::Kind>> byId;
    std::unordered_map<const void*, uint32_t> byObj;
    uint32_t next = 2;
};
Registry& registry()
{
    // Never deleted, so objects destroyed during static destruction can still unmark themselves.
    static Registry* r = new Registry;  // lives to the end of the process
    return *r;
}
}  // namespace

uint32_t MarkerRegistry::mark(const void* obj, Kind kind)
{
    if (!obj)
        return None;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byObj.find(obj);
    if (it != r.byObj.end())
        return it->second;
    // Ids 2 to Limit - 1 make Limit - 2 in all. Stopping when all are taken guarantees that the
    // search below ends.
    if (r.byId.size() >= Limit - 2) {
        VRS_REPORT("too many marked objects", "size < Limit");
        return None;
    }
    // Ids are handed out cyclically, skipping those still in use.
    while (r.byId.count(r.next))
        r.next = r.next + 1 >= Limit ? 2 : r.next + 1;
    uint32_t id = r.next;
    // Moving on past the id just given delays its reuse after unmark; after Limit - 1 the count
    // returns to 2.
    r.next = r.next + 1 >= Limit ? 2 : r.next + 1;
    r.byId[id] = {obj, kind};
    r.byObj[obj] = id;
    return id;
}

// Call it before obj is destroyed: a later object at the same address would otherwise get the old
// id and kind from mark. Unmarked objects and null are ignored.
void MarkerRegistry::unmark(const void* obj)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byObj.find(obj);
    if (it == r.byObj.end())
        return;
    r.byId.erase(it->second);
    r.byObj.erase(it);
}

const void* MarkerRegistry::lookup(uint32_t id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byId.find(id);
    return it == r.byId.end() ? nullptr : it->second.first;
}

const void* MarkerRegistry::lookup(uint32_t id, Kind kind)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byId.find(id);
    // An unknown id and a kind mismatch both give null, so the caller can cast a non-null result
    // by kind.
    return it == r.byId.end() || it->second.second != kind ? nullptr : it->second.first;
}

uint32_t MarkerRegistry::idOf(const void* obj)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byObj.find(obj);
    return it == r.byObj.end() ? None : it->second;
}

}  // namespace VRS
