// Binding of the format helper library and its error table.
#include "editor/FormatHelper.h"

#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"
#include "vcl/Dialogs.h"

// Binds the exports of Tindrel.dll into one shared table and turns the library's error codes into
// message ids. BindFormatHelper must succeed before the table is used, unless a
// TFormatHelperOverride has put its own table in place. Whenever the table changes, its job
// functions are copied to ConvertJob as well.
TFormatHelper FormatHelper;

namespace {

// True while FormatHelper holds a usable table, from the library or an override.
bool bound = false;

// The conversion's job functions for the progress poll (kind 6).
void PublishJobFunctions() {
    ConvertJob.ProcessIsOver = FormatHelper.AudioConvertProcessIsOver;
    ConvertJob.GetProcessProgress = FormatHelper.AudioConvertGetProcessProgress;
    ConvertJob.GetReasonForProcessExit = FormatHelper.AudioConvertGetReasonForProcessExit;
    ConvertJob.CancelPressed = FormatHelper.AudioConvertCancelPressed;
}

}  // namespace

bool BindFormatHelper() {
    if (bound) return true;
    const std::string path = ProgramFolder() + "Tindrel.dll";
    // The altered search path lets the library's own dependencies be found in its folder.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    TFormatHelper table;
    bool complete = module != nullptr;
// Entries gather in a local table, so a library lacking one export leaves FormatHelper untouched.
#define KESTRUNE_FORMAT_BIND(ret, name, params)                                                           \
    if (module) table.name = reinterpret_cast<decltype(table.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
    complete = complete && table.name != nullptr;
    TINDREL_EXPORTS(KESTRUNE_FORMAT_BIND)
#undef KESTRUNE_FORMAT_BIND
    if (!complete) {
        if (module) FreeLibrary(module);
        vcl::ShowMessageBox(nullptr, "Error : The format helper \"" + path + "\" is missing or damaged. Please reinstall " +
                                         kMessageCaption + ".",
                            kMessageCaption, MB_ICONERROR | MB_OK);
        return false;
    }
    FormatHelper = table;
    PublishJobFunctions();
    bound = true;
    return true;
}

// Setting bound makes BindFormatHelper return at once, without loading the library over the given
// table.
TFormatHelperOverride::TFormatHelperOverride(const TFormatHelper& fake) : saved_(FormatHelper), savedBound_(bound) {
    FormatHelper = fake;
    bound = true;
    PublishJobFunctions();
}

// Nested overrides must end in reverse order, as each restores what it found.
TFormatHelperOverride::~TFormatHelperOverride() {
    FormatHelper = saved_;
    bound = savedBound_;
    PublishJobFunctions();
}

TStringId FormatHelperErrorToMessageId(uint32_t code) {
    switch (code) {
        case 0: return TStringId::None;
        case 101: return TStringId(129);
        case 102: return TStringId(450);
        case 103: return TStringId(451);
        case 115: return TStringId(452);
        case 116: return TStringId(453);
        case 117: return TStringId(454);
        case 118: return TStringId(455);
        case 119: case 121: case 133: case 135: return TStringId(104);
        case 120: return TStringId(456);
        case 122: return TStringId(457);
        case 123: return TStringId(458);
        case 124: return TStringId(459);
        case 125: return TStringId(460);
        case 126: return TStringId(461);
        // Consecutive codes map to consecutive ids: 129 gives 462 + 2 = 464.
        case 127: case 128: case 129: case 130: case 131: case 132: return TStringId(462 + (code - 127));
        case 134: return TStringId(469);
        case 136: return TStringId(471);
        case 137: return TStringId(472);
        case 138: return TStringId(473);
        case 139: case 140: case 141: return TStringId(474 + (code - 139));
        default: return TStringId(449);
    }
}
