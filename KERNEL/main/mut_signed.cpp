#include "main/mut_signed.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "io/mfo_file.h"

namespace {

using Verifier = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Verifier;

// The master key: DER SubjectPublicKeyInfo of a 2048-bit RSA key.
const char* const kMasterKey =
    "30820120300D06092A864886F70D01010105000382010D00308201080282010100B6DDA81260F49A5E5730802660DB"
    "15FB8A18CCAD2CB292567AF5CC5EB0E9F6995578762C8D5203C8A675DE76128E9378E9B936F82B7E111121AA326AE6"
    "396C44670368C46EE76862A2D0DFA4E2A575847C8A4EA7612B99989740BEF66A09ED931E15BCB0392A3CBDC3AC02EF"
    "61DA491EA202CB32D50F147EEFC22164D4D07B2C9EA356909DC3E4167D5C1F37FFA88CD9BACA149A8D7343B657F407"
    "EA3B90C4BE2477E4BFEA7CDCCB8DA2A0772061587A958AAC788D3E4EF93C423377D693D9B88AC5051FE4F27FEADC07"
    "A742DC6A343128FABABBC41CCEE890C565404843D7B134F13C4D64DE274A7FF84D8B204EDC2EC2F4A1761D6FD6EF89"
    "1402A6591710C1020111";

constexpr size_t kSignatureBytes = 256;

struct KeyLess {
    bool operator()(const std::unique_ptr<Verifier>& a, const std::unique_ptr<Verifier>& b) const {
        return a->GetKey().GetModulus() < b->GetKey().GetModulus();
    }
};

std::set<std::unique_ptr<Verifier>, KeyLess> imported_keys;
// The files found signed, with what identified them when their digest was
// checked: a file replaced or changed since is checked again.
struct FileId {
    dev_t dev;
    ino_t ino;
    off_t size;
    time_t mtime;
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

bool still_signed(const std::string& path) {
    auto it = signed_files.find(path);
    if (it == signed_files.end()) return false;
    FileId now;
    if (file_id(path, now) && now == it->second) return true;
    signed_files.erase(it);
    return false;
}

Verifier& master() {
    static std::unique_ptr<Verifier> v = [] {
        std::string der;
        CryptoPP::StringSource(kMasterKey, true,
                               new CryptoPP::HexDecoder(new CryptoPP::StringSink(der)));
        CryptoPP::RSA::PublicKey key;
        CryptoPP::StringSource src(der, true);
        key.BERDecode(src);
        return std::make_unique<Verifier>(key);
    }();
    return *v;
}

bool verify(Verifier& v, const std::string& message, const std::string& signature) {
    if (signature.size() != v.SignatureLength()) return false;
    return v.VerifyMessage(reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size(),
                           reinterpret_cast<const CryptoPP::byte*>(signature.data()),
                           signature.size());
}

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return std::string();
    return buf;
}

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
    CryptoPP::SHA1 sha;
    CryptoPP::FileSource(name.c_str(), true,
                         new CryptoPP::HashFilter(
                             sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
    return hex;
}

bool import_signature_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line, message;
    std::map<std::string, std::string> entries;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line.size() <= 9 || line[0] == '-') {
            ended = true;
            break;
        }
        if (line.size() > 41 && line[40] == ' ') {
            entries[line.substr(41)] = line.substr(0, 40);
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
    CryptoPP::StringSource(rest, true,
                           new CryptoPP::Base64Decoder(new CryptoPP::StringSink(signature)));
    if (signature.size() != kSignatureBytes) return false;
    bool accepted = false;
    for (const auto& key : imported_keys)
        if (verify(*key, message, signature)) {
            accepted = true;
            break;
        }
    if (!accepted) return false;
    KeepCwd keep;
    if (path.find('/') != std::string::npos && chdir(folder_of(path).c_str()) != 0) return false;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    const std::string base = std::string(buf) + "/";
    for (const auto& e : entries) {
        // The identity is taken before the digest: a file changed while it
        // is hashed no longer matches it afterwards.
        FileId id;
        if (file_id(e.first, id) && file_digest(e.first) == e.second)
            signed_files[base + e.first] = id;
        else std::fprintf(stderr, "%s: hash values differ!\n", e.first.c_str());
    }
    return true;
}

bool import_key_cert(const std::string& path) {
    std::string bytes;
    CryptoPP::FileSource(path.c_str(), true,
                         new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    CryptoPP::ByteQueue queue;
    queue.Put(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    CryptoPP::RSA::PublicKey key;
    key.BERDecode(queue);
    if (queue.MaxRetrievable() < kSignatureBytes) return false;
    std::string signature(kSignatureBytes, '\0');
    queue.Get(reinterpret_cast<CryptoPP::byte*>(&signature[0]), kSignatureBytes);
    std::string der;
    CryptoPP::StringSink sink(der);
    key.DEREncode(sink);
    if (!verify(master(), der, signature)) return false;
    imported_keys.insert(std::make_unique<Verifier>(key));
    return true;
}

void import_if_there(const std::string& path, bool key) {
    if (!MFO_file_exist(path.c_str())) return;
    if (key) MUT_importKeyCert(path.c_str());
    else MUT_importSignatureFile(path.c_str());
}

}  // namespace

bool MUT_importKeyCert(const char* path) {
    try {
        master();
        return path && import_key_cert(path);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}

bool MUT_importSignatureFile(const char* path) {
    try {
        master();
        return path && import_signature_file(path);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}

void MUT_forget_signed_files() { signed_files.clear(); }

bool MUT_fileIsSigned(const char* path) {
    if (!path) return false;
    std::string p = path;
    if (p.size() > 4096) return false;
    const size_t hash = p.find_last_of('#');
    if (hash != std::string::npos) p.erase(hash);
    const std::string file = canonical(p);
    if (file.empty()) return false;
    if (still_signed(file)) return true;
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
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
