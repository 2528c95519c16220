// Files the update tests publish: components compressed the way the update server keeps them, and
// signed with a key made for the test.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <string>
#include <vector>

namespace updatetest {

// The file in the LZ format the system's expansion functions read ("SZDD"); every byte is stored as a
// literal, which the format allows.
std::string SzddCompress(const std::string& bytes, char lastNameCharacter = 'L');

// A signing key made for one test; its public half is what the program is told to trust.
class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;
    std::vector<uint8_t> PublicKey() const;
    // The bytes followed by their signature, its length and "KSIG".
    std::string Sign(const std::string& bytes) const;

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTKEY key_ = 0;
};

}  // namespace updatetest
