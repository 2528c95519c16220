// Real drives through the Windows CD-ROM ioctls. Each call opens the device afresh, so a drive
// that loses its disc between calls reports that instead of a stale handle; only a tray lock keeps
// its handle, since the system drops the lock when that handle closes.
#include "CdDrive.h"

#include <windows.h>
#include <winioctl.h>
#include <ntddcdrm.h>

#include <algorithm>

namespace cddrive {
namespace {

// Holds no state of its own, so RealLayer shares a single instance among all the drives it
// creates.
class SystemCalls : public DeviceCalls {
public:
    void* Open(char letter) override {
        // The escaped literal is \\.\?: in memory, so index 4 is the question mark and letter E
        // gives \\.\E:. Without a trailing backslash the path names the volume's device, which the
        // ioctls need, and not its root folder.
        char path[] = "\\\\.\\?:";
        path[4] = letter;
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not null. It is mapped
        // here because the callers test the handle against nullptr.
        return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
    bool Control(void* device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* got) override {
        // DeviceIoControl needs somewhere to store the byte count when no OVERLAPPED is passed, so
        // a local takes it and got may be null.
        DWORD returned = 0;
        BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
        if (got) *got = returned;
        return ok != FALSE;
    }
    void Close(void* device) override { CloseHandle(device); }
};

// A device handle for one call.
class Device {
public:
    // A failed open is not reported here. The null handle makes Io return false, so callers need
    // only one check.
    Device(DeviceCalls& calls, char letter) : calls_(calls), handle_(calls.Open(letter)) {}
    ~Device() {
        if (handle_) calls_.Close(handle_);
    }
    // A copy would close the same handle twice.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool Io(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* got = nullptr) {
        if (!handle_) return false;
        uint32_t returned = 0;
        bool ok = calls_.Control(handle_, code, in, inSize, out, outSize, &returned);
        if (got) *got = returned;
        return ok;
    }

private:
    DeviceCalls& calls_;
    void* handle_;
};

// a[1], a[2] and a[3] are minutes, seconds and frames; a[0] is not used. For example 1:04:10 is 64
// * 75 + 10 = 4810 frames, which is block 4660.
uint32_t AddressToBlock(const UCHAR a[4]) {
    // MSF with the two-second lead-in that block 0 starts after.
    uint32_t frames = (uint32_t(a[1]) * 60 + a[2]) * BLOCKS_PER_SECOND + a[3];
    // Addresses inside the first two seconds become block 0, since the unsigned subtraction would
    // otherwise wrap to a huge number.
    return frames >= 150 ? frames - 150 : 0;
}

// Inverse of AddressToBlock: block 4660 becomes 4810 frames, so 4810 / 4500 = 1 minute, 64 % 60 =
// 4 seconds and 4810 % 75 = 10 frames.
void BlockToMsf(uint32_t block, UCHAR& m, UCHAR& s, UCHAR& f) {
    uint32_t frames = block + 150;
    m = UCHAR(frames / (60 * BLOCKS_PER_SECOND));
    s = UCHAR(frames / BLOCKS_PER_SECOND % 60);
    f = UCHAR(frames % BLOCKS_PER_SECOND);
}

class RealDrive : public Drive {
public:
    RealDrive(char letter, std::shared_ptr<DeviceCalls> calls) : letter_(letter), calls_(std::move(calls)) {}
    ~RealDrive() override {
        // Closing the handle releases the lock, so a destroyed drive does not leave its tray
        // locked.
        if (trayHandle_) calls_->Close(trayHandle_);
    }
    char Letter() const override { return letter_; }
    std::string Description() const override {
        Device d(*calls_, letter_);
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        // The descriptor has a variable length: its strings follow the fixed header at the offsets
        // the header gives, so the buffer is larger than the struct.
        std::vector<char> buffer(1024);
        DWORD got = 0;
        if (d.Io(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(), DWORD(buffer.size()), &got) &&
            got >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
            auto* desc = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
            std::string text;
            for (DWORD offset : {desc->VendorIdOffset, desc->ProductIdOffset}) {
                // Offset 0 means the drive supplies no such string, and an offset at or past got
                // points at bytes the call did not return.
                if (offset == 0 || offset >= got) continue;
                // The length is bounded by the bytes returned, in case the string has no
                // terminator within them.
                std::string part(buffer.data() + offset, strnlen(buffer.data() + offset, got - offset));
                while (!part.empty() && part.back() == ' ') part.pop_back();
                // The fields may be padded with spaces, so vendor "ACME   " and product "CD1" join
                // as "ACME CD1". A blank field adds no separator.
                if (!part.empty()) text += (text.empty() ? "" : " ") + part;
            }
            if (!text.empty()) return text;
        }
        return std::string("CD-ROM drive ") + letter_ + ":";
    }
    uint32_t MaxWriteSpeed() const override { return 0; }
    bool MediaPresent() override { return Device(*calls_, letter_).Io(IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0); }
    bool Ready() override { return MediaPresent(); }
    bool ReadToc(Toc& toc) override {
        CDROM_TOC raw = {};
        if (!Device(*calls_, letter_).Io(IOCTL_CDROM_READ_TOC, nullptr, 0, &raw, sizeof raw)) return false;
        // The table must hold one more entry than there are tracks, for the lead-out. Tracks 1 to
        // 99 still pass, with the lead-out in entry 99. Failing before the reset leaves the
        // caller's toc untouched.
        if (raw.LastTrack < raw.FirstTrack || raw.LastTrack - raw.FirstTrack + 1 >= MAXIMUM_NUMBER_TRACKS) return false;
        toc = Toc();
        toc.firstTrack = raw.FirstTrack;
        int count = raw.LastTrack - raw.FirstTrack + 1;
        for (int i = 0; i < count; ++i) {
            const TRACK_DATA& t = raw.TrackData[i];
            // Reading entry i + 1 is valid even for the last track, because the lead-out follows
            // it. A track's length is the distance to that next start.
            uint32_t start = AddressToBlock(t.Address), next = AddressToBlock(raw.TrackData[i + 1].Address);
            // Bit 4 of Control marks a data track. A next address that is not above the start
            // gives length 0 and not a wrapped value.
            toc.tracks.push_back(Track{t.TrackNumber, (t.Control & 4) == 0, start, next > start ? next - start : 0});
        }
        toc.leadOut = AddressToBlock(raw.TrackData[count].Address);
        return true;
    }
    bool ReadAudio(uint32_t start, uint32_t count, uint8_t* out) override {
        Device d(*calls_, letter_);
        // The ioctl reads at most a few dozen blocks at a time on most drives.
        const uint32_t chunk = 20;
        // A request for 45 blocks is read as 20, 20 and 5. A count of 0 returns true without any
        // read.
        for (uint32_t done = 0; done < count;) {
            uint32_t n = std::min(chunk, count - done);
            RAW_READ_INFO info = {};
            // This ioctl takes its offset in units of 2048-byte sectors although each audio block
            // returns 2352 bytes, so block 10 is at offset 20480.
            info.DiskOffset.QuadPart = LONGLONG(start + done) * 2048;
            info.SectorCount = n;
            info.TrackMode = CDDA;
            DWORD got = 0;
            // A short read counts as failure. Chunks read before it stay in out, so the buffer is
            // not meaningful after false.
            if (!d.Io(IOCTL_CDROM_RAW_READ, &info, sizeof info, out + size_t(done) * BLOCK_BYTES, n * BLOCK_BYTES, &got) ||
                got != n * BLOCK_BYTES)
                return false;
            done += n;
        }
        return true;
    }
    bool Play(uint32_t start, uint32_t end) override {
        CDROM_PLAY_AUDIO_MSF msf = {};
        BlockToMsf(start, msf.StartingM, msf.StartingS, msf.StartingF);
        BlockToMsf(end, msf.EndingM, msf.EndingS, msf.EndingF);
        return Device(*calls_, letter_).Io(IOCTL_CDROM_PLAY_AUDIO_MSF, &msf, sizeof msf, nullptr, 0);
    }
    bool Pause() override { return Device(*calls_, letter_).Io(IOCTL_CDROM_PAUSE_AUDIO, nullptr, 0, nullptr, 0); }
    bool Resume() override { return Device(*calls_, letter_).Io(IOCTL_CDROM_RESUME_AUDIO, nullptr, 0, nullptr, 0); }
    bool Stop() override { return Device(*calls_, letter_).Io(IOCTL_CDROM_STOP_AUDIO, nullptr, 0, nullptr, 0); }
    // trayHandle_ is non-null exactly while this object holds a lock. Locking stores the handle
    // only after the ioctl succeeds, and unlocking closes it.
    bool LockTray(bool lock) override {
        PREVENT_MEDIA_REMOVAL p = {};
        p.PreventMediaRemoval = lock ? TRUE : FALSE;
        if (lock) {
            if (trayHandle_) return true;  // locked through our handle already
            void* h = calls_->Open(letter_);
            if (!h) return false;
            if (!calls_->Control(h, IOCTL_STORAGE_MEDIA_REMOVAL, &p, sizeof p, nullptr, 0, nullptr)) {
                calls_->Close(h);
                return false;
            }
            trayHandle_ = h;
            return true;
        }
        // With no lock of our own, the unlock goes through a temporary handle and its result is
        // the answer.
        if (!trayHandle_) return Device(*calls_, letter_).Io(IOCTL_STORAGE_MEDIA_REMOVAL, &p, sizeof p, nullptr, 0);
        calls_->Control(trayHandle_, IOCTL_STORAGE_MEDIA_REMOVAL, &p, sizeof p, nullptr, 0, nullptr);
        // Closing the handle drops its lock even when the unlock call itself failed.
        calls_->Close(trayHandle_);
        // Cleared so that the destructor does not close it again and a later lock opens a new
        // handle.
        trayHandle_ = nullptr;
        return true;
    }
    bool Eject() override { return Device(*calls_, letter_).Io(IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0); }
    std::unique_ptr<ImageWriter> OpenWriter(uint32_t) override { return nullptr; }

private:
    char letter_;
    std::shared_ptr<DeviceCalls> calls_;
    void* trayHandle_ = nullptr;  // open while the tray is locked
};

class RealLayer : public Layer {
public:
    // Bit 0 of the mask is drive A, so bit 4 yields E and the list is in letter order. The list is
    // built once, so a drive added later appears only in a new layer.
    RealLayer() {
        auto calls = std::make_shared<SystemCalls>();
        DWORD mask = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            if (!(mask & (1u << i))) continue;
            char root[] = "?:\\";
            root[0] = char('A' + i);
            if (GetDriveTypeA(root) == DRIVE_CDROM) drives_.push_back(std::make_unique<RealDrive>(root[0], calls));
        }
    }
    size_t Count() const override { return drives_.size(); }
    // An index at or beyond Count() makes at() throw std::out_of_range.
    Drive& At(size_t index) override { return *drives_.at(index); }
    Fault Check(const char*) override { return Fault(); }
    void Log(const std::string&) override {}

private:
    std::vector<std::unique_ptr<RealDrive>> drives_;
};

}  // namespace

std::unique_ptr<Layer> OpenReal() { return std::make_unique<RealLayer>(); }

std::unique_ptr<Drive> OpenRealDrive(char letter, std::shared_ptr<DeviceCalls> calls) {
    return std::make_unique<RealDrive>(letter, std::move(calls));
}

}  // namespace cddrive
