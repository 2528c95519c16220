// Batch export of every open document: the rules a run is made of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The target of a document in the batch: the folder, the source's file name without a ".wav",
// ".mp3", ".wma" or ".ogg" extension (any case), then the new extension (".mp3" or ".wma").
std::string BatchExportTargetName(const std::string& folder, const std::string& sourcePath, const std::string& extension);

// One document as the space estimate sees it: the working copy's size and its format.
struct TBatchSpaceItem {
    uint64_t workingBytes;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
};
// The space the batch needs, in units of 1,000 bytes: each document at 320 kbit/s, plus 10 %.
uint64_t BatchExportSpaceNeeded(const std::vector<TBatchSpaceItem>& documents);

// Gives the conversion windows the program's web links, help file and temp folder.
void ConnectConversionHost();
