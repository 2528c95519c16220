// Byte builders for tag fixtures and a scratch folder that cleans up after itself.
#include "TagFixtures.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Builds ID3v2 tags as raw bytes, takes tagged files apart again and gives tests a temporary
// directory to work in. Small builders return byte vectors that Cat joins: text or comment bodies
// go into a frame builder, the frames go into Tag, and audio bytes can follow. In the other
// direction, Frames23 and AfterTag split file bytes by the size in the tag header. The builders
// check neither ids nor lengths, so malformed input comes out as malformed bytes.
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(uint8_t value, size_t count) {
    return Bytes(count, value);
}

Bytes BigEndian32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Spreads the value over four bytes of seven bits each, so no byte has its top bit set. 200
// becomes 00 00 01 48, since 200 = 1 * 128 + 72. Bits above the 28th are dropped.
Bytes Syncsafe(uint32_t v) {
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}

Bytes Latin1(const std::string& text) {
    return Cat({{0}, Str(text)});
}

// Writes encoding byte 1, a little-endian byte order mark, the characters and a two-byte
// terminator. Each char is widened with a zero high byte, so only ASCII comes out right.
Bytes Utf16(const std::string& ascii) {
    Bytes out = {1, 0xFF, 0xFE};
    for (char c : ascii) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Unlike Utf16, adds neither an encoding byte nor a terminator. Encoding 1 gives a byte order mark
// and little-endian units; any other value gives big-endian units with no mark. U+20AC becomes FF
// FE AC 20 or 20 AC.
Bytes Wide(uint8_t encoding, const std::wstring& text) {
    Bytes out;
    if (encoding == 1)
        out = {0xFF, 0xFE};
    for (wchar_t c : text) {
        const uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t((c >> 8) & 0xFF);
        if (encoding == 1)
            out.insert(out.end(), {lo, hi});
        else
            out.insert(out.end(), {hi, lo});
    }
    return out;
}

Bytes Unsynchronise(const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        // A zero goes in after FF when the next byte is 0 or at least E0, or when FF ends the
        // data. FF E0 becomes FF 00 E0, FF 00 becomes FF 00 00, and FF 41 stays as it is.
        if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0 || data[i + 1] >= 0xE0))
            out.push_back(0);
    }
    return out;
}

Bytes Compress(const Bytes& data) {
    Bytes out(compressBound(uLong(data.size())));
    // On input n is the room available, on return the length written, so the buffer starts at
    // zlib's worst case and is trimmed afterwards.
    uLongf n = uLongf(out.size());
    if (compress2(out.data(), &n, data.data(), uLong(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib refused the fixture");
    out.resize(n);
    return out;
}

// Differs from Frame24 only in storing the size as a plain 32-bit number. The two agree up to 127
// bytes; 200 is 00 00 00 C8 here but 00 00 01 48 there.
Bytes FramePlain24(const std::string& id, const Bytes& data) {
    return Cat({Str(id), BigEndian32(uint32_t(data.size())), {0, 0}, data});
}

Bytes Comm(const std::string& description, const std::string& text, const std::string& language) {
    return Cat({{0}, Str(language), Str(description), {0}, Str(text)});
}

Bytes Frame22(const std::string& id, const Bytes& data) {
    const uint32_t n = uint32_t(data.size());
    return Cat({Str(id), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
}

Bytes Frame23(const std::string& id, const Bytes& data, uint8_t status, uint8_t format) {
    return Cat({Str(id), BigEndian32(uint32_t(data.size())), {status, format}, data});
}

Bytes Frame24(const std::string& id, const Bytes& data, uint8_t status, uint8_t format) {
    return Cat({Str(id), Syncsafe(uint32_t(data.size())), {status, format}, data});
}

Bytes Tag(uint8_t version, uint8_t flags, const Bytes& frames, size_t padding) {
    // The stored size covers frames and padding, but not the ten-byte header or the footer.
    const uint32_t size = uint32_t(frames.size() + padding);
    Bytes out = Cat({Str("ID3"), {version, 0, flags}, Syncsafe(size), frames, Repeat(0, padding)});
    // Flag 0x10 announces a footer, which repeats the header's fields after the reversed marker
    // "3DI".
    if (flags & 0x10)
        out = Cat({out, Str("3DI"), {version, 0, flags}, Syncsafe(size)});
    return out;
}

FieldMap FieldsOf(const TID3v2& t) {
    return {{"Title", t.Title()},       {"Artist", t.Artist()},
            {"Album", t.Album()},       {"Track", std::to_string(t.Track())},
            {"Year", t.Year()},         {"Genre", t.Genre()},
            {"Comment", t.Comment()},   {"Composer", t.Composer()},
            {"Encoder", t.Encoder()},   {"Copyright", t.Copyright()},
            {"Language", t.Language()}, {"Link", t.Link()}};
}

// Returns each frame with its ten-byte header still attached, or nothing unless the file starts
// with a version 3 tag.
std::vector<Bytes> Frames23(const Bytes& file) {
    std::vector<Bytes> frames;
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3' || file[3] != 3)
        return frames;
    const size_t end =
        std::min(file.size(), size_t(10) + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]));
    size_t pos = 10;
    // A zero where an id should start marks padding. The bound also keeps end - pos - 10 below
    // from wrapping round.
    while (pos + 10 <= end && file[pos] != 0) {
        const size_t size =
            (size_t(file[pos + 4]) << 24) | (file[pos + 5] << 16) | (file[pos + 6] << 8) | file[pos + 7];
        if (size > end - pos - 10)
            break;
        frames.emplace_back(file.begin() + pos, file.begin() + pos + 10 + size);
        pos += 10 + size;
    }
    return frames;
}

Bytes AfterTag(const Bytes& file) {
    if (file.size() < 10)
        return file;
    // Clamped to the file length, so a tag that claims more bytes than exist leaves an empty
    // result.
    const size_t end =
        std::min(file.size(), size_t(10) + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]));
    return Bytes(file.begin() + end, file.end());
}

Bytes Audio(size_t count) {
    Bytes out(count);
    // The fixed seed makes the bytes repeatable, and a longer run begins with the same bytes as a
    // shorter one.
    uint32_t x = 12345;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = uint8_t('a' + (x >> 16) % 26);  // lower case only: never "ID3" or "TAG"
    }
    return out;
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    // When one side is a prefix of the other, i stops at the shorter length and that side is
    // reported as "end".
    auto at = [i](const Bytes& b) { return i < b.size() ? std::to_string(b[i]) : std::string("end"); };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << i << ": " << at(actual) << " instead of "
                                         << at(expected);
}

bool Contains(const Bytes& hay, const Bytes& needle, size_t* at) {
    const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    if (it == hay.end())
        return false;
    if (at)
        *at = size_t(it - hay.begin());
    return true;
}

TempFolder::TempFolder() {
    static int counter = 0;
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The process id keeps concurrent test runs apart, and the counter separates folders within
    // one run.
    path_ = std::string(base) + "id3test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (!CreateDirectoryA(path_.c_str(), nullptr))
        throw std::runtime_error("cannot create " + path_);
}

TempFolder::~TempFolder() {
    for (const std::string& name : Names()) {
        const std::string file = File(name);
        // DeleteFileA refuses read-only files, so the attribute is cleared first. The directory
        // can be removed only once it is empty.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
    }
    RemoveDirectoryA(path_.c_str());
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string n = fd.cFileName;
        if (n != "." && n != "..")
            names.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // The order of enumeration depends on the file system, so sorting gives tests a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!in)
        return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
