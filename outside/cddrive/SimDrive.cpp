// Simulated drives and recorders described by an INI file (see CdDrive.h).
#include "CdDrive.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace cddrive {
namespace {

using Section = std::map<std::string, std::string>;

// The cast matters because tolower is undefined for negative values, which a plain char can hold
// for non-ASCII text.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Sections in file order; keys in lower case. Read once per layer, so a test may rewrite the file
// between engine sessions without stale caches.
std::vector<std::pair<std::string, Section>> ReadIni(const std::string& path) {
    // A vector and not a map, so the drives keep the file's order and two sections of the same
    // name stay separate.
    std::vector<std::pair<std::string, Section>> sections;
    // If the file cannot be opened the loop ends at once, and the layer simply has no drives.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Comments are recognised only at the start of a line; a semicolon after a value belongs
        // to the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            sections.emplace_back(Trim(line.substr(1, line.size() - 2)), Section());
            continue;
        }
        size_t eq = line.find('=');
        // Lines without an equals sign, and keys before the first section header, are ignored.
        if (eq == std::string::npos || sections.empty()) continue;
        // The split is at the first equals sign, so a value may contain more of them. A key
        // repeated within one section keeps its last value.
        sections.back().second[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    return sections;
}

// Keys must be passed in lower case, as ReadIni stores them. A key that is present but empty
// returns the empty text, not the fallback.
std::string Get(const Section& s, const char* key, const std::string& fallback = std::string()) {
    auto it = s.find(key);
    return it == s.end() ? fallback : it->second;
}

// Unlike Get, an empty value also takes the fallback. Text that does not start with a number gives
// 0.
uint32_t GetNumber(const Section& s, const char* key, uint32_t fallback) {
    std::string v = Get(s, key);
    return v.empty() ? fallback : uint32_t(std::strtoul(v.c_str(), nullptr, 10));
}

class SimLayer;

// Writes one disc image. Open creates image.bin.part, BeginTrack records where a track starts,
// Write appends blocks at the set pace, and Finish writes the cue sheet and renames the data file.
// Destruction without a successful Finish deletes the partial file.
class SimWriter : public ImageWriter {
public:
    SimWriter(SimLayer& layer, char letter, std::string folder, uint32_t blocksPerSecond)
        : layer_(layer), letter_(letter), folder_(std::move(folder)), blocksPerSecond_(blocksPerSecond) {}
    ~SimWriter() override;
    bool Open();
    bool BeginTrack(uint8_t number) override;
    bool Write(const uint8_t* blocks, uint32_t count) override;
    bool Finish() override;

private:
    std::string Path(const char* name) const { return folder_ + "\\" + name; }
    // The destructor can still log through this reference, so the layer must outlive the writer.
    SimLayer& layer_;
    char letter_;
    std::string folder_;
    uint32_t blocksPerSecond_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<std::pair<uint8_t, uint32_t>> starts_;  // track number, first block
    uint32_t blocks_ = 0;
    // Tick count taken in Open, from which Write measures its pace.
    ULONGLONG began_ = 0;
    bool finished_ = false;
};

// The state comes from the INI section when the layer is built and does not change afterwards. The
// tray and transport calls only log, so after Eject the media is still reported as present.
class SimDrive : public Drive {
public:
    SimDrive(SimLayer& layer, char letter, const Section& s);
    char Letter() const override { return letter_; }
    std::string Description() const override { return description_; }
    // The first listed speed is taken as the maximum without sorting, so the INI must put the
    // fastest first.
    uint32_t MaxWriteSpeed() const override { return speeds_.empty() ? 0 : speeds_.front(); }
    bool MediaPresent() override { return media_; }
    bool Ready() override { return ready_; }
    // Needs a disc but not readiness, so a drive with Ready=0 still reports its tracks while
    // ReadAudio refuses.
    bool ReadToc(Toc& toc) override {
        if (!media_) return false;
        toc = toc_;
        return true;
    }
    bool ReadAudio(uint32_t start, uint32_t count, uint8_t* out) override;
    bool Play(uint32_t start, uint32_t end) override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool LockTray(bool lock) override;
    bool Eject() override;
    std::unique_ptr<ImageWriter> OpenWriter(uint32_t speed) override;
    std::string ImageFolder() const override { return speeds_.empty() ? std::string() : image_; }

private:
    void Log(const std::string& what);
    SimLayer& layer_;
    char letter_;
    std::string description_;
    std::vector<uint32_t> speeds_;
    bool media_, ready_;
    Toc toc_;
    std::string image_;
    uint32_t pace_;
    uint32_t readPace_;
};

class SimLayer : public Layer {
public:
    explicit SimLayer(const std::string& iniPath) {
        for (auto& [name, section] : ReadIni(iniPath)) {
            std::string lower = Lower(name);
            if (lower == "sim") {
                log_ = Get(section, "log");
                // Held to at least 1 because SimWriter::Write divides by a rate derived from it.
                pace_ = std::max<uint32_t>(1, GetNumber(section, "pace", BLOCKS_PER_SECOND));
                readPace_ = GetNumber(section, "readpace", 0);
            } else if (lower == "faults") {
                faults_ = section;
            } else if (lower.rfind("drive ", 0) == 0 && name.size() > 6) {
                // "drive " is six characters, so index 6 is the letter; [Drive e] becomes drive E.
                pending_.emplace_back(char(std::toupper(static_cast<unsigned char>(name[6]))), section);
            }
        }
        // Drives are built only after the whole file is read, because their constructor copies
        // Pace() and ReadPace() and the [Sim] section may come after a drive's section.
        for (auto& [letter, section] : pending_) drives_.push_back(std::make_unique<SimDrive>(*this, letter, section));
        pending_.clear();
    }
    size_t Count() const override { return drives_.size(); }
    Drive& At(size_t index) override { return *drives_.at(index); }
    Fault Check(const char* call) override {
        Fault f;
        // Lowered to match the stored keys, so call names are not case-sensitive.
        std::string v = Get(faults_, Lower(call).c_str());
        if (v.empty()) return f;
        size_t colon = v.find(':');
        // Split at the first colon, so an exception text may contain further colons. "status:5"
        // gives status 5, plain "status" keeps the default 1, and an unknown kind leaves the fault
        // at None.
        std::string kind = Lower(Trim(v.substr(0, colon)));
        std::string arg = colon == std::string::npos ? std::string() : Trim(v.substr(colon + 1));
        if (kind == "fail") {
            f.kind = FaultKind::Fail;
        } else if (kind == "status") {
            f.kind = FaultKind::Status;
            if (!arg.empty()) f.status = int32_t(std::strtol(arg.c_str(), nullptr, 10));
        } else if (kind == "exception") {
            f.kind = FaultKind::Exception;
            f.text = arg;
        }
        return f;
    }
    void Log(const std::string& line) override {
        if (log_.empty()) return;
        // Keeps threads sharing this layer from interleaving. The file is opened for append and
        // closed again for each line, so earlier lines are kept and other programs can read the
        // log in between. A log that cannot be opened is ignored.
        std::lock_guard<std::mutex> hold(logLock_);
        HANDLE h = CreateFileA(log_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        std::string text = line + "\r\n";
        DWORD written = 0;
        WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(h);
    }
    uint32_t Pace() const { return pace_; }
    uint32_t ReadPace() const { return readPace_; }

private:
    std::string log_;
    uint32_t pace_ = BLOCKS_PER_SECOND;
    uint32_t readPace_ = 0;
    Section faults_;
    std::vector<std::pair<char, Section>> pending_;
    std::vector<std::unique_ptr<SimDrive>> drives_;
    std::mutex logLock_;
};

SimDrive::SimDrive(SimLayer& layer, char letter, const Section& s)
    : layer_(layer), letter_(letter), description_(Get(s, "description", std::string("Simulated CD drive"))),
      media_(GetNumber(s, "media", 1) != 0), ready_(GetNumber(s, "ready", 1) != 0), image_(Get(s, "image")),
      pace_(layer.Pace()), readPace_(layer.ReadPace()) {
    // "8,4,2" becomes the speeds 8, 4 and 2. Items that are zero or not numeric are dropped, and
    // an empty list makes the drive a reader.
    std::stringstream speeds(Get(s, "writespeeds"));
    for (std::string item; std::getline(speeds, item, ',');)
        if (uint32_t v = uint32_t(std::strtoul(Trim(item).c_str(), nullptr, 10))) speeds_.push_back(v);
    toc_.firstTrack = uint8_t(GetNumber(s, "firsttrack", 1));
    toc_.room = GetNumber(s, "room", 0) != 0;
    std::stringstream tracks(Get(s, "tracks"));
    uint8_t number = toc_.firstTrack;
    // "audio 0 1500, data 1500 3000" with first track 1 gives audio track 1 on blocks 0 to 1499
    // and data track 2 on blocks 1500 to 4499, with the lead-out at 4500.
    for (std::string item; std::getline(tracks, item, ',');) {
        std::istringstream fields(item);
        std::string kind;
        Track t;
        // A malformed item is skipped before the number is taken, so the remaining tracks stay
        // consecutively numbered.
        if (!(fields >> kind >> t.start >> t.length)) continue;
        t.audio = Lower(kind) == "audio";
        t.number = number++;
        toc_.tracks.push_back(t);
        // The largest track end wins, so the order of the tracks in the list does not affect the
        // lead-out.
        toc_.leadOut = std::max(toc_.leadOut, t.start + t.length);
    }
}

void SimDrive::Log(const std::string& what) { layer_.Log(std::string(1, letter_) + " " + what); }

bool SimDrive::ReadAudio(uint32_t start, uint32_t count, uint8_t* out) {
    if (!media_ || !ready_) return false;
    // Track by track: a request is mostly one run of blocks of a single track.
    for (uint32_t done = 0; done < count;) {
        const uint32_t block = start + done;
        auto it = std::find_if(toc_.tracks.begin(), toc_.tracks.end(),
                               [&](const Track& t) { return block >= t.start && block - t.start < t.length; });
        // A block in a gap, past the end or on a data track fails the whole request, though out
        // may already hold the runs before it.
        if (it == toc_.tracks.end() || !it->audio) return false;
        // The run stops at the track's end: 20 blocks from 1490, in a track ending at 1500, give a
        // run of 10, and the next pass looks up block 1500.
        const uint32_t run = std::min(count - done, it->start + it->length - block);
        for (uint32_t i = 0; i < run; ++i) SimAudio(it->number, block + i, out + size_t(done + i) * BLOCK_BYTES);
        done += run;
    }
    // A paced drive takes as long as a real one reading at that many blocks a second.
    if (readPace_) Sleep(DWORD(uint64_t(count) * 1000 / readPace_));
    return true;
}

// Logged before the check, so refused requests appear in the log too. The end may equal the
// lead-out, which plays up to the end of the disc.
bool SimDrive::Play(uint32_t start, uint32_t end) {
    Log("play " + std::to_string(start) + " " + std::to_string(end));
    return media_ && ready_ && end > start && end <= toc_.leadOut;
}
bool SimDrive::Pause() { Log("pause"); return true; }
bool SimDrive::Resume() { Log("resume"); return true; }
bool SimDrive::Stop() { Log("stop"); return true; }
bool SimDrive::LockTray(bool lock) { Log(lock ? "tray lock" : "tray unlock"); return true; }
bool SimDrive::Eject() { Log("eject"); return true; }

// Returns nullptr unless the drive has write speeds, an image folder, a disc and room on it. The
// speed is not compared with the listed ones.
std::unique_ptr<ImageWriter> SimDrive::OpenWriter(uint32_t speed) {
    if (speeds_.empty() || image_.empty() || !media_ || !toc_.room) return nullptr;
    Log("write open " + std::to_string(speed));
    // With Pace=75, speed 8 gives 600 blocks per second. Speed 0 counts as 1, which keeps the rate
    // above zero.
    auto writer = std::make_unique<SimWriter>(layer_, letter_, image_, pace_ * std::max<uint32_t>(1, speed));
    // Returning here destroys the writer, so a failed open is logged as a discard after its open
    // line.
    if (!writer->Open()) return nullptr;
    return writer;
}

SimWriter::~SimWriter() {
    // Closed before the delete below, because the file was opened without sharing and cannot be
    // deleted while that handle is open.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!finished_) {
        DeleteFileA(Path("image.bin.part").c_str());
        layer_.Log(std::string(1, letter_) + " write discard");
    }
}

bool SimWriter::Open() {
    // The result is ignored because the folder often exists already; if it is really missing,
    // creating the file below fails. Only the last folder of the path is created.
    CreateDirectoryA(folder_.c_str(), nullptr);
    // A new disc: an earlier image goes.
    DeleteFileA(Path("image.cue").c_str());
    DeleteFileA(Path("image.bin").c_str());
    // Data goes under a temporary name, so image.bin does not exist until Finish has succeeded.
    // CREATE_ALWAYS empties any leftover partial file.
    file_ = CreateFileA(Path("image.bin.part").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    began_ = GetTickCount64();
    return file_ != INVALID_HANDLE_VALUE;
}

bool SimWriter::BeginTrack(uint8_t number) {
    layer_.Log(std::string(1, letter_) + " write track " + std::to_string(number));
    // The track starts at the number of blocks written so far, so its position follows from the
    // order of the calls.
    starts_.emplace_back(number, blocks_);
    return true;
}

bool SimWriter::Write(const uint8_t* blocks, uint32_t count) {
    DWORD written = 0;
    DWORD bytes = count * BLOCK_BYTES;
    // A write before the first BeginTrack is refused, since its blocks would belong to no track. A
    // short write also fails, and blocks_ is then not advanced.
    if (starts_.empty() || !WriteFile(file_, blocks, bytes, &written, nullptr) || written != bytes) return false;
    blocks_ += count;
    // The due time is computed from the total since Open, not per call, so sleep errors do not add
    // up and time the caller spent elsewhere is credited. At 600 blocks per second, 1200 blocks
    // are due 2000 ms after began_.
    ULONGLONG due = began_ + ULONGLONG(blocks_) * 1000 / blocksPerSecond_;
    ULONGLONG now = GetTickCount64();
    if (due > now) Sleep(DWORD(due - now));
    return true;
}

bool SimWriter::Finish() {
    // The handle must be closed before the file can be renamed. Resetting it keeps the destructor
    // from closing it again.
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    std::ostringstream cue;
    cue << "FILE \"image.bin\" BINARY\r\n";
    for (auto& [number, start] : starts_) {
        char line[64];
        // Cue times count from the start of image.bin, so the two-second offset used for real
        // discs is not added: block 4810 is written as 01:04:10.
        std::snprintf(line, sizeof line, "  TRACK %02u AUDIO\r\n    INDEX 01 %02u:%02u:%02u\r\n", unsigned(number),
                      unsigned(start / (60 * BLOCKS_PER_SECOND)), unsigned(start / BLOCKS_PER_SECOND % 60),
                      unsigned(start % BLOCKS_PER_SECOND));
        cue << line;
    }
    std::ofstream out(Path("image.cue"), std::ios::binary);
    out << cue.str();
    // Closing flushes the stream, so the test below also catches errors that appear only then.
    out.close();
    if (!out || !MoveFileExA(Path("image.bin.part").c_str(), Path("image.bin").c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    // Set only after the rename, so when Finish fails the destructor still deletes the partial
    // file and logs a discard.
    finished_ = true;
    layer_.Log(std::string(1, letter_) + " write finish");
    return true;
}

}  // namespace

namespace {

// 2352 / 4 = 588 words, each one stereo sample of two 16-bit values.
constexpr uint32_t kBlockWords = BLOCK_BYTES / 4;
constexpr uint32_t kPatternWords = 1u << 14;

// 64 KB of noise, made once; every block is a window of it chosen and masked by a word of its own,
// so a disc's audio costs no more to make than to copy.
const uint32_t* Pattern() {
    // Built on the first call. The language guarantees that a function's static is initialised
    // once even if several threads arrive together.
    static const std::vector<uint32_t> pattern = [] {
        // The extra block's worth of words lets a window begin at the last offset: 16383 + 588 =
        // 16971, just inside the 16972 words.
        std::vector<uint32_t> words(kPatternWords + kBlockWords);
        // The generator is an xorshift, which would produce nothing but zeros from a zero seed.
        uint32_t x = 0x9E3779B9u;
        for (uint32_t& w : words) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x;
        }
        return words;
    }();
    return pattern.data();
}

}  // namespace

void SimAudio(uint8_t track, uint32_t block, uint8_t out[BLOCK_BYTES]) {
    // The word is a bijection of the block within a track (odd multiplier, then an invertible mix),
    // so no two blocks of a track are alike; the track number moves every block of the track.
    uint32_t key = (block * 2654435761u) ^ (uint32_t(track) * 0x85EBCA6Bu);
    key ^= key >> 16;
    key *= 0x7FEB352Du;
    key ^= key >> 15;
    // The remainder picks one of 16384 offsets. Blocks that share an offset still differ, because
    // each word is also XORed with the whole key.
    const uint32_t* window = Pattern() + key % kPatternWords;
    for (uint32_t i = 0; i < kBlockWords; ++i) {
        const uint32_t w = window[i] ^ key;
        // Copied bytewise because out need not be aligned for 32-bit access.
        std::memcpy(out + 4 * i, &w, 4);
    }
}

std::unique_ptr<Layer> OpenSimulated(const std::string& iniPath) { return std::make_unique<SimLayer>(iniPath); }

std::unique_ptr<Layer> Open() {
    char path[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("KESTRUNE_CD_SIM", path, sizeof path);
    // The call returns 0 when the variable is unset or empty, and the size needed when the path
    // does not fit the buffer. Both cases go on to the real drives.
    if (n > 0 && n < sizeof path) return OpenSimulated(path);
    return OpenReal();
}

}  // namespace cddrive
