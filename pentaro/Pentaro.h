// Pentaro.dll: export of a PCM WAVE file to RealAudio through its own dialog. Contract for the program.
#pragma once

#include <windows.h>
#include <cstdint>

// Characters of the output path buffer the caller hands to RAExport (the path is taken with one less).
constexpr uint32_t PENTARO_PATH_SIZE = 260;

// The largest source file RAExport reads. AVIFile reads it through mmio, whose positions are 32-bit
// signed: the end of the file's last chunk, padded to an even size, must be a position mmio can seek
// to. A larger file is refused (402) before it is opened.
constexpr uint64_t PENTARO_MAX_FILE_BYTES = 0x7FFFFFFE;

inline bool PentaroTakesFile(uint64_t bytes) { return bytes <= PENTARO_MAX_FILE_BYTES; }

// X(return type, name, parameter list)
// RAExport shows the modal dialog over parent; outputPath is in and out (the path as last edited).
// It returns 0 when the export finished, 1 when it was cancelled or the dialog closed without an export,
// and the failure code (402 to 421) when the export failed.
#define PENTARO_EXPORTS(X) X(int32_t, RAExport, (HWND parent, const char* wavePath, char* outputPath))

#define PENTARO_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
PENTARO_EXPORTS(PENTARO_DECLARE_EXPORT)
}
#undef PENTARO_DECLARE_EXPORT
