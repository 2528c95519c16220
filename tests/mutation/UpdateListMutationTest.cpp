// Mutated input for the update list and the signature on update components: neither may hang or
// crash, and what they accept must be backed by the bytes.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "Mutation.h"
#include "TestSupport.h"
#include "update/ComponentSignature.h"
#include "update/UpdateList.h"

using namespace mutation;

namespace {

// Runs mutated bytes through two parsers, the update list reader and the component signature
// check, and judges each answer against the bytes it came from. Seeds go to RunParsers, which
// calls a lambda that returns a Refused, Accepted or Wrong verdict. The tallies of both runs are
// joined and judged once at the end.
Seed TextSeed(const std::string& name, const std::string& text) { return {name, Bytes(text.begin(), text.end()), {}}; }

std::string Lower(std::string text) {
    // The unsigned char parameter matters: mutated bytes above 127 would reach tolower as negative
    // values, which is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(UpdateMutation, UpdateListAndComponentSignature) {
    // The seeds vary line ends, key case and key position. 4294967296 is 2^32, one more than a
    // uint32_t holds, and the long seed starts its key at offset 2041.
    const std::vector<Seed> listSeeds = {
        TextSeed("list", "Other=1,1,1,1\r\nTressikktrtr=1.1,2.1.0.15,34567,1234567\r\n"),
        TextSeed("list, key in other letters", "tressikKTRTR=10.20.30,1.1,1,4294967296\n"),
        TextSeed("list, long", std::string(2040, '#') + "\nTressikktrtr=1,1,1,1\n"),
    };
    testsupport::TempFolder folder;
    std::vector<Tally> tallies = RunParsers(listSeeds, InputsPerParser(), folder.Path(), {{"update list", [](const Bytes& in, const std::string&) {
        const std::string text(in.begin(), in.end());
        TComponentLine line;
        if (!FindComponentLine(text, "Tressikktrtr", line)) return Verdict::Refused();
        // The line must be there, with its key, inside the part of the list that is read.
        const std::string read = Lower(text.substr(0, kUpdateListMaxBytes));
        // Both sides are lower-cased because a key in other letters may match too.
        if (read.find("tressikktrtr=") == std::string::npos) return Verdict::Wrong("a line that is not in the list");
        if (read.find(Lower(line.Protocol)) == std::string::npos) return Verdict::Wrong("a protocol that is not there");
        uint32_t size = 0, sum = 0;
        // A size that cannot be read is fine; one reported as read must lie in
        // 1..kComponentMaxBytes.
        if (ReadComponentSize(line.Size, size) && (size == 0 || size > kComponentMaxBytes))
            return Verdict::Wrong("a download size of " + std::to_string(size));
        // These results are not judged; the calls only have to return on whatever fields were
        // accepted.
        ReadByteSum(line.ByteSum, sum);
        DecideUpdate(line, "1.0", "1.0.0.0");
        return Verdict::Accepted();
    }}});

    // A key made for the run signs one blob; nothing but that blob may verify.
    HCRYPTPROV provider = 0;
    HCRYPTKEY key = 0;
    // CRYPT_VERIFYCONTEXT keeps the key out of any stored container, and PROV_RSA_AES offers
    // SHA-256.
    ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptGenKey(provider, AT_SIGNATURE, (1024u << 16) | CRYPT_EXPORTABLE, &key));
    DWORD blobSize = 0;
    // A null buffer asks only for the size.
    ASSERT_TRUE(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &blobSize));
    std::vector<uint8_t> publicKey(blobSize);
    ASSERT_TRUE(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, publicKey.data(), &blobSize));
    const std::string payload = "MZ component bytes for the signature run";
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(payload.data()), DWORD(payload.size()), 0));
    DWORD signatureSize = 0;
    ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &signatureSize));
    std::string signature(signatureSize, '\0');
    ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, reinterpret_cast<BYTE*>(&signature[0]), &signatureSize));
    CryptDestroyHash(hash);
    // Layout: payload, signature, its length as four little-endian bytes, then the KSIG mark. With
    // 40 payload bytes and a 128-byte signature the length field is at 168, which is size() - 8.
    const std::string signedBlob =
        payload + signature + std::string(reinterpret_cast<const char*>(&signatureSize), 4) + "KSIG";
    Seed blobSeed{"signed component", Bytes(signedBlob.begin(), signedBlob.end()),
                  {{signedBlob.size() - 8, SizeField::Le32}}};
    // Without this check, a verifier that refused everything would pass the run below.
    ASSERT_TRUE(VerifySignedBytes(signedBlob, publicKey));
    std::vector<Tally> signatureTallies = RunParsers({blobSeed}, InputsPerParser(), folder.Path(), {{"component signature", [&](const Bytes& in, const std::string&) {
        const std::string bytes(in.begin(), in.end());
        if (!VerifySignedBytes(bytes, publicKey)) return Verdict::Refused();
        // A mutation can leave the blob as it was, so only accepted bytes that differ are wrong.
        if (bytes != signedBlob) return Verdict::Wrong("a changed component verified");
        return Verdict::Accepted();
    }}});
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    tallies.insert(tallies.end(), signatureTallies.begin(), signatureTallies.end());
    ExpectNothingWrong(tallies);
}

}  // namespace
