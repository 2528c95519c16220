// Small stateless helpers shared by the program's windows: files, names, times, positions, the
// Windows version, installed programs, paths for display, and the two one-shot WAVE functions.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <string>

#include "services/ProgressTask.h"
#include "services/ResultCodes.h"

// Result codes that are message ids of the string table.
constexpr TStringId kMsgOutOfMemory{104};
constexpr TStringId kMsgCancelled{129};

// Position units (the values of the ruler's TFormat).
constexpr int kUnitTime = 0;     // milliseconds
constexpr int kUnitSamples = 1;  // sample frames

// Set once at start-up from GetWindowsVersionClass.
extern int WindowsVersionClass;

bool ReadFileToString(const std::string& fileName, std::string& text);
std::string PadWithZeros(const std::string& text, int width);
void MsToTimeParts(uint32_t ms, std::string& minutes, std::string& seconds, std::string& milliseconds);
int32_t TimePartsToMs(int32_t minutes, int32_t seconds, int32_t milliseconds);
// A length in seconds that a player library reports, rounded to whole seconds (halves to even) and
// given in milliseconds. A length that is not a number or below 0 gives 0; one past what 32 bits of
// milliseconds hold gives the last whole second they hold (2,147,483,000 ms).
int32_t WholeSecondsToMs(double seconds);

// Copies on a worker thread, reporting into task->Progress and stopping with 129 once the state word
// is no longer running. The target is replaced only when the whole copy succeeded; finish, when given,
// is called on the complete copy just before it replaces the target.
int CopyFileWithProgress(const std::string& source,
                         const std::string& target,
                         TProgressTask* task,
                         const TTaskWord& state,
                         const std::function<void(HANDLE)>& finish = nullptr);
// Called by CopyFileWithProgress after each block it wrote, with the state word it watches; null but
// in tests, which hold a copy there so that a cancel is sure to find it running.
extern void (*CopyBlockWritten)(const TTaskWord& state);

uint32_t ConvertPosition(uint32_t value, int fromUnit, int toUnit, const WAVEFORMATEX* format);
// 0 when the file cannot be opened; files of 4 GiB and more give 0xFFFFFFFF.
uint32_t GetFileSizeByName(const std::string& fileName);
// The whole size, 0 when the file cannot be found. Read from the file's attributes, so a file that others
// hold open, whatever their sharing, has its size too.
uint64_t GetFileSize64ByName(const std::string& fileName);
// Reads up to count bytes at a 64-bit position of the file, with no seek; the bytes read, 0 at the end or
// on failure.
uint32_t ReadFileAt(HANDLE file, uint64_t at, void* buffer, uint32_t count);

int BalanceFromVolumes(int left, int right, int maximum, int minimum);
void VolumesFromBalance(int position, int maximum, int minimum, int volumeA, int volumeB, int& left, int& right);

// 0..7 from the platform and version numbers; GetWindowsVersionClass asks the system.
int ClassifyWindowsVersion(DWORD platformId, DWORD major, DWORD minor);
int GetWindowsVersionClass();

std::string GetProductVersionText();

// The ".kwp" peak-cache name beside a wave file, without making the file: the name's extension
// (after its last ".", never one in a folder name) replaced.
std::string PeakFileNameBeside(const std::string& waveName);
// The ".kwp" peak-cache name of a wave file, made empty beside it when none is there; tempFilesPath
// (TempFolder) is used when the cache cannot be made beside the file.
std::string GetPeakFileName(const std::string& waveName, const std::string& tempFilesPath);

bool GetFileLastWriteTime(const std::string& fileName, FILETIME& time);
bool SetFileLastWriteTime(const std::string& fileName, const FILETIME& time);

// A new empty "PNI" temp file in tempFilesPath (the preferences' temp folder); empty on failure.
std::string CreateTempFileName(const std::string& tempFilesPath);

void AddTrailingBackslash(std::string& path);
std::string RemoveExtension(const std::string& text);
bool FindFileExists(const std::string& name, bool fullPath);

std::string GetUninstallFolder(const std::string& uninstallString);
std::string GetUninstallInstallLocation(const std::string& text);
std::string FindProgramByUninstallEntry(const std::string& text, const std::string& programFile);

// Replaces the target by the source in one step; on failure the target is left as it was.
bool MoveFileReplacing(const std::string& source, const std::string& target);

// The path as a full one against the current folder (".." and "." resolved, "/" as "\\"); empty when
// the system cannot make one.
std::string MakeAbsolutePath(const std::string& path);
// The path with every existing part in its stored spelling (a drive letter in upper case); a
// relative path stays relative, a network path keeps its server and share as given. Empty when a part
// does not exist, a file is followed by more parts, or a part holds a wildcard.
std::string GetExactPathCase(const std::string& path);
void SimulateClick(HWND control);
std::string ShortenPathForDisplay(const std::string& path, int maximumLength);
bool IsMp3AcmCodecInstalled();

void OpenWaveFileMmio(const std::string& fileName, HMMIO& handle);
MMRESULT CloseWaveFileMmio(HMMIO handle);

// Codes: 0, or 160 and 170-176 (string ids).
TStringId CreateEmptyWaveFile(const std::string& fileName, uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels);
// Codes: 0, 103, 108, 161, 109, 111, 164. Either output may be null.
int ReadWaveHeader(const std::string& fileName, uint32_t* frameCount, WAVEFORMATEX* format);
