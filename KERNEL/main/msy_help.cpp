// help: the help page of a topic, through the front end, or the index
// file's pages with similar names.
#include "main/msy_sysinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "lang/msr_string.h"
#include "out/mio_out.h"
#include "main/mcl_client.h"
#include "main/mut_initfiles.h"
#include "base/mbs_errcodes.h"
#include "lang/mev_frame.h"
#include "lang/mev_state.h"
#include "main/msy_sysinfo_internal.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

using namespace msy_info;

namespace {

// ---------------------------------------------------------------------------
// help
// ---------------------------------------------------------------------------
std::string lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

struct HelpSearch {
    std::string topic;
    std::string lowerTopic;
    std::string prefix;  // lower-case, up to and including "::", empty without
    std::string rest;    // lower-case rest after the prefix
    bool pattern = false;
    std::string candidates;
    long column = 5;
    int count = 0;
    std::string lastPage;
    std::string lastName;
    bool exact = false;
    std::string exactPage;
    // Names equal to the topic but for case: the page when there is one.
    int caseMatches = 0;
    std::string casePage;

    void add(const std::string& name, const std::string& page) {
        const long len = static_cast<long>(name.size());
        if (column + len + 1 > MEVV_TEXTWIDTH - 1) {
            candidates += "\n";
            column = 0;
        }
        candidates += " ";
        candidates += name;
        column += len + 1;
        lastPage = page;
        lastName = name;
        ++count;
    }
};

// The part of a lower-case name after "::", or the whole name.
std::string after_prefix(const std::string& name) {
    const size_t p = name.find("::");
    return p == std::string::npos ? name : name.substr(p + 2);
}

// Similar names are found in lower case, so that the hint is the same
// whatever the case of the topic and of the names (keywords, topics).
void help_similar(HelpSearch& s, const std::string& name, const std::string& page) {
    if (name == s.topic) {
        s.exact = true;
        s.exactPage = page;
        return;
    }
    const std::string lowerName = lower(name);
    if (lowerName == s.lowerTopic) {
        ++s.caseMatches;
        s.casePage = page;
    }
    const size_t at = s.prefix.empty() ? std::string::npos : lowerName.find(s.prefix);
    const bool hasPrefix = at != std::string::npos;
    if (MUT_similcmp(lowerName.c_str(), s.lowerTopic.c_str()) > 70) {
        if (!hasPrefix) {
            s.add(name, page);
            return;
        }
        const std::string nameRest = lowerName.substr(at + s.prefix.size());
        if (MUT_similcmp(nameRest.c_str(), s.rest.c_str()) > 70) s.add(name, page);
        return;
    }
    const std::string a = after_prefix(lowerName);
    const std::string& b = s.prefix.empty() ? s.lowerTopic : s.rest;
    if (MUT_similcmp(a.c_str(), b.c_str()) >= 71) s.add(name, page);
}

// The topic with each "?" and "*" marked as a wildcard.
std::string wildcard_pattern(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '?' || c == '*') r += '\\';
        r += c;
    }
    return r;
}

constexpr long kMaxIndexBytes = MSY_MAX_HELP_FILE_BYTES;

// Whether the whole file is text as an index is written: UTF-8 without
// control characters but tabs and line ends. Random bytes are refused
// even when they happen to hold a separator. Reads back to the start.
bool index_is_text(std::FILE* f) {
    int need = 0;                      // continuation bytes still due
    unsigned low = 0x80, high = 0xbf;  // range of the next one
    unsigned char buf[4096];
    size_t n;
    bool text = true;
    while (text && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < n && text; ++i) {
            const unsigned c = buf[i];
            if (need > 0) {
                text = c >= low && c <= high;
                low = 0x80;
                high = 0xbf;
                --need;
            } else if (c < 0x80) {
                text = (c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r';
            } else {
                // A lead byte: no overlong forms, surrogates or code
                // points above U+10FFFF.
                text = c >= 0xc2 && c <= 0xf4;
                need = c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
                low = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
                high = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
            }
        }
    }
    text = text && need == 0 && !std::ferror(f);
    std::rewind(f);
    return text;
}

void send_help(MCLT_client* client, const std::string& page) {
    if (client) client->send_help(page.c_str());
}

void help_lookup(MCLT_client* client, const std::string& topic) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_help);
    HelpSearch s;
    s.topic = topic;
    s.lowerTopic = lower(topic);
    const size_t sep = topic.find("::");
    if (sep != std::string::npos) {
        s.prefix = lower(topic.substr(0, sep + 2));
        s.rest = lower(topic.substr(sep + 2));
    }
    s.pattern = topic.find_first_of("?*") != std::string::npos && topic != "*" && topic != "`*`" &&
                topic != "`**`";

    const std::string& path = ZELV_env.helpIndexName;
    std::FILE* index = MSY_open_help_file(path.c_str());
    if (!index) MEV_set_error(kErrRead, fn, path.c_str());
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{index};
    if (!index_is_text(index)) MEV_set_error(kErrRead, fn, path.c_str());

    const std::string pattern = lower(wildcard_pattern(topic));
    char buf[256];
    const int piece = s.pattern ? 256 : 128;
    long pieces = 0;
    bool usable = false;
    while (std::fgets(buf, piece, index)) {
        // Each piece is at least one byte: the count bounds what is read.
        // A long look-up listens for Ctrl-C.
        if (++pieces > kMaxIndexBytes) MEV_set_error(kErrRead, fn, path.c_str());
        if (pieces % 1024 == 0) MEV_interrupt();
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const size_t p = line.find("\\\\");
        if (p == std::string::npos || p == 0) continue;
        usable = true;
        const std::string name = line.substr(0, p);
        const std::string page = line.substr(p + 2);
        if (s.pattern) {
            const std::string lowerName = lower(name);
            if (MSR_strcmp(lowerName.c_str(), pattern.c_str(),
                           static_cast<int32_t>(lowerName.size()),
                           static_cast<int32_t>(pattern.size()), -1, -1))
                s.add(name, page);
        } else {
            help_similar(s, name, page);
            if (s.exact) break;
        }
    }
    // Not one usable line (empty, or not an index): nothing can be found.
    if (!usable || std::ferror(index)) MEV_set_error(kErrRead, fn, path.c_str());

    if (s.exact) {
        send_help(client, s.exactPage);
        return;
    }
    if (s.caseMatches == 1) {
        send_help(client, s.casePage);
        return;
    }
    std::string text;
    if (s.count == 0) {
        text = s.pattern ? "\nSorry, no help page available!\n"
                         : "\nSorry, no help page available for '" + topic + "' !\n";
    } else {
        if (s.count == 1) {
            std::string name = lower(s.lastName);
            const size_t c = name.find("::");
            if (c != std::string::npos) name = name.substr(c + 2);
            else
                name.erase(0, name.find_first_not_of(' ') == std::string::npos
                                  ? name.size()
                                  : name.find_first_not_of(' '));
            if (name == (s.prefix.empty() ? s.lowerTopic : s.rest)) {
                send_help(client, s.lastPage);
                return;
            }
        }
        if (!s.pattern) text = "\nSorry, no help page available for '" + topic + "' !\n";
        text += "\nTry: " + s.candidates + "\n";
    }
    MIO_printf(MIOV_ot_other, "%s", text.c_str());
}

}  // namespace

std::FILE* MSY_open_help_file(const char* path) {
    if (!MUT_isSecureFileAccess(path, "r")) return nullptr;
    // Not blocking: opening a pipe would wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MSY_MAX_HELP_FILE_BYTES) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

MMMTheader* MSY_eval_help(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec) {
    constexpr const char* fn = MTR_builtin_name(MTR_CODE_MSY_eval_help);
    MEVT_call args(call, context, flags, exec, MEVT_frame().of_kind(kColNull));
    if (args.answered()) return args.release();
    MCLT_client* client = MCL_act_client();
    if (!client || !client->has_feature(kCanHelp)) fail(args, kErrClient, fn);
    if (nargs(args.get()) != 1) fail(args, kErrArgCount, fn);
    MMMTheader* x = MTR_son(args.get(), 1);
    if (!MTR_is_cat(x, DOM_STRING)) fail(args, kErrIllegalArg, fn);

    std::string topic(MSR_get_string(x), static_cast<size_t>(MTR_string_length(MTR_son(x, 0))));
    args.reset();
    const size_t b = topic.find_first_not_of(" \t\r\n");
    topic = b == std::string::npos ? std::string() : topic.substr(b, 63);
    while (!topic.empty() &&
           (std::isspace(static_cast<unsigned char>(topic.back())) || topic.back() == ';'))
        topic.pop_back();
    if (topic.empty()) topic = "help";

    if (client->has_feature(kCanBrowseHelp)) send_help(client, topic);
    else help_lookup(client, topic);
    return null_value();
}
