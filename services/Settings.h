// The user's settings as a plain value: the preferences window publishes what it loaded or what the
// user accepted, and every other part of the program reads them here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TSettings {
    std::string TempFilesPath;  // folder of this run's temporary files (may lack its "\")
    std::string RipPath;        // folder of ripped files
    // Off until the settings are loaded: without them nothing optional starts.
    bool AlwaysTestLevels = false;
    bool ShowSongInfo = false;
    bool CheckForUpdate = false;
    int32_t RecordingDevice = -1;  // -1: the engine's preferred device
    int32_t PlaybackDevice = -1;

    // The device indexes with -1 resolved through the engine's preferred device.
    int32_t RecordingDeviceIndex() const;
    int32_t PlaybackDeviceIndex() const;
};

// The current settings (the defaults above while no preferences window holds them).
const TSettings& Settings();
// Used by the preferences window, the owner of the stored settings.
void SetSettings(const TSettings& settings);
// A change made outside the preferences window: stored, then passed to the owner so that it is
// written with the others.
void ChangeSettings(const TSettings& settings);
// The owner's receiver of ChangeSettings; an empty function when the owner goes.
void SetSettingsOwner(std::function<void(const TSettings&)> owner);

// The folder of temporary files, ending in "\": the settings' folder when it exists, else the
// system's. SystemTempFolder is the system's alone (empty when the system has none).
std::string TempFilesFolder();
std::string SystemTempFolder();
