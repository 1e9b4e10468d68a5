/*
 * Decides whether a library file is covered by a valid signature. A built-in master key vouches
 * for key files, the keys imported from them vouch for signature files, and a signature file lists
 * SHA-1 digests of the files beside or below it. MUT_fileIsSigned first looks in signed_files,
 * then imports the key and signature files found near the file and looks again. Imported keys and
 * checked files are kept in two maps shared by the functions, so a key must be imported before the
 * signatures made with it.
 */
#include "main/mut_signed.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/mfo_file.h"
#include "mut/mut_crypto.h"

namespace {

using Verifier = Mut::SignatureVerifier;

// A failure of the cryptographic library: the import fails.
struct CryptoFailed {};

// The master key: DER SubjectPublicKeyInfo of a 2048-bit RSA key.
const char* const kMasterKey =
    "30820120300D06092A864886F70D01010105000382010D00308201080282010100B6DDA81260F49A5E5730802660DB"
    "15FB8A18CCAD2CB292567AF5CC5EB0E9F6995578762C8D5203C8A675DE76128E9378E9B936F82B7E111121AA326AE6"
    "396C44670368C46EE76862A2D0DFA4E2A575847C8A4EA7612B99989740BEF66A09ED931E15BCB0392A3CBDC3AC02EF"
    "61DA491EA202CB32D50F147EEFC22164D4D07B2C9EA356909DC3E4167D5C1F37FFA88CD9BACA149A8D7343B657F407"
    "EA3B90C4BE2477E4BFEA7CDCCB8DA2A0772061587A958AAC788D3E4EF93C423377D693D9B88AC5051FE4F27FEADC07"
    "A742DC6A343128FABABBC41CCEE890C565404843D7B134F13C4D64DE274A7FF84D8B204EDC2EC2F4A1761D6FD6EF89"
    "1402A6591710C1020111";

// A 2048-bit RSA signature is 2048 / 8 = 256 bytes long; both signature files and key certificates
// are held to this length.
constexpr size_t kSignatureBytes = 256;

// The imported keys by their DER form.
std::map<std::string, std::unique_ptr<Verifier>> imported_keys;
// The files found signed, with what identified them when their digest was
// checked: a file replaced or changed since is checked again.
struct FileId {
    dev_t dev;
    ino_t ino;
    off_t size;
    time_t mtime;
    // The nanoseconds tell apart two writes within the same second that leave the size unchanged.
    long mtimeNsec;
    bool operator==(const FileId& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime == o.mtime &&
               mtimeNsec == o.mtimeNsec;
    }
};
std::map<std::string, FileId> signed_files;

bool file_id(const std::string& path, FileId& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    return true;
}

// An entry counts while the file's identity is unchanged. A stale entry is erased, so that
// MUT_fileIsSigned goes on to import and hash again.
bool still_signed(const std::string& path) {
    auto it = signed_files.find(path);
    if (it == signed_files.end()) return false;
    FileId now;
    if (file_id(path, now) && now == it->second) return true;
    signed_files.erase(it);
    return false;
}

// The key is decoded at the first call and then kept. If that throws, the static stays
// uninitialised and the next call tries again.
Verifier& master() {
    static std::unique_ptr<Verifier> v = [] {
        const Mut::CryptoCodec& codec = Mut::cryptoCodec();
        std::string der;
        std::unique_ptr<Verifier> key;
        if (!codec.hexDecode(kMasterKey, der) || !codec.rsaVerifier(der, key)) throw CryptoFailed();
        return key;
    }();
    return *v;
}

bool verify(Verifier& v, const std::string& message, const std::string& signature) {
    const int r = v.verify(message, signature);
    // A negative result is a failure of the library, not a mismatch, and ends the whole import
    // instead of letting the next key be tried.
    if (r < 0) throw CryptoFailed();
    return r == 1;
}

// realpath resolves symbolic links and needs an existing file; the empty result stands for
// failure.
std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return std::string();
    return buf;
}

// Gives "/lib" for "/lib/a.kx", "/" for "/a.kx" and "." for a name without a slash.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Restores the working folder when it goes out of scope.
struct KeepCwd {
    std::string saved;
    KeepCwd() {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) saved = buf;
    }
    ~KeepCwd() {
        if (!saved.empty() && chdir(saved.c_str()) != 0) {
        }
    }
};

std::string file_digest(const std::string& name) {
    std::string hex;
    if (!Mut::cryptoCodec().sha1FileHex(name, hex)) throw CryptoFailed();
    return hex;
}

bool import_signature_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line, message;
    std::map<std::string, std::string> entries;
    bool ended = false;
    while (std::getline(in, line)) {
        // A line of at most 9 characters or one starting with '-' ends the digest list; what
        // follows it is the base64 signature.
        if (line.size() <= 9 || line[0] == '-') {
            ended = true;
            break;
        }
        // A digest line has 40 hex digits, a space and a name of at least one character from
        // column 41. A line of another shape rejects the whole file.
        if (line.size() > 41 && line[40] == ' ') {
            entries[line.substr(41)] = line.substr(0, 40);
            // The signed message is rebuilt from the digest lines, each with the newline getline
            // removed; changing a byte here would make the signature fail.
            message += line;
            message += '\n';
            continue;
        }
        return false;
    }
    std::string rest;
    if (ended) {
        std::string more;
        while (std::getline(in, more)) rest += more + "\n";
    }
    std::string signature;
    if (!Mut::cryptoCodec().base64Decode(rest, signature)) throw CryptoFailed();
    if (signature.size() != kSignatureBytes) return false;
    bool accepted = false;
    // A single matching key is enough; with no key imported yet, the signature file is refused.
    for (const auto& key : imported_keys)
        if (verify(*key.second, message, signature)) {
            accepted = true;
            break;
        }
    if (!accepted) return false;
    // Names in the list are relative to the signature file's folder, so the process moves there to
    // stat and hash them. keep is created before the chdir and returns to the old folder on every
    // exit, including a throw from file_digest.
    KeepCwd keep;
    if (path.find('/') != std::string::npos && chdir(folder_of(path).c_str()) != 0) return false;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    // The map is keyed by absolute path: the entry "a/b.kx" of "/lib/libcode.sig" is stored as
    // "/lib/a/b.kx", the form in which canonical() looks it up.
    const std::string base = std::string(buf) + "/";
    for (const auto& e : entries) {
        // The identity is taken before the digest: a file changed while it
        // is hashed no longer matches it afterwards.
        FileId id;
        if (file_id(e.first, id) && file_digest(e.first) == e.second)
            signed_files[base + e.first] = id;
        else std::fprintf(stderr, "%s: hash values differ!\n", e.first.c_str());
    }
    // True means that the signature was accepted; entries that did not match were reported and
    // left out, while the others were recorded.
    return true;
}

bool import_key_cert(const std::string& path) {
    const Mut::CryptoCodec& codec = Mut::cryptoCodec();
    std::string bytes;
    if (!codec.hexDecodeFile(path, bytes)) throw CryptoFailed();
    std::unique_ptr<Verifier> key;
    std::string der, rest;
    // The decoded certificate holds the key's DER form followed by the master key's signature over
    // that form, of which the first 256 bytes of rest are used.
    if (!codec.splitKeyCert(bytes, key, der, rest)) throw CryptoFailed();
    if (rest.size() < kSignatureBytes) return false;
    const std::string signature = rest.substr(0, kSignatureBytes);
    if (!verify(master(), der, signature)) return false;
    // Importing a key again keeps the verifier already in the map.
    imported_keys.emplace(der, std::move(key));
    return true;
}

// The import's result is not passed on; MUT_fileIsSigned sees success through signed_files.
void import_if_there(const std::string& path, bool key) {
    if (!MFO_file_exist(path.c_str())) return;
    if (key) MUT_importKeyCert(path.c_str());
    else MUT_importSignatureFile(path.c_str());
}

// An import of path with the master key at hand; false when there is no
// path or the cryptography fails or is missing.
bool import_with_master(const char* path, bool (*import)(const std::string&)) {
    try {
        // Called first so that an unusable master key or missing cryptography fails the import
        // before path is opened.
        master();
        return path && import(path);
    } catch (const CryptoFailed&) {
        return false;
    } catch (const Mut::CryptoUnavailable&) {
        return false;
    }
}

}  // namespace

bool MUT_importKeyCert(const char* path) { return import_with_master(path, import_key_cert); }

bool MUT_importSignatureFile(const char* path) {
    return import_with_master(path, import_signature_file);
}

// Drops the digest results but not the imported keys, so signature files can be imported again
// without their key files.
void MUT_forget_signed_files() { signed_files.clear(); }

bool MUT_fileIsSigned(const char* path) {
    if (!path) return false;
    std::string p = path;
    if (p.size() > 4096) return false;
    const size_t hash = p.find_last_of('#');
    // A suffix from the last '#' on is not part of the file name: "lib.kx#3" is checked as
    // "lib.kx".
    if (hash != std::string::npos) p.erase(hash);
    const std::string file = canonical(p);
    if (file.empty()) return false;
    if (still_signed(file)) return true;
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    // The dot must lie in the file name itself; in "/lib.d/x" it belongs to the folder, and no
    // files named after x are tried.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        // At each place the key comes before the signature file, which is accepted only with a key
        // already imported. For "/lib/a/x.kx" the order is x.key and x.sig in "/lib/a", then
        // libsig.key and libcode.sig there, then the same pair in "/lib".
        import_if_there(file.substr(0, dot) + ".key", true);
        import_if_there(file.substr(0, dot) + ".sig", false);
    }
    const std::string folder = folder_of(file);
    import_if_there(folder + "/libsig.key", true);
    import_if_there(folder + "/libcode.sig", false);
    const std::string above = folder_of(folder);
    import_if_there(above + "/libsig.key", true);
    import_if_there(above + "/libcode.sig", false);
    return still_signed(file);
}
