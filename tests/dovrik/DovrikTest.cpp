/*
 * Test support for the simulated drives: it turns drive and fault settings into an ini file,
 * publishes its path in an environment variable, and reads back the log. Around that sit helpers
 * that build and split WAVE files, poll a burn to its end and list temporary files. A test changes
 * the fields of a Sim, calls Apply and then starts the code under test. The variable belongs to
 * the whole process, so two Sims alive together would overwrite each other's setting.
 */
#include "DovrikTest.h"

#include <fstream>
#include <sstream>

namespace dovrik_test {
namespace {

// The engine is registered per user from its own DllRegisterServer, as an installer would.
class RegisterEngine : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(testsupport::RegisterServerBeside("CdEngine.dll"));
    }
};
::testing::Environment* const g_register = ::testing::AddGlobalTestEnvironment(new RegisterEngine);

}  // namespace

Sim::Sim() {
    // The tracks lie end to end: 0 + 300 = 300, then 300 + 150 = 450.
    drives.push_back({'E', "Sim CD-ROM", "", 1, 1, 0, 1, "audio 0 300, audio 300 150, data 450 600"});
    drives.push_back({'F', "Sim CD-RW", "8,4,2,1", 1, 1, 1, 1, ""});
    Apply();
}

// The setup function starts from the two default drives; the second Apply rewrites the ini with
// its changes.
Sim::Sim(const std::function<void(Sim&)>& setup) : Sim() {
    setup(*this);
    Apply();
}

Sim::~Sim() { SetEnvironmentVariableA("KESTRUNE_CD_SIM", nullptr); }

SimDrive& Sim::Drive(char letter) {
    for (SimDrive& d : drives)
        if (d.letter == letter) return d;
    throw std::runtime_error("no such drive");
}

// Field changes made after construction reach the ini only through another call. Values are
// written unescaped, so a line break in one would start a new ini line.
void Sim::Apply() {
    std::ostringstream ini;
    ini << "[Sim]\nLog=" << folder_.Path() << "cd.log\nPace=" << pace << "\n[Faults]\n";
    for (const std::string& f : faults) ini << f << "\n";
    for (const SimDrive& d : drives) {
        ini << "[Drive " << d.letter << "]\nDescription=" << d.description << "\nWriteSpeeds=" << d.writeSpeeds
            << "\nMedia=" << d.media << "\nReady=" << d.ready << "\nRoom=" << d.room << "\nFirstTrack=" << d.firstTrack
            << "\nTracks=" << d.tracks << "\nImage=" << ImageFolder(d.letter) << "\n";
    }
    std::string path = folder_.WriteFile("sim.ini", ini.str());
    SetEnvironmentVariableA("KESTRUNE_CD_SIM", path.c_str());
}

std::string Sim::Log() const { return testsupport::ReadAll(folder_.Path() + "cd.log"); }

void ClearCancelRequest() {
    // Without a session the start returns at once, after clearing the request.
    EXPECT_EQ(StartCDBurning(0, nullptr, 0, 0), -1);
}

std::string ExceptionText() {
    char text[DOVRIK_EXCEPTION_TEXT_SIZE] = {};
    GetExceptionString(text);
    return text;
}

TBurnStatus Status() {
    TBurnStatus s{};
    GetCDBurningStatus(&s);
    return s;
}

std::string WavePattern(size_t bytes, uint32_t seed) {
    std::string data(bytes, '\0');
    uint32_t x = seed * 2654435761u + 12345;
    for (char& c : data) {
        x = x * 1103515245u + 12345;
        // Setting the low bit keeps every byte non-zero, so the pattern can't be mistaken for zero
        // padding or silence.
        c = char((x >> 16) | 1);
    }
    return data;
}

static void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
static void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

std::string WaveFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                     const std::string& afterData, uint32_t fmtSize) {
    std::string fmt;
    uint16_t align = uint16_t(channels * bits / 8);
    Put16(fmt, 1);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * align);
    Put16(fmt, align);
    Put16(fmt, bits);
    // The fields above fill 16 bytes; a larger fmtSize adds zeros and a smaller one cuts fields
    // off.
    fmt.resize(fmtSize, '\0');
    std::string body = "WAVEfmt ";
    Put32(body, fmtSize);
    body += fmt;
    body += "data";
    Put32(body, uint32_t(data.size()));
    body += data;
    // The pad byte counts in the RIFF size but not in the data chunk's own size.
    if (data.size() & 1) body += '\0';
    body += afterData;
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    return file + body;
}

std::vector<Chunk> ReadChunks(const std::string& file) {
    std::vector<Chunk> chunks;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return chunks;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        memcpy(&size, file.data() + at + 4, 4);
        // A chunk declaring more bytes than remain is returned cut short, and the loop then ends.
        chunks.push_back({file.substr(at, 4), file.substr(at + 8, size)});
        // Chunks start on even offsets: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

std::vector<TBurnStatus> WatchBurn(uint32_t boundMs) {
    std::vector<TBurnStatus> seen;
    ULONGLONG until = GetTickCount64() + boundMs;
    for (;;) {
        // Recording before any check means the result is never empty, so callers may use back()
        // even after a timeout.
        seen.push_back(Status());
        int32_t state = seen.back().state;
        if (state == DOVRIK_BURN_ENDED || state == DOVRIK_BURN_CANCELLED) break;
        if (GetTickCount64() > until) {
            ADD_FAILURE() << "the burn did not end; state " << state;
            break;
        }
        Sleep(5);
    }
    return seen;
}

std::vector<std::string> PniFiles() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(temp) + "PNI*.tmp").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

}  // namespace dovrik_test
