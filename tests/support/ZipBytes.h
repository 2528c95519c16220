// Zip archives made in code, stored or deflated, as a packer writes them. The test that includes this
// links zlib from the dependency cache.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Builds a complete zip archive in memory and returns it as a byte string. Each entry becomes a
// local header, its name and its body in the output, while a matching directory record grows in a
// second string. That directory is appended after the last entry, followed by the end record,
// which tells a reader where the directory starts. Numbers pass through one little-endian writer.
struct ZipEntry {
    std::string name;
    std::string data;
    bool deflated;
};

// Writes the lowest byte first: 0x04034b50 in 4 bytes gives 50 4b 03 04. Bits above the requested
// width are dropped, and the width must not exceed 4.
inline void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

inline std::string ZipBytes(const std::vector<ZipEntry>& entries) {
    std::string out, central;
    for (const ZipEntry& e : entries) {
        std::string body = e.data;
        if (e.deflated) {
            z_stream z = {};
            // Negative window bits give raw deflate without the zlib header and trailer, as zip
            // requires.
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            // With room for the worst case, one deflate call with Z_FINISH completes the stream;
            // the surplus is cut off afterwards.
            body.assign(deflateBound(&z, static_cast<uLong>(e.data.size())), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = static_cast<uInt>(e.data.size());
            z.next_out = reinterpret_cast<Bytef*>(&body[0]);
            z.avail_out = static_cast<uInt>(body.size());
            deflate(&z, Z_FINISH);
            body.resize(z.total_out);
            deflateEnd(&z);
        }
        // Taken over the uncompressed data, also for deflated entries.
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        // Read before the local header is appended, because the directory must point at that
        // header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // These 26 bytes are identical in both headers, so one lambda keeps them in step.
        auto common = [&](std::string& s) {
            PutLe(s, 20, 2);                      // version needed
            PutLe(s, 0, 2);                       // flags
            PutLe(s, e.deflated ? 8 : 0, 2);      // method
            PutLe(s, 0, 4);                       // time and date
            PutLe(s, crc, 4);
            PutLe(s, static_cast<uint32_t>(body.size()), 4);
            PutLe(s, static_cast<uint32_t>(e.data.size()), 4);
            PutLe(s, static_cast<uint32_t>(e.name.size()), 2);
            PutLe(s, 0, 2);                       // extra
        };
        PutLe(out, 0x04034b50, 4);
        common(out);
        out += e.name + body;
        PutLe(central, 0x02014b50, 4);
        PutLe(central, 20, 2);                    // made by
        common(central);
        PutLe(central, 0, 2);                     // comment
        PutLe(central, 0, 2);                     // disk
        PutLe(central, 0, 2);                     // internal attributes
        PutLe(central, 0, 4);                     // external attributes
        PutLe(central, offset, 4);
        central += e.name;
    }
    const uint32_t centralAt = static_cast<uint32_t>(out.size());
    out += central;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, static_cast<uint32_t>(central.size()), 4);
    PutLe(out, centralAt, 4);
    PutLe(out, 0, 2);
    return out;
}

}  // namespace testsupport
