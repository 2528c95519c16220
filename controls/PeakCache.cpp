// The peak cache's storage (memory of its own or a read-only mapping of a peak file, shared between
// views), the ".kwp" peak file the view saves and loads, and taking removed samples out of the cache.
#include "controls/Waveform.h"

#include "controls/FileHandle.h"
#include "controls/WaveformInternal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

using namespace vcl;
using namespace wavedisplay;

// ---------------------------------------------------------------------------------------------
// Peak cache storage

struct TPeakRows::Block {
    std::vector<TPeak> Owned;
    HANDLE File = INVALID_HANDLE_VALUE;
    const void* View = nullptr;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (View) UnmapViewOfFile(View);
        if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    }
};

bool TPeakRows::Mapped() const { return FBlock && FBlock->View != nullptr; }

HANDLE TPeakRows::ScratchFile() const { return FBlock ? FBlock->File : INVALID_HANDLE_VALUE; }

namespace {

// Puts a new file in the place of `target`. A target that a view still maps cannot be overwritten or
// replaced, but it may be renamed: it is moved aside and deleted, which takes effect once the view lets
// it go.
bool ReplaceWithFile(const char* replacement, const std::string& target, const std::string& folder) {
    if (MoveFileExA(replacement, target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    char aside[MAX_PATH + 1];
    if (!GetTempFileNameA(folder.c_str(), "KWP", 0, aside)) return false;
    if (!MoveFileExA(target.c_str(), aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return false;
    }
    DeleteFileA(aside);
    return MoveFileExA(replacement, target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Views that load the same peak file share one mapping of it (the editor's view and overview of a
// document always do), so its pages are brought in once. A file is known by its identity, size and
// last-write time: one written again is mapped afresh.
struct PeakFileKey {
    DWORD Volume, IndexHigh, IndexLow, SizeHigh, SizeLow, TimeHigh, TimeLow;
    bool operator==(const PeakFileKey& o) const {
        return Volume == o.Volume && IndexHigh == o.IndexHigh && IndexLow == o.IndexLow && SizeHigh == o.SizeHigh &&
               SizeLow == o.SizeLow && TimeHigh == o.TimeHigh && TimeLow == o.TimeLow;
    }
};

std::mutex MappedPeakFilesLock;
std::vector<std::pair<PeakFileKey, std::weak_ptr<const TPeakRows::Block>>> MappedPeakFiles;

bool KeyOf(HANDLE file, PeakFileKey& key) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    key = PeakFileKey{info.dwVolumeSerialNumber,      info.nFileIndexHigh, info.nFileIndexLow,
                      info.nFileSizeHigh,             info.nFileSizeLow,   info.ftLastWriteTime.dwHighDateTime,
                      info.ftLastWriteTime.dwLowDateTime};
    return true;
}

}  // namespace

namespace wavedisplay {

TPeakRows OwnedRows(size_t channels, size_t count, TPeak*& first) {
    auto block = std::make_shared<TPeakRows::Block>();
    block->Owned.assign(channels * count, TPeak{0, 0});
    first = block->Owned.data();
    return TPeakRows(block, first, channels, count);
}

TPeakRows MappedRows(HANDLE file, size_t channels, size_t count, bool keepFile) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return TPeakRows();
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!view) return TPeakRows();
    auto block = std::make_shared<TPeakRows::Block>();
    if (keepFile) block->File = file;
    block->View = view;
    const auto* first = reinterpret_cast<const TPeak*>(static_cast<const uint8_t*>(view) + PeakHeaderSize);
    return TPeakRows(block, first, channels, count);
}

TPeakRows SharedMappedRows(HANDLE file, size_t channels, size_t count) {
    PeakFileKey key{};
    if (!KeyOf(file, key)) return MappedRows(file, channels, count, false);
    std::lock_guard<std::mutex> hold(MappedPeakFilesLock);
    for (const auto& known : MappedPeakFiles)
        if (known.first == key)
            if (std::shared_ptr<const TPeakRows::Block> block = known.second.lock())
                return TPeakRows(block,
                                 reinterpret_cast<const TPeak*>(static_cast<const uint8_t*>(block->View) + PeakHeaderSize),
                                 channels, count);
    TPeakRows rows = MappedRows(file, channels, count, false);
    if (!rows.empty()) {
        MappedPeakFiles.erase(std::remove_if(MappedPeakFiles.begin(), MappedPeakFiles.end(),
                                             [](const auto& known) { return known.second.expired(); }),
                              MappedPeakFiles.end());
        MappedPeakFiles.emplace_back(key, rows.SharedBlock());
    }
    return rows;
}

void PeakHeader(uint8_t (&header)[PeakHeaderSize], uint16_t channels, uint32_t count) {
    std::memcpy(header, &channels, 2);
    std::memcpy(header + 2, &count, 4);
}

bool TransferAt(HANDLE file, bool write, uint64_t at, void* data, size_t size) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    const BOOL ok = write ? WriteFile(file, data, static_cast<DWORD>(size), &done, &where)
                          : ReadFile(file, data, static_cast<DWORD>(size), &done, &where);
    return ok && done == size;
}

}  // namespace wavedisplay

bool ReadLastWriteTime(const std::string& fileName, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

int32_t TKTR32WaveDisplay::SavePeakFile(const std::string& FileName) {
    if (!HasFile()) return wdeNoWaveLoaded;
    if (FileName.empty()) return wdeEmptyPeakName;
    // Written under a temporary name beside it, then put in its place: a view may be reading the old
    // file through a mapping, which keeps it from being overwritten, and a failed write leaves no half file.
    const size_t slash = FileName.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : FileName.substr(0, slash + 1);
    char temp[MAX_PATH + 1];
    if (!GetTempFileNameA(folder.c_str(), "KWP", 0, temp)) return wdePeakCreateFailed;
    int32_t code = 0;
    {
        FileHandle f(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.Valid()) {
            code = wdePeakCreateFailed;
        } else {
            const uint16_t channels = FWaveFormat.nChannels;
            const uint32_t n = FPeaks.empty() ? 0 : static_cast<uint32_t>(FPeaks[0].size());
            const HANDLE scratch = FPeaks.size() == channels ? FPeaks.ScratchFile() : INVALID_HANDLE_VALUE;
            bool ok = true;
            if (scratch != INVALID_HANDLE_VALUE) {
                // Rows that a scan left in its scratch file are that file already: it is copied through
                // a small buffer, where writing from its mapping would touch every page of it.
                const uint64_t size = PeakHeaderSize + static_cast<uint64_t>(channels) * n * sizeof(TPeak);
                std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, 1u << 20)));
                for (uint64_t at = 0; at < size && ok; at += buffer.size()) {
                    const size_t k = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
                    ok = TransferAt(scratch, false, at, buffer.data(), k) && f.Write(buffer.data(), static_cast<DWORD>(k));
                }
            } else {
                uint8_t header[PeakHeaderSize];
                PeakHeader(header, channels, n);
                ok = f.Write(header, sizeof header);
                // A channel the cache lacks is written as silence, so the file keeps its shape.
                const std::vector<TPeak> zeros(std::min<size_t>(n, 65536), TPeak{0, 0});
                for (uint16_t c = 0; c < channels && ok; ++c) {
                    if (c < FPeaks.size()) {
                        ok = f.Write(FPeaks[c].data(), n * static_cast<DWORD>(sizeof(TPeak)));
                        continue;
                    }
                    for (size_t done = 0; done < n && ok; done += zeros.size()) {
                        const size_t k = std::min(zeros.size(), n - done);
                        ok = f.Write(zeros.data(), static_cast<DWORD>(k * sizeof(TPeak)));
                    }
                }
            }
            if (!f.Close() || !ok) code = wdePeakWriteFailed;
        }
    }
    if (code == 0 && !ReplaceWithFile(temp, FileName, folder)) code = wdePeakCreateFailed;
    if (code != 0) DeleteFileA(temp);
    return code;
}

int32_t TKTR32WaveDisplay::LoadPeakFile(const std::string& FileName) {
    if (!HasFile()) return wdeNoWaveLoaded;
    if (FileName.empty()) return wdeEmptyPeakName;
    // Times come from the directory entry: opening the wave would collide with the editor's lock handles.
    // A time that cannot be read leaves nothing to compare, so the peak file counts as stale.
    FILETIME waveTime, peakTime;
    if (!ReadLastWriteTime(FWaveFileName, waveTime) || !ReadLastWriteTime(FileName, peakTime)) return wdePeakStale;
    if (CompareFileTime(&waveTime, &peakTime) == 1) return wdePeakStale;
    const uint32_t n = static_cast<uint32_t>((static_cast<uint64_t>(FTotalSamples) + PeakFramesPerEntry - 1) /
                                             PeakFramesPerEntry);
    if (n == 0) {
        DrawBackground();
        Invalidate();
        return wdeNoPeaks;
    }
    int32_t code = 0;
    TPeakRows rows;
    {
        FileHandle f(CreateFileA(FileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        if (!f.Valid()) {
            code = wdePeakOpenFailed;
        } else {
            uint8_t header[PeakHeaderSize];
            uint16_t channels = 0;
            uint32_t count = 0;
            if (!f.Read(header, sizeof header)) {
                code = wdePeakReadFailed;
            } else {
                std::memcpy(&channels, header, 2);
                std::memcpy(&count, header + 2, 4);
                // A file of another entry count or channel count belongs to another wave.
                if (count != n || channels != FWaveFormat.nChannels) code = wdePeakStale;
            }
            const uint64_t bytes = static_cast<uint64_t>(channels) * n * sizeof(TPeak);
            LARGE_INTEGER size{};
            if (code == 0 && (!GetFileSizeEx(f.Get(), &size) || static_cast<uint64_t>(size.QuadPart) < PeakHeaderSize + bytes))
                code = wdePeakReadFailed;
            if (code == 0 && bytes >= MappedRowsMinimum) rows = SharedMappedRows(f.Get(), channels, n);
            if (code == 0 && rows.empty()) {
                try {
                    TPeak* first = nullptr;
                    rows = OwnedRows(channels, n, first);
                    if (!f.Read(first, static_cast<DWORD>(bytes))) code = wdePeakReadFailed;
                } catch (const std::bad_alloc&) {
                    code = wdeOutOfMemory;
                }
            }
        }
    }
    if (code != 0) {
        FPeaks.clear();
    } else {
        FPeaks = rows;
    }
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::RemoveSamplesFromPeaks(uint32_t A, uint32_t B) {
    StoreError(0);
    if (A > B) std::swap(A, B);
    // Bounds past the end would make the new total wrap.
    B = std::min(B, FTotalSamples);
    A = std::min(A, B);
    FTotalSamples -= B - A;
    if (FTotalSamples == 0) {
        FPeaks.clear();
        FZoomLevel = 1;
        FCaretPositionBySamples = 0;
        FLeftSamplePos = 0;
        FRightSamplePos = 0;
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        return 0;
    }
    const size_t n = (static_cast<size_t>(FTotalSamples) + PeakFramesPerEntry - 1) / PeakFramesPerEntry;
    const size_t oldCount = FPeaks.empty() ? 0 : FPeaks[0].size();
    try {
        TPeak* first = nullptr;
        TPeakRows rows = OwnedRows(FWaveFormat.nChannels, n, first);
        for (size_t c = 0; c < rows.size() && c < FPeaks.size(); ++c) {
            const TPeakRow old = FPeaks[c];
            TPeak* row = first + c * n;
            size_t filled = 0;
            for (size_t k = 0; k < oldCount && filled < n; ++k) {
                uint64_t start = static_cast<uint64_t>(k) * PeakFramesPerEntry;
                if (start >= A && start + PeakFramesPerEntry <= B) continue;
                row[filled++] = old[k];
            }
        }
        FPeaks = rows;
    } catch (const std::bad_alloc&) {
        StoreError(wdeOutOfMemory);
        return wdeOutOfMemory;
    }
    return 0;
}
