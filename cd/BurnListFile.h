// The burn list's ".blist" file: an INI file with one section "List" whose keys "0", "1", ... hold
// the full paths of the entries in list order.
#pragma once

#include <string>
#include <vector>

constexpr const char* kBurnListFilter = "CD Burn List (*.blist) |*.blist";
constexpr const char* kBurnListExtension = "blist";

// Replaces the file's "List" section with the paths in order, numbered from "0"; empty paths are
// left out, other sections stay. The file is replaced only by a complete new version: false when it
// could not be written (a read-only file, a protected folder, a full disk), and it is then as it was.
bool WriteBurnListFile(const std::string& file, const std::vector<std::string>& paths);

// The paths of the file's "List" section in key order: as many keys are read, "0" upwards, as the
// section holds, so a gap in the numbering loses the entries past it; missing and empty keys give
// nothing. An absent file or section gives an empty list.
std::vector<std::string> ReadBurnListFile(const std::string& file);

// True for the extensions an audio CD can take: ".wav", ".mp3", ".wma" and ".ogg", in any letter case.
bool IsBurnableAudioFile(const std::string& path);

// Which of a read list's paths go to the burn list: files that exist and, for an audio CD, only
// audio files. skipped is set when some path was left out.
struct BurnListSelection {
    std::vector<std::string> paths;
    bool skipped = false;
};
BurnListSelection SelectBurnListFiles(const std::vector<std::string>& paths, bool dataMode);
