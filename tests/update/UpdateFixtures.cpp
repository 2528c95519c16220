// Files the update tests publish.
#include "UpdateFixtures.h"

#include <cstring>

namespace updatetest {

// Makes the bytes the update tests serve: contents wrapped as an SZDD file, and contents with an
// RSA signature appended. The tests sign first and compress second, so the signature travels
// inside the compressed file and comes out again on expansion.
std::string SzddCompress(const std::string& bytes, char lastNameCharacter) {
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out += 'A';
    out += lastNameCharacter;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    out.append(reinterpret_cast<const char*>(&size), 4);
    // Each round writes one flag byte and up to eight literals: 10 input bytes become 0xFF with 8
    // bytes, then 0x03 with the last 2. Empty input leaves just the header.
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const size_t n = bytes.size() - i < 8 ? bytes.size() - i : 8;
        out += static_cast<char>((1u << n) - 1);  // a set bit: the next byte is a literal
        out.append(bytes, i, n);
    }
    return out;
}

TestSigner::TestSigner() {
    if (CryptAcquireContextA(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        CryptGenKey(provider_, AT_SIGNATURE, (1024u << 16) | CRYPT_EXPORTABLE, &key_);
}

TestSigner::~TestSigner() {
    if (key_) CryptDestroyKey(key_);
    if (provider_) CryptReleaseContext(provider_, 0);
}

std::vector<uint8_t> TestSigner::PublicKey() const {
    DWORD size = 0;
    // The call without a buffer only reports the size needed; the second one fills the blob.
    if (!CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, nullptr, &size)) return {};
    std::vector<uint8_t> blob(size);
    if (!CryptExportKey(key_, 0, PUBLICKEYBLOB, 0, blob.data(), &size)) return {};
    blob.resize(size);
    return blob;
}

std::string TestSigner::Sign(const std::string& bytes) const {
    HCRYPTHASH hash = 0;
    std::string signature;
    if (CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)) {
        DWORD size = 0;
        if (CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &size)) {
            signature.resize(size);
            if (!CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, reinterpret_cast<BYTE*>(&signature[0]), &size))
                signature.clear();
        }
    }
    if (hash) CryptDestroyHash(hash);
    const uint32_t length = static_cast<uint32_t>(signature.size());
    // The trailer ends the file so that it can be read backwards: mark, length, signature. If
    // signing failed, the length is 0.
    return bytes + signature + std::string(reinterpret_cast<const char*>(&length), 4) + "KSIG";
}

}  // namespace updatetest
