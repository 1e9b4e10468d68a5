// kxpackzip ARCHIVE FOLDER: packs every file below FOLDER into the zip
// ARCHIVE, named by its path relative to FOLDER, in name order.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Packing runs in three steps: collect the names, write a temporary archive, then move it into
// place. The exit code is 2 for wrong usage, 1 for a failure and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kxpackzip ARCHIVE FOLDER\n");
        return 2;
    }
    const fs::path archive = argv[1];
    const fs::path root = argv[2];
    std::vector<std::string> names;
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                names.push_back(fs::relative(it->path(), root).generic_string());
    }
    if (ec) {
        std::fprintf(stderr, "kxpackzip: %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    // Directory iteration has no fixed order, so sorting makes the entry order repeatable. The
    // comparison is by byte: "B.png" comes before "a.png".
    std::sort(names.begin(), names.end());

    // Writing to a name such as "icons.zip.tmp" leaves an existing archive untouched until the new
    // one is complete.
    const std::string temp = archive.string() + ".tmp";
    zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "kxpackzip: cannot create %s\n", temp.c_str());
        return 1;
    }
    bool ok = true;
    for (const std::string& name : names) {
        std::ifstream in(root / name, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that can't be opened has its fail bit set without end-of-file. An empty file
        // passes and becomes an empty entry.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "kxpackzip: cannot read %s\n", name.c_str());
            ok = false;
            break;
        }
        zip_fileinfo info{};
        // A fixed date keeps file times out of the archive. The day is set because zero is no
        // valid day, while month zero is January.
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                  data.size() > 0xffffffffu) != ZIP_OK ||
            zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            std::fprintf(stderr, "kxpackzip: cannot write %s\n", name.c_str());
            ok = false;
            break;
        }
    }
    // This also runs after a failed entry, so the file is closed before it is removed below.
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    if (!ok) {
        fs::remove(temp, ec);
        return 1;
    }
    fs::rename(temp, archive, ec);
    if (ec) {
        std::fprintf(stderr, "kxpackzip: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
