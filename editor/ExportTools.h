// Export commands of the main window: the names they derive from a document.
#pragma once

#include <string>

// The WAV file handed to the RealAudio export and the output name it suggests, both from the document's
// source path: everything up to and including the file name's last "." followed by "wav" and "ra" (a name
// without an extension gets the "." added). A path without a folder is taken in currentFolder.
struct TRealAudioPaths {
    std::string Wave;
    std::string RealAudio;
};
TRealAudioPaths RealAudioExportPaths(const std::string& sourcePath, const std::string& currentFolder);

// The library the RealAudio export loads: Pentaro.dll in the program folder when empty; a test may name
// another file.
extern std::string PentaroLibraryPath;
