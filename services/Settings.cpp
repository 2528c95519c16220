// The settings value and the temp folder that follows from it.
#include "services/Settings.h"

#include <windows.h>

#include "services/PlayerEngine.h"
#include "vcl/SysUtils.h"

namespace {

// Keeps the program's one settings value and the receiver for changes to it, each in a
// function-local static that is built on first use. SetSettings only stores, while ChangeSettings
// also calls the receiver. Readers get a reference to the stored value, so a later change shows
// through it.
TSettings& Current() {
    static TSettings settings;
    return settings;
}

std::function<void(const TSettings&)>& Owner() {
    static std::function<void(const TSettings&)> owner;
    return owner;
}

}  // namespace

int32_t TSettings::RecordingDeviceIndex() const {
    int32_t index = RecordingDevice;
    if (index == -1 && PlayerEngine.GetPreferredInputDeviceIndex) PlayerEngine.GetPreferredInputDeviceIndex(&index);
    return index;
}

int32_t TSettings::PlaybackDeviceIndex() const {
    int32_t index = PlaybackDevice;
    if (index == -1 && PlayerEngine.GetPreferredOutputDeviceIndex) PlayerEngine.GetPreferredOutputDeviceIndex(&index);
    return index;
}

const TSettings& Settings() { return Current(); }

void SetSettings(const TSettings& settings) { Current() = settings; }

// The new value is stored before the receiver runs, so a receiver that calls Settings() already
// sees it.
void ChangeSettings(const TSettings& settings) {
    Current() = settings;
    if (Owner()) Owner()(Current());
}

void SetSettingsOwner(std::function<void(const TSettings&)> owner) { Owner() = std::move(owner); }

std::string SystemTempFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    return vcl::IncludeTrailingPathDelimiter(std::string(buffer, length));
}

// The folder is checked on each call, so one that vanishes during the run falls back to the
// system's.
std::string TempFilesFolder() {
    const std::string& folder = Settings().TempFilesPath;
    if (!folder.empty() && vcl::DirectoryExists(folder)) return vcl::IncludeTrailingPathDelimiter(folder);
    return SystemTempFolder();
}
