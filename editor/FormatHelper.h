// The program's binding of the format helper Tindrel.dll: one table of typed function pointers, filled
// on first use from the DLL in the program folder. Tests put a fake helper here.
#pragma once

#include <string>
#include <type_traits>

#include "outside/tindrel/Tindrel.h"
#include "services/ResultCodes.h"

struct TFormatHelper {
#define KESTRUNE_FORMAT_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    TINDREL_EXPORTS(KESTRUNE_FORMAT_POINTER)
#undef KESTRUNE_FORMAT_POINTER
};

#define KESTRUNE_FORMAT_TYPECHECK(ret, name, params)                                     \
    static_assert(std::is_same<decltype(TFormatHelper::name), decltype(&::name)>::value, \
                  "the format helper table's " #name " differs from the library's prototype");
TINDREL_EXPORTS(KESTRUNE_FORMAT_TYPECHECK)
#undef KESTRUNE_FORMAT_TYPECHECK

// The helper the program calls; bound by BindFormatHelper.
extern TFormatHelper FormatHelper;

// Loads Tindrel.dll from the program folder (once) and binds every export; false, with a message shown
// ("Tindrel.dll" named), when the library or an export is missing.
bool BindFormatHelper();

// Puts a fake helper into the table for a scope and restores the previous one afterwards.
class TFormatHelperOverride {
public:
    explicit TFormatHelperOverride(const TFormatHelper& fake);
    ~TFormatHelperOverride();
    TFormatHelperOverride(const TFormatHelperOverride&) = delete;
    TFormatHelperOverride& operator=(const TFormatHelperOverride&) = delete;

private:
    TFormatHelper saved_;
    bool savedBound_;
};

// Format helper code -> string id (0 for 0, 449 for a code the table does not know).
TStringId FormatHelperErrorToMessageId(uint32_t code);
