// Signed library files in the real kernel: certificates made with the test
// master key (tests/fixtures/signing), signature files beside the library
// files, and kalix -P L reading them in plain mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kalix_pipe.h"

namespace {

using Signer = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Signer;

// Without KALIX_FIXTURES the path is relative, so the tests then have to start in the folder that
// contains tests/.
std::string fixtures() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return f ? f : "tests/fixtures";
}

CryptoPP::AutoSeededRandomPool rng;

// The hex file decodes to the bare RSA private key structure, which is why BERDecodePrivateKey is
// called directly; the general BERDecode would expect an algorithm header around it. The decoder
// skips line breaks in the hex text.
CryptoPP::RSA::PrivateKey masterKey() {
    std::string der;
    CryptoPP::FileSource((fixtures() + "/signing/master_private.hex").c_str(), true,
                         new CryptoPP::HexDecoder(new CryptoPP::StringSink(der)));
    CryptoPP::RSA::PrivateKey key;
    CryptoPP::StringSource src(der, true);
    key.BERDecodePrivateKey(src, false, der.size());
    return key;
}

// Returns the raw signature bytes without the message, since SignerFilter leaves the message out
// by default; callers join the two themselves. A 2048-bit key gives 256 bytes.
std::string sign(const CryptoPP::RSA::PrivateKey& key, const std::string& message) {
    Signer signer(key);
    std::string sig;
    CryptoPP::StringSource(message, true,
                           new CryptoPP::SignerFilter(rng, signer, new CryptoPP::StringSink(sig)));
    return sig;
}

std::string hex(const std::string& bytes) {
    std::string h;
    CryptoPP::StringSource(bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(h), true));
    return h;
}

// SHA-1 as 40 upper-case hex digits. The case matters: OnlySignedFilesRunInPlainMode expects an
// entry with a lower-case digest to be refused.
std::string digest(const std::string& text) {
    std::string h;
    CryptoPP::SHA1 sha;
    CryptoPP::StringSource(text, true,
                           new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(h), true)));
    return h;
}

// The temporary stream closes at the end of the statement, so the text is flushed before a kalix
// started afterwards reads it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A library folder with its own signing key, certified by certifier.
struct SignedFolder {
    std::string path;
    // Signs libcode.sig in signEntries; its public half goes into libsig.key.
    CryptoPP::RSA::PrivateKey key;
    explicit SignedFolder(const CryptoPP::RSA::PrivateKey& certifier) {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/kxsigXXXXXX";
        path = mkdtemp(t);
        key.Initialize(rng, 2048, 17);
        CryptoPP::RSA::PublicKey pub(key);
        std::string der;
        CryptoPP::StringSink sink(der);
        pub.DEREncode(sink);
        // The certificate is one line of hex: the DER public key followed directly by the
        // certifier's signature over exactly those DER bytes. Passing a key other than the master
        // key here changes nothing but that signature.
        writeFile(path + "/libsig.key", hex(der + sign(certifier, der)) + "\n");
    }
    ~SignedFolder() {
        const std::string cmd = "rm -rf '" + path + "'";
        // Tests the result just to consume it; a folder that cannot be removed does not fail the
        // test.
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    // The signature file over the given entry lines.
    void signEntries(const std::vector<std::string>& lines, const std::string& separator = "-----") {
        // The signature covers the entry lines with their newlines, but not the separator line.
        // One entry "D a.kx" gives the message "D a.kx\n" and the file "D a.kx\n-----\n" followed
        // by the signature in base64. An empty separator leaves a blank line there.
        std::string message;
        for (const std::string& l : lines) message += l + "\n";
        std::string b64;
        // The encoder breaks its output every 72 characters and ends it with a newline, so 256
        // signature bytes become 344 characters on five lines.
        CryptoPP::StringSource(sign(key, message), true,
                               new CryptoPP::Base64Encoder(new CryptoPP::StringSink(b64)));
        writeFile(path + "/libcode.sig", message + separator + "\n" + b64);
    }
};

// Runs kalix on the input; with a library path of its own also with -P L
// (signed libraries only from the start), else with the shipped library.
std::string run(const std::string& input, const std::string& signedLib = "") {
    // The shipped library runs without -P L, so scripts using it turn the restriction on
    // themselves by starting with kSignedOnly.
    if (signedLib.empty()) return kxRunPipedArgs(KALIX_BIN, {"-S", "-l", fixtures() + "/../../lib"}, input);
    return kxRunPipedArgs(KALIX_BIN, {"-S", "-P", "L", "-l", signedLib}, input);
}

// The path goes into the kernel string unescaped, so it must not contain quotes or backslashes;
// the mkdtemp paths used here have none.
std::string readPlain(const std::string& file) { return "fread(\"" + file + "\", Plain);\n"; }

const std::string kSignedOnly = "_pref(SignedLibOnly = TRUE):\n";

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SignedFiles, OnlySignedFilesRunInPlainMode) {
    SignedFolder dir(masterKey());
    const std::string good = "x := 41 + 1:\nprint(\"signed ran\", x):\n";
    const std::string other = "print(\"other ran\"):\n";
    const std::string lower = "print(\"lower ran\"):\n";
    writeFile(dir.path + "/good.kx", good);
    writeFile(dir.path + "/second.kx", other);
    // Has the same text as second.kx, whose digest is listed. Its refusal therefore shows that a
    // file needs an entry under its own name, not merely a known digest.
    writeFile(dir.path + "/unsigned.kx", other);
    writeFile(dir.path + "/lower.kx", lower);
    writeFile(dir.path + "/changed.kx", other);
    std::string lowerDigest = digest(lower);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(lowerDigest.begin(), lowerDigest.end(), lowerDigest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The library's init file, signed from the folder above it.
    const std::string sysinit = slurp(fixtures() + "/../../lib/sysinit.kx");
    ASSERT_FALSE(sysinit.empty());
    // The folder must exist before writeFile, as ofstream creates no folders.
    ASSERT_EQ(mkdir((dir.path + "/lib").c_str(), 0755), 0);
    writeFile(dir.path + "/lib/sysinit.kx", sysinit);
    // Names are relative to the folder of libcode.sig, hence lib/sysinit.kx. Two scripts have
    // proper entries, lower.kx differs in digest case, changed.kx has the digest of another text,
    // and unsigned.kx is left out.
    dir.signEntries({digest(good) + " good.kx", digest(other) + " second.kx",
                     lowerDigest + " lower.kx", digest("something else") + " changed.kx",
                     digest(sysinit) + " lib/sysinit.kx"});
    const std::string out = run(readPlain(dir.path + "/good.kx") + readPlain(dir.path + "/second.kx") +
                                    readPlain(dir.path + "/unsigned.kx") +
                                    readPlain(dir.path + "/lower.kx") +
                                    readPlain(dir.path + "/changed.kx"),
                                dir.path + "/lib");
    EXPECT_EQ(out.find("Could not read system init file"), std::string::npos) << out;
    EXPECT_NE(out.find("\"signed ran\", 42"), std::string::npos) << out;
    EXPECT_NE(out.find("\"other ran\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"lower ran\""), std::string::npos) << out;
    EXPECT_NE(out.find("changed.kx: hash values differ!"), std::string::npos) << out;
    // unsigned.kx, lower.kx, changed.kx.
    size_t refusals = 0;
    for (size_t at = out.find("Secure kernel, permission denied"); at != std::string::npos;
         at = out.find("Secure kernel, permission denied", at + 1))
        ++refusals;
    // The exact count matters because second.kx prints the same text as unsigned.kx and changed.kx
    // would, so the output alone could not tell which of them ran.
    EXPECT_EQ(refusals, 3u) << out;
}

// A file changed after it was found signed is checked again, and refused.
TEST(SignedFiles, ChangedFilesAreCheckedAgain) {
    SignedFolder dir(masterKey());
    const std::string text = "print(\"original\"):\n";
    writeFile(dir.path + "/a.kx", text);
    dir.signEntries({digest(text) + " a.kx"});
    const std::string file = dir.path + "/a.kx";
    // Both reads happen in one kernel session with the shell overwriting the file in between, so
    // an acceptance remembered from the first read would let the second through. After C++ and
    // kernel unescaping, echo writes print("tampered"): to the file.
    const std::string out =
        run(kSignedOnly + readPlain(file) + "system(\"echo 'print(\\\"tampered\\\"):' > " + file +
            "\"):\n" + readPlain(file));
    // Proves the first read was accepted, so the later refusal comes from the change and not from
    // a bad setup.
    EXPECT_NE(out.find("\"original\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"tampered\""), std::string::npos) << out;
    EXPECT_NE(out.find("a.kx: hash values differ!"), std::string::npos) << out;
    EXPECT_NE(out.find("Secure kernel, permission denied"), std::string::npos) << out;
}

TEST(SignedFiles, KeysNotCertifiedByTheMasterAreRefused) {
    CryptoPP::RSA::PrivateKey stranger;
    stranger.Initialize(rng, 2048, 17);
    // The folder's key still signs the entries correctly; it is the certificate in libsig.key that
    // does not lead back to the master key.
    SignedFolder dir(stranger);
    const std::string text = "print(\"ran\"):\n";
    writeFile(dir.path + "/a.kx", text);
    dir.signEntries({digest(text) + " a.kx"}, "");
    const std::string out = run(kSignedOnly + readPlain(dir.path + "/a.kx"));
    EXPECT_EQ(out.find("\"ran\""), std::string::npos) << out;
    EXPECT_NE(out.find("Secure kernel, permission denied"), std::string::npos) << out;
}

TEST(SignedFiles, StrayLinesInvalidateTheSignatureFile) {
    SignedFolder dir(masterKey());
    const std::string text = "print(\"ran\"):\n";
    writeFile(dir.path + "/a.kx", text);
    // The stray line is part of the signed message, so the signature matches and a.kx has a
    // correct entry; what is left to object to is the form of the extra line.
    dir.signEntries({digest(text) + " a.kx", "a stray line of text"});
    const std::string out = run(kSignedOnly + readPlain(dir.path + "/a.kx"));
    EXPECT_EQ(out.find("\"ran\""), std::string::npos) << out;
}

// Without kalix-crypto.so beside it the program says so, refuses signed
// files and encoded data with an error, and goes on.
TEST(SignedFiles, WithoutTheCryptoModuleTheKernelReportsAndGoesOn) {
    SignedFolder dir(masterKey());
    const std::string text = "print(\"ran\"):\n";
    writeFile(dir.path + "/a.kx", text);
    dir.signEntries({digest(text) + " a.kx"});
    const std::string bin = KALIX_BIN;
    // Keeps the trailing slash: "/b/kalix" gives "/b/". Without any slash, npos + 1 wraps to 0 and
    // the prefix is empty.
    const std::string from = bin.substr(0, bin.rfind('/') + 1);
    // Copies the program and its locale module but leaves kalix-crypto.so behind, which creates
    // the situation under test.
    const std::string copy = "cp '" + bin + "' '" + from + "kalix-locale.so' '" + dir.path + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    // cp keeps the file name, so KALIX_BIN has to end in "/kalix" for this path to exist.
    const std::string alone = dir.path + "/kalix";
    // Calls the pipe helper directly because run() starts KALIX_BIN, which is not the copy.
    const std::string out = kxRunPipedArgs(
        alone.c_str(), {"-S", "-l", fixtures() + "/../../lib"},
        kSignedOnly + readPlain(dir.path + "/a.kx") +
            "x := 5:\nt := stdlib::to64(x);\nstdlib::from64(\"H4sIAAAAAAAAA2NiYGBgYmBomAakWRgZWYGUgxQDBDAD2SJQNlANAycIF1cWJxYXZ6bngYVR\\n5BlBuAIiLoUQR1HDAsIZ+TkpQHFmqDhIHzMjIxCD7WRgBQDNZH/1lQAAAA==\\n\");\n"
            "print(\"still here\"):\n");
    EXPECT_NE(out.find("cannot open shared object file"), std::string::npos) << out;
    EXPECT_NE(out.find("kalix-crypto.so"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"ran\""), std::string::npos) << out;
    EXPECT_NE(out.find("Secure kernel, permission denied"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Can't write to file"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Illegal argument [stdlib::from64]"), std::string::npos) << out;
    // Printed by the last statement of the input, so the session outlived the refused file and the
    // errors before it.
    EXPECT_NE(out.find("\"still here\""), std::string::npos) << out;
}

}  // namespace
