// The edit exports: each checks its arguments on the caller's thread, then builds the output as a
// list of segments (copied ranges, silence, muted ranges) that a job streams block by block.
#include "Corvash.h"
#include "Engine.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvash {
namespace {

// Turns cut, copy, paste, clear, crop, mute, trim and silence requests into new wave files. An
// export validates on the caller's thread, describes each output as a list of segments and hands
// the list to StartOutputs. In the job, a ReadAhead thread fills a ring of blocks that RunOutputs
// drains into the writers, and targets are replaced only after all outputs are written. This lock
// guards the temp folder and clipboard path; it is not recursive, so code holding it must not call
// TempFolder or ClipboardPath.
std::mutex g_stateLock;
std::string g_tempFolder;
std::string g_clipboard;

using Reader = std::shared_ptr<WaveReader>;

// One stretch of an output. Copy and Mute use reader, from and to; Silence uses only its own frame
// count.
struct Segment {
    enum Kind { Copy, Silence, Mute } kind = Copy;
    Reader reader;
    // Half-open range [from, to) in source frames.
    uint32_t from = 0, to = 0;
    // 64 bits wide, because a long silence at a high rate can exceed 32 bits before CheckRoom
    // refuses it.
    uint64_t silence = 0;
    uint32_t mask = 0;  // Mute: bit 0 left (or the only channel), bit 1 right
    // The subtraction is done in 32 bits, so from must not exceed to or the length would wrap.
    uint64_t frames() const { return kind == Silence ? silence : uint64_t(to - from); }
};

// One file to be written. The clipboard flag makes RunOutputs record its path as the engine
// clipboard once it is committed.
struct Output {
    std::string target;
    WaveFormat fmt;
    std::vector<Segment> segments;
    bool clipboard = false;
    uint64_t frames() const {
        uint64_t n = 0;
        for (const auto& s : segments) n += s.frames();
        return n;
    }
};

Segment CopyOf(const Reader& r, uint32_t from, uint32_t to) {
    Segment s;
    s.kind = Segment::Copy;
    s.reader = r;
    s.from = from;
    s.to = to;
    return s;
}

Segment SilenceOf(uint64_t frames) {
    Segment s;
    s.kind = Segment::Silence;
    s.silence = frames;
    return s;
}

// Tracks progress across every segment of a job.
struct Pump {
    JobState& job;
    // Not constant: the silence trimmer corrects it when it knows how much it will keep.
    uint64_t total;
    uint64_t done = 0;
    // Scratch block for the trimming scan; copying uses the ring's blocks instead.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBlockBytes);
    void Advance(uint64_t frames) {
        done += frames;
        job.SetProgress(done, total);
    }
};

// Silences the chosen channels in place. In 16-bit stereo, mask 2 skips channel 0, then starts at
// byte 2 and clears two bytes in each 4-byte frame.
void MuteFrames(uint8_t* data, uint32_t frames, const WaveFormat& fmt, uint32_t mask) {
    const uint32_t bytesPerSample = fmt.bits / 8;
    for (uint32_t ch = 0; ch < fmt.channels; ++ch) {
        // A mono file has one channel to silence, so any nonzero mask mutes it.
        const bool muted = fmt.channels == 1 ? mask != 0 : (mask >> ch & 1) != 0;
        if (!muted) continue;
        uint8_t* p = data + ch * bytesPerSample;
        for (uint32_t i = 0; i < frames; ++i, p += fmt.blockAlign) {
            // 8-bit PCM is unsigned, so silence is the midpoint 0x80 and not zero.
            if (fmt.bits == 8)
                *p = 0x80;
            else
                memset(p, 0, bytesPerSample);
        }
    }
}

// Reads the copied and muted ranges of a job's outputs, in output order, on a thread of its own
// into a small ring of blocks that the writer drains, so reading the source overlaps writing the
// output. Memory stays at the ring's few blocks whatever the file's size.
class ReadAhead {
public:
    struct Block {
        const uint8_t* data = nullptr;
        uint32_t frames = 0;
        bool ok = false;
    };

    // Keeps pointers to the segments, so the outputs must neither move nor change while this
    // object reads. Empty ranges are skipped here, and CopyFrames asks for no block for them,
    // which keeps the two sides in step.
    ReadAhead(JobState& job, const std::vector<Output>& outs) : job_(job) {
        uint64_t largest = 0;
        for (const auto& o : outs)
            for (const auto& seg : o.segments)
                if (seg.kind != Segment::Silence && seg.to > seg.from) {
                    ranges_.push_back({&seg, o.fmt.blockAlign});
                    largest = std::max(largest, seg.frames() * o.fmt.blockAlign);
                }
        // Small jobs get blocks of their own size, not the full ring.
        blockBytes_ = uint32_t(std::min<uint64_t>(kCopyBlockBytes, largest));
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { Stop(); }

    // Allocates the ring and starts reading.
    void Start() {
        // With silence only there is nothing to read, so no thread or memory is needed.
        if (ranges_.empty()) return;
        for (auto& slot : ring_) slot.data.reset(new uint8_t[blockBytes_]);
        thread_ = std::thread([this] { Run(); });
    }

    // Waits for the next block; it stays valid until Release. A block that is not ok ends the
    // reading: a read fault, or a cancel seen by the reading thread first.
    Block Next() {
        std::unique_lock<std::mutex> hold(lock_);
        // Waiting on finished_ as well keeps the writer from hanging when the reader stops without
        // delivering a block.
        ready_.wait(hold, [this] { return produced_ > consumed_ || finished_; });
        // Blocks already produced are handed out first, even after the reader has finished. Only
        // then does the caller get an empty block that is not ok.
        if (produced_ == consumed_) return Block{};
        const Slot& slot = ring_[consumed_ % kReadAheadBlocks];
        return Block{slot.data.get(), slot.frames, slot.ok};
    }

    // Gives the slot back to the reader. The data from the matching Next may be overwritten from
    // here on.
    void Release() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++consumed_;
        }
        free_.notify_one();
    }

    // Ends the reading early (cancel or fault) and waits for the thread, at most one block's read.
    void Stop() {
        // Makes a second call harmless: RunOutputs stops the reading explicitly, and the
        // destructor calls this again.
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Set under the lock, so the reader cannot miss it between testing its condition and
            // going to sleep.
            stop_ = true;
        }
        free_.notify_one();
        thread_.join();
    }

private:
    struct Range {
        const Segment* seg;
        uint32_t blockAlign;
    };
    struct Slot {
        std::unique_ptr<uint8_t[]> data;
        uint32_t frames = 0;
        bool ok = false;
    };

    // Sets finished_ whichever way Read returned, so a writer waiting in Next is always woken.
    void Run() {
        Read();
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        ready_.notify_one();
    }

    void Read() {
        for (const Range& r : ranges_) {
            const Segment& seg = *r.seg;
            // Blocks end at segment borders. The next range starts a new block, so CopyFrames
            // never receives frames belonging to another segment.
            const uint32_t blockFrames = blockBytes_ / r.blockAlign;
            for (uint32_t at = seg.from; at < seg.to;) {
                Slot* slot;
                {
                    std::unique_lock<std::mutex> hold(lock_);
                    // The counters only grow, and their difference is the number of filled slots.
                    // The reader sleeps while the ring is full.
                    free_.wait(hold, [this] { return stop_ || produced_ - consumed_ < kReadAheadBlocks; });
                    if (stop_) return;
                    slot = &ring_[produced_ % kReadAheadBlocks];
                }
                if (job_.Cancelled()) return;
                const uint32_t n = std::min(seg.to - at, blockFrames);
                // The slot is filled without the lock. The writer cannot reach it until produced_
                // moves past it.
                slot->frames = n;
                slot->ok = seg.reader->Read(at, n, slot->data.get());
                // Muting happens on the reading thread, so the writer treats muted and copied
                // blocks alike.
                if (slot->ok && seg.kind == Segment::Mute)
                    MuteFrames(slot->data.get(), n, seg.reader->format(), seg.mask);
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    ++produced_;
                }
                ready_.notify_one();
                // A failed block is published first, so the writer sees the fault, and nothing is
                // read after it.
                if (!slot->ok) return;
                at += n;
            }
        }
    }

    JobState& job_;
    std::vector<Range> ranges_;
    uint32_t blockBytes_ = 0;
    Slot ring_[kReadAheadBlocks];
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable ready_, free_;
    uint64_t produced_ = 0, consumed_ = 0;
    bool stop_ = false, finished_ = false;
};

// Writes the blocks the read-ahead delivers for one copied or muted segment.
uint16_t CopyFrames(const Segment& seg, WaveWriter& out, Pump& pump, ReadAhead& ahead) {
    // Takes blocks until the segment's length is used up, relying on ReadAhead walking the same
    // segments in the same order.
    for (uint64_t left = seg.frames(); left > 0;) {
        if (pump.job.Cancelled()) return CORVASH_CANCELLED;
        const ReadAhead::Block b = ahead.Next();
        // The reading thread may notice a cancel first and stop. Checking again reports that as a
        // cancel and not as bad data.
        if (!b.ok && pump.job.Cancelled()) return CORVASH_CANCELLED;
        if (!b.ok || b.frames > left) return CORVASH_BAD_DATA_CHUNK;
        if (!out.Write(b.data, b.frames)) return CORVASH_WRITE_FAILED;
        // Only after the write, because b.data points into the ring slot.
        ahead.Release();
        left -= b.frames;
        pump.Advance(b.frames);
    }
    return 0;
}

// Silence needs no source, so it is generated here and never enters the ring.
uint16_t WriteSegment(const Segment& seg, WaveWriter& out, Pump& pump, ReadAhead& ahead, const WaveFormat& fmt) {
    if (seg.kind == Segment::Silence) {
        const uint32_t blockFrames = kBlockBytes / fmt.blockAlign;
        // One block of silence, written as often as needed.
        const std::vector<uint8_t> silence(size_t(std::min<uint64_t>(seg.silence, blockFrames)) * fmt.blockAlign,
                                           fmt.bits == 8 ? 0x80 : 0x00);
        uint64_t left = seg.silence;
        while (left > 0) {
            if (pump.job.Cancelled()) return CORVASH_CANCELLED;
            const uint32_t n = uint32_t(std::min<uint64_t>(left, blockFrames));
            if (!out.Write(silence.data(), n)) return CORVASH_WRITE_FAILED;
            left -= n;
            pump.Advance(n);
        }
        return 0;
    }
    return CopyFrames(seg, out, pump, ahead);
}

void AdoptClipboard(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_stateLock);
    // The old clip is deleted only if it lies elsewhere, for example after the temp folder
    // changed. At the same path the commit has just put the new clip there.
    if (!g_clipboard.empty() && !SamePath(g_clipboard, path)) DeleteFileA(g_clipboard.c_str());
    g_clipboard = path;
}

// Writes every output, then commits them in order; nothing is committed unless all were written.
uint16_t RunOutputs(std::vector<Output>& outs, Pump& pump) {
    std::vector<std::unique_ptr<WaveWriter>> writers;
    // Declared after the writers, so on an early return it is destroyed first and its thread
    // joined before they go.
    ReadAhead ahead(pump.job, outs);
    ahead.Start();
    for (auto& o : outs) {
        writers.push_back(std::make_unique<WaveWriter>());
        if (!writers.back()->Create(o.target, o.fmt)) return CORVASH_WRITE_FAILED;
        for (const auto& seg : o.segments)
            if (uint16_t code = WriteSegment(seg, *writers.back(), pump, ahead, o.fmt)) return code;
    }
    // The reading thread must be finished before the readers it uses are closed.
    ahead.Stop();
    // In-place outputs replace their source, so every source is closed before the renames.
    for (auto& o : outs)
        for (auto& seg : o.segments)
            if (seg.reader) seg.reader->Close();
    // Last check for a cancel; once the commits begin they are not interrupted.
    if (pump.job.Cancelled()) return CORVASH_CANCELLED;
    for (size_t i = 0; i < outs.size(); ++i) {
        if (uint16_t code = writers[i]->Commit()) return code;
        // Adopted only after a successful commit, so a failed or cancelled job keeps the previous
        // clipboard.
        if (outs[i].clipboard) AdoptClipboard(FullPath(outs[i].target));
    }
    return 0;
}

// Runs the outputs as a job. The optional prepare step runs in the job first and may still change
// the segments, because RunOutputs builds its reader afterwards. extraWork adds that step's frames
// to the progress total.
uint16_t StartOutputs(uint32_t* job, std::vector<Output> outs, uint64_t extraWork = 0,
                      std::function<uint16_t(JobState&, std::vector<Output>&, Pump&)> prepare = nullptr) {
    // The job outlives this call, so the list moves to shared storage that the job's closure keeps
    // alive.
    auto shared = std::make_shared<std::vector<Output>>(std::move(outs));
    return StartJob(job, [shared, extraWork, prepare](JobState& state) -> uint16_t {
        uint64_t total = extraWork;
        for (const auto& o : *shared) total += o.frames();
        Pump pump{state, total, 0, std::vector<uint8_t>(kBlockBytes)};
        if (prepare)
            if (uint16_t code = prepare(state, *shared, pump)) return code;
        return RunOutputs(*shared, pump);
    });
}

// Opens the file an edit starts from. The caller's reader is set only on success.
uint16_t OpenSource(const char* path, bool needFrames, Reader* out) {
    if (!path || !*path) return CORVASH_NO_FILE_NAME;
    if (AudioHoldsFile(path)) return CORVASH_FILE_IN_USE_BY_AUDIO;
    auto reader = std::make_shared<WaveReader>();
    if (uint16_t code = reader->Open(path, kEditCodes, true)) return code;
    if (needFrames && reader->frames() == 0) return CORVASH_NO_DATA;
    *out = std::move(reader);
    return 0;
}

// The range [start, end) in frames, ordered; refuses ranges past the end.
uint16_t ToRange(const WaveReader& r, uint32_t start, uint32_t end, uint32_t unit, uint32_t* s, uint32_t* e) {
    uint64_t a, b;
    if (!ToFrames(start, unit, r.format().rate, &a) || !ToFrames(end, unit, r.format().rate, &b))
        return CORVASH_BAD_PARAMETER;
    // A selection given backwards is accepted: frames 500 to 200 become [200, 500).
    if (a > b) std::swap(a, b);
    // An end equal to the frame count is allowed, as the range excludes its end. The check also
    // makes the 32-bit casts below lossless.
    if (b > r.frames()) return CORVASH_BEYOND_END;
    *s = uint32_t(a);
    *e = uint32_t(b);
    return 0;
}

// The source of an edit of a selection and the selection [s, e); emptyCode refuses an empty one
// (0 lets it through).
uint16_t OpenRange(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint16_t emptyCode, Reader* r,
                   uint32_t* s, uint32_t* e) {
    if (uint16_t code = OpenSource(src, true, r)) return code;
    if (uint16_t code = ToRange(**r, start, end, unit, s, e)) return code;
    return emptyCode != 0 && *s == *e ? emptyCode : 0;
}

// Refuses an output that cannot fit a RIFF file or the free space of its folder.
uint16_t CheckRoom(const std::string& target, const WaveFormat& fmt, uint64_t frames) {
    // Computed in 64 bits, so an oversized request is compared correctly and does not wrap to a
    // small number.
    const uint64_t bytes = frames * fmt.blockAlign;
    if (bytes > kMaxDataBytes) return CORVASH_WRITE_FAILED;
    const uint64_t free = FreeBytes(FolderOf(FullPath(target)));
    // When FreeBytes returns UINT64_MAX the space check is skipped, and a full disk would show up
    // only as a failed write.
    if (free != UINT64_MAX && free < bytes + 44 + kBlockBytes) return CORVASH_DISK_FULL;
    return 0;
}

// The output path for dst: the source itself when dst is empty.
uint16_t OutputTarget(const char* src, const char* dst, std::string* target) {
    *target = (dst && *dst) ? std::string(dst) : std::string(src);
    // The source has already passed this check in OpenSource, so an in-place edit does not repeat
    // it.
    if (!SamePath(*target, src) && AudioHoldsFile(*target)) return CORVASH_FILE_IN_USE_BY_AUDIO;
    return 0;
}

uint16_t AddOutput(std::vector<Output>& outs, const std::string& target, const WaveFormat& fmt,
                   std::vector<Segment> segments, bool clipboard = false) {
    Output o;
    o.target = target;
    o.fmt = fmt;
    o.segments = std::move(segments);
    o.clipboard = clipboard;
    // Checked before the output joins the list, so a refusal reaches the caller before any job
    // starts.
    if (uint16_t code = CheckRoom(target, fmt, o.frames())) return code;
    outs.push_back(std::move(o));
    return 0;
}

std::string ClipboardTarget() {
    // The process id keeps two programs using the engine from overwriting each other's clip.
    return TempFolder() + "\\CorvashClip" + std::to_string(GetCurrentProcessId()) + ".wav";
}

// Cut and copy share everything but the source output.
uint16_t CutOrCopy(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job, const char* clip,
                   const char* dst, bool cut, bool toFile) {
    // Zeroed ahead of the other checks, so a refused call cannot leave an old job number behind.
    if (job) *job = 0;
    if (!job) return CORVASH_BAD_PARAMETER;
    Reader r;
    uint32_t s, e;
    const uint16_t empty = cut ? CORVASH_NO_CUT_SELECTION : CORVASH_NO_COPY_SELECTION;
    if (uint16_t code = OpenRange(src, start, end, unit, empty, &r, &s, &e)) return code;
    std::vector<Output> outs;
    if (cut) {
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        // Keeps what lies on both sides of the selection. Cutting [200, 500) from 1000 frames
        // leaves 200 + 500 = 700 frames and a clip of 300.
        if (uint16_t code = AddOutput(outs, target, r->format(), {CopyOf(r, 0, s), CopyOf(r, e, r->frames())}))
            return code;
    }
    if (toFile) {
        if (!clip || !*clip) return CORVASH_CLIP_FILE;
        // The clip must not be the source, since committing it would replace the file being
        // edited.
        if (SamePath(clip, src) || AudioHoldsFile(clip)) return CORVASH_CLIP_FILE;
        if (uint16_t code = AddOutput(outs, clip, r->format(), {CopyOf(r, s, e)})) return code;
    } else {
        // The last argument marks the output as the clipboard, so its path is adopted after the
        // commit.
        if (uint16_t code = AddOutput(outs, ClipboardTarget(), r->format(), {CopyOf(r, s, e)}, true)) return code;
    }
    return StartOutputs(job, std::move(outs));
}

// Sample magnitude of one frame's loudest channel, in units of 1/32768 of full scale.
uint32_t FramePeak(const uint8_t* p, const WaveFormat& fmt) {
    uint32_t peak = 0;
    for (uint32_t ch = 0; ch < fmt.channels; ++ch) {
        int32_t v;
        if (fmt.bits == 8)
            v = (int32_t(p[ch]) - 128) * 256;
        else
            v = int16_t(uint16_t(p[2 * ch] | p[2 * ch + 1] << 8));
        peak = std::max<uint32_t>(peak, uint32_t(v < 0 ? -v : v));
    }
    return peak;
}

}  // namespace

std::string TempFolder() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    // A folder set by SetTempPath takes precedence over the system's.
    if (!g_tempFolder.empty()) return g_tempFolder;
    char buf[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buf, buf);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small. Both
    // fall back to the current folder.
    std::string folder = (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string(".");
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

void SetTempFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(g_stateLock);
    // Affects later clips only. An existing one stays where it is until the next clip is adopted.
    g_tempFolder = folder;
}

std::string ClipboardPath() {
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_clipboard;
}

// Called at unload too, where a lock held by a vanished thread must not hang the process.
void DeleteClipboard() {
    // If the lock is taken, the clip file is simply left on disk.
    if (!g_stateLock.try_lock()) return;
    if (!g_clipboard.empty()) DeleteFileA(g_clipboard.c_str());
    g_clipboard.clear();
    g_stateLock.unlock();
}

}  // namespace corvash

using namespace corvash;

extern "C" {

// One job writes both the shortened source and the clipboard file. An empty dst edits the source
// in place.
uint16_t WINAPI AudioCut(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                         uint32_t reserved, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY,
                           [&] { return CutOrCopy(src, start, end, unit, job, nullptr, dst, true, false); });
}

uint16_t WINAPI AudioCutInFile(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                               uint32_t reserved, const char* clip, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY,
                           [&] { return CutOrCopy(src, start, end, unit, job, clip, dst, true, true); });
}

// Adds no source output, so the source is only read.
uint16_t WINAPI AudioCopy(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                          uint32_t reserved) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY,
                           [&] { return CutOrCopy(src, start, end, unit, job, nullptr, nullptr, false, false); });
}

uint16_t WINAPI AudioCopyInFile(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                                uint32_t reserved, const char* clip) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY,
                           [&] { return CutOrCopy(src, start, end, unit, job, clip, nullptr, false, true); });
}

uint16_t WINAPI AudioPasteEx(const char* src, uint32_t position, uint32_t unit, uint32_t* job, uint32_t reserved,
                             const char* clip, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        Reader r;
        // An empty source is allowed here, so a clip can be pasted into a file without frames.
        if (uint16_t code = OpenSource(src, false, &r)) return code;
        uint64_t p;
        if (!ToFrames(position, unit, r->format().rate, &p)) return CORVASH_BAD_PARAMETER;
        // A position equal to the frame count passes and appends the clip.
        if (p > r->frames()) return CORVASH_BEYOND_END;
        auto c = std::make_shared<WaveReader>();
        if (clip && *clip) {
            if (AudioHoldsFile(clip)) return CORVASH_FILE_IN_USE_BY_AUDIO;
            if (c->Open(clip, kEditCodes, true) != 0) return CORVASH_CLIP_FILE;
        } else {
            // A copy of the path is taken under the lock, so the file is opened without holding
            // it.
            const std::string board = ClipboardPath();
            if (board.empty() || c->Open(board, kEditCodes, true) != 0) return CORVASH_NOTHING_TO_PASTE;
        }
        if (c->frames() == 0) return CORVASH_NOTHING_TO_PASTE;
        if (!SameFormat(c->format(), r->format())) return CORVASH_CLIP_FORMAT;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        const uint32_t at = uint32_t(p);
        std::vector<Output> outs;
        // Splits the source at the position. A 300-frame clip at frame 200 of 1000 gives 200 + 300
        // + 800 = 1300 frames.
        if (uint16_t code = AddOutput(outs, target, r->format(),
                                      {CopyOf(r, 0, at), CopyOf(c, 0, c->frames()), CopyOf(r, at, r->frames())}))
            return code;
        return StartOutputs(job, std::move(outs));
    });
}

uint16_t WINAPI AudioClear(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                           uint32_t reserved, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        Reader r;
        uint32_t s, e;
        if (uint16_t code = OpenRange(src, start, end, unit, CORVASH_NO_CLEAR_SELECTION, &r, &s, &e)) return code;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        std::vector<Output> outs;
        // The same two ranges as in a cut, but the removed part is not kept in any clip.
        if (uint16_t code = AddOutput(outs, target, r->format(), {CopyOf(r, 0, s), CopyOf(r, e, r->frames())}))
            return code;
        return StartOutputs(job, std::move(outs));
    });
}

uint16_t WINAPI AudioCrop(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                          uint32_t reserved, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        Reader r;
        uint32_t s, e;
        if (uint16_t code = OpenRange(src, start, end, unit, CORVASH_NO_CROP_SELECTION, &r, &s, &e)) return code;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        std::vector<Output> outs;
        // Keeps only the selection, the reverse of AudioClear.
        if (uint16_t code = AddOutput(outs, target, r->format(), {CopyOf(r, s, e)})) return code;
        return StartOutputs(job, std::move(outs));
    });
}

uint16_t WINAPI AudioEditMute(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                              uint32_t reserved, uint32_t channels, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        // The value is used directly as the mute mask: 1 is left, 2 is right, 3 is both.
        if (channels < 1 || channels > 3) return CORVASH_BAD_PARAMETER;
        Reader r;
        uint32_t s, e;
        // An empty code of 0 lets an empty selection through; the output then has the source's
        // frames unchanged.
        if (uint16_t code = OpenRange(src, start, end, unit, 0, &r, &s, &e)) return code;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        // Muting splits the file into three ranges whose lengths add up to the source's, so timing
        // does not shift.
        Segment muted = CopyOf(r, s, e);
        muted.kind = Segment::Mute;
        muted.mask = channels;
        std::vector<Output> outs;
        if (uint16_t code =
                AddOutput(outs, target, r->format(), {CopyOf(r, 0, s), muted, CopyOf(r, e, r->frames())}))
            return code;
        return StartOutputs(job, std::move(outs));
    });
}

uint16_t WINAPI AudioEditTrimSilence(const char* src, uint32_t start, uint32_t end, uint32_t unit, uint32_t* job,
                                     uint32_t reserved, uint32_t threshold, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        if (threshold > 10000) return CORVASH_BAD_PARAMETER;
        Reader r;
        uint32_t s, e;
        if (uint16_t code = OpenRange(src, start, end, unit, 0, &r, &s, &e)) return code;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        std::vector<Output> outs;
        // The kept middle is found by the job; the room check assumes nothing is trimmed.
        if (uint16_t code =
                AddOutput(outs, target, r->format(), {CopyOf(r, 0, s), CopyOf(r, s, e), CopyOf(r, e, r->frames())}))
            return code;
        // A frame is silent when every channel stays within threshold / 10000 of full scale.
        const uint32_t limit = uint32_t(uint64_t(threshold) * 32768 / 10000);
        // Runs in the job before the read-ahead starts, so it has the reader to itself. It finds
        // the first loud frame going forwards, then the last one going backwards.
        auto scan = [r, s, e, limit](JobState& state, std::vector<Output>& outs, Pump& pump) -> uint16_t {
            const WaveFormat& fmt = r->format();
            const uint32_t blockFrames = kBlockBytes / fmt.blockAlign;
            // Staying at e means that no loud frame was found.
            uint32_t first = e;
            for (uint32_t at = s; at < e && first == e;) {
                if (state.Cancelled()) return CORVASH_CANCELLED;
                const uint32_t n = std::min(e - at, blockFrames);
                if (!r->Read(at, n, pump.buffer.data())) return CORVASH_BAD_DATA_CHUNK;
                for (uint32_t i = 0; i < n; ++i)
                    if (FramePeak(pump.buffer.data() + size_t(i) * fmt.blockAlign, fmt) > limit) {
                        first = at + i;
                        break;
                    }
                at += n;
                pump.Advance(n);
            }
            uint32_t last = first;  // one past the last loud frame
            // Skipped when first equals e, which leaves the middle empty and removes the whole
            // selection. Otherwise frame first is itself loud, so the search ends there at the
            // latest.
            for (uint32_t at = e; at > first && last == first;) {
                if (state.Cancelled()) return CORVASH_CANCELLED;
                const uint32_t n = std::min(at - first, blockFrames);
                if (!r->Read(at - n, n, pump.buffer.data())) return CORVASH_BAD_DATA_CHUNK;
                for (uint32_t i = n; i-- > 0;)
                    if (FramePeak(pump.buffer.data() + size_t(i) * fmt.blockAlign, fmt) > limit) {
                        // Converts the index within the block to an exclusive end: with at - n =
                        // 600 and i = 49, last is 650.
                        last = at - n + i + 1;
                        break;
                    }
                at -= n;
            }
            // Index 1 is the selection in the list built above, so the order of those three
            // segments must not change. For [200, 800) of 1000 frames, loud from 300 to 649, the
            // output is 200 + 350 + 200 = 750 frames.
            Segment& middle = outs[0].segments[1];
            middle.from = first;
            middle.to = last;
            // Replaces the estimate with the frames already scanned plus those actually to be
            // written.
            pump.total = pump.done + outs[0].frames();
            return 0;
        };
        // The file's length is an upper estimate of the forward scan, as the true size of the
        // result is not known yet.
        return StartOutputs(job, std::move(outs), r->frames(), scan);
    });
}

uint16_t WINAPI AudioInsertSilence(const char* src, uint32_t position, uint32_t unit, uint32_t* job,
                                   uint32_t reserved, uint32_t milliseconds, const char* dst) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        Reader r;
        if (uint16_t code = OpenSource(src, false, &r)) return code;
        uint64_t p;
        if (!ToFrames(position, unit, r->format().rate, &p)) return CORVASH_BAD_PARAMETER;
        if (p > r->frames()) return CORVASH_BEYOND_END;
        // Rounds to the nearest frame: 5 ms at 44100 is 220.5, and (220500 + 500) / 1000 gives
        // 221.
        const uint64_t silence = (uint64_t(milliseconds) * r->format().rate + 500) / 1000;
        std::string target;
        if (uint16_t code = OutputTarget(src, dst, &target)) return code;
        const uint32_t at = uint32_t(p);
        std::vector<Output> outs;
        // Zero milliseconds makes an empty middle segment, and the output is then a plain copy.
        if (uint16_t code = AddOutput(outs, target, r->format(),
                                      {CopyOf(r, 0, at), SilenceOf(silence), CopyOf(r, at, r->frames())}))
            return code;
        return StartOutputs(job, std::move(outs));
    });
}

uint32_t WINAPI AudioEditCanPaste() {
    return Guard<uint32_t>(0, []() -> uint32_t {
        const std::string board = ClipboardPath();
        if (board.empty()) return 0;
        WaveReader r;
        // The clip is opened on each call, so a file deleted or damaged since it was made counts
        // as nothing to paste.
        return r.Open(board, kEditCodes, true) == 0 && r.frames() > 0 ? 1 : 0;
    });
}

// The engine keeps no undo of its own whatever the caller asks.
uint16_t WINAPI AudioEditSetUndoRedo(uint32_t enabled) { return 0; }

uint16_t WINAPI SetTempPath(const char* folder) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (!folder || !*folder) return CORVASH_BAD_TEMP_PATH;
        // Made absolute at once, so a later change of the current directory does not move the temp
        // folder.
        std::string f = FullPath(folder);
        while (f.size() > 3 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
        if (!FolderExists(f)) return CORVASH_BAD_TEMP_PATH;
        SetTempFolder(f);
        return 0;
    });
}

uint16_t WINAPI AudioGetFileInfo(TCorvashFileInfo* info, const char* file, uint32_t reserved, uint32_t unit) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (!info) return CORVASH_BAD_PARAMETER;
        if (!file || !*file) return CORVASH_NO_FILE_NAME;
        WaveReader r;
        if (uint16_t code = r.Open(file, kEditCodes, false)) return code;
        const WaveFormat& f = r.format();
        // Filled as a local and copied out at the end, so a failed call leaves the caller's block
        // untouched.
        TCorvashFileInfo out{};
        out.bits = f.bits;
        out.channels = f.channels;
        out.milliseconds = Milliseconds(r.frames(), f.rate);
        out.rate = f.rate;
        out.frames = r.frames();
        out.dataBytes = uint32_t(r.dataBytes());
        out.blockAlign = f.blockAlign;
        out.formatTag = f.tag;
        *info = out;
        return 0;
    });
}

}  // extern "C"
