// The maker's signature on an update component: appended after the library's bytes (the loader
// ignores what follows the image) as the signature, its length (32-bit, little-endian) and "KSIG".
// RSA over SHA-256, verified against the public key of the update environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char kSignatureMagic[4] = {'K', 'S', 'I', 'G'};
constexpr uint32_t kMaxSignatureBytes = 1024;

// True when the file ends in a signature of the bytes before it that the key verifies.
bool VerifyComponentSignature(const std::string& path);
bool VerifySignedBytes(const std::string& bytes, const std::vector<uint8_t>& publicKeyBlob);
// The product's public key (a CryptoAPI PUBLICKEYBLOB).
const std::vector<uint8_t>& ProductSignatureKey();
