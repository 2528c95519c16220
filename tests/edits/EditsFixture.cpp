// The hosted main window and the ramp fixtures of the edit-command tests.
#include "EditsFixture.h"

#include <algorithm>
#include <cstring>

#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"

namespace editstest {

namespace {

// Builds small PCM wave files in memory, opens them in the hosted form and reads sample values
// back from a wave file on disk, so a test can tell from the values which frames an edit kept,
// moved or removed. OpenRamp writes the bytes to a file and opens it; Select and WorkingFrames
// then act on the form's current document, so one must be open first. The two writers put the low
// byte first, the order RIFF files use.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string RampWave(uint32_t frames, uint16_t first) {
    const uint32_t dataBytes = frames * 2;
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 8 + 16 for the format chunk, 8
    // for the data header, then the samples. Ten frames give 36 + 20 = 56.
    Put32(s, 4 + 8 + 16 + 8 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, 8000);
    Put32(s, 16000);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    // The cast wraps at 65536, so a frame's value is unique only in ramps of up to 65536 frames.
    for (uint32_t i = 0; i < frames; ++i) Put16(s, static_cast<uint16_t>(first + i));
    return s;
}

std::vector<uint16_t> Frames(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<uint16_t> frames;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return frames;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            // The test on i + 1 drops a lone last byte, which is not a whole sample.
            for (size_t i = at + 8; i + 1 < end; i += 2)
                frames.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
            return frames;
        }
        // RIFF chunks are padded to an even length that their size does not count: a 5-byte chunk
        // moves at by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return frames;
}

TLoadedFilesInfoStruct* EditsTest::OpenRamp(uint32_t frames, const std::string& name) {
    const std::string path = files.WriteFile(name, RampWave(frames));
    if (form->OpenDocument(path).Failed()) return nullptr;
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    if (!document) return nullptr;
    // WorkingFrames reads the working file from disk, so the copy must have ended before a test
    // looks at it. A wait that fails gives null, like a failed open.
    if (!testsupport::PumpUntil([document] { return document->WorkspaceState != wsCopying; })) return nullptr;
    return document;
}

void EditsTest::Select(uint32_t a, uint32_t b) { form->State().FCurrentDocument->View->SetSelection(a, b); }

std::vector<uint16_t> EditsTest::WorkingFrames() { return Frames(form->State().FCurrentDocument->WorkingPath); }

}  // namespace editstest
