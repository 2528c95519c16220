// Messages of the program's string table, and the tables that turn outside codes into their ids.
#include "services/ErrorMessages.h"

#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

std::string LoadResourceString(TStringId stringId) {
    const int32_t id = Value(stringId);
    if (id <= 0 || id > 0xFFFF)
        return "";
    // LoadStringA with a zero length hands out a pointer to the resource text (UTF-16, not NUL-ended)
    // in the W form only, so the A form is used with a buffer as large as a table entry can be.
    std::vector<char> text(4097, '\0');
    int length =
        LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), text.data(), static_cast<int>(text.size()));
    return length > 0 ? std::string(text.data(), length) : std::string();
}

void ShowResourceMessage(TStringId id, const std::vector<vcl::FormatArg>& args, unsigned flags) {
    std::string text = LoadResourceString(id);
    if (text.empty())
        return;
    if (!args.empty()) {
        try {
            text = vcl::FormatArgs(text, args);
        } catch (const vcl::EConvertError&) {
            // Arguments that do not suit the text: show the text as it stands rather than nothing.
        }
    }
    // Owned by the application's active form, so the box is modal over the program.
    HWND owner = vcl::Application ? vcl::Application->ActiveFormHandle() : nullptr;
    vcl::ShowMessageBox(owner, text, kMessageCaption, flags);
}

void ShowResourceMessage(TStringId id, unsigned flags) {
    ShowResourceMessage(id, {}, flags);
}

namespace {

struct CodeToId {
    int code;
    int id;
};

template <size_t N>
int Lookup(const CodeToId (&table)[N], int code, int otherwise) {
    for (const CodeToId& row : table)
        if (row.code == code)
            return row.id;
    return otherwise;
}

const CodeToId kCorvashIds[] = {
    {0, 0},     {100, 101}, {101, 102}, {102, 103}, {103, 104}, {115, 104}, {116, 104}, {202, 104}, {304, 104},
    {309, 104}, {357, 104}, {104, 105}, {107, 105}, {105, 106}, {106, 107}, {108, 109}, {353, 109}, {109, 110},
    {110, 111}, {355, 111}, {113, 112}, {114, 113}, {117, 114}, {150, 437}, {151, 372}, {152, 373}, {153, 438},
    {154, 380}, {155, 381}, {201, 115}, {203, 116}, {204, 117}, {205, 118}, {206, 119}, {207, 120}, {301, 121},
    {302, 122}, {303, 123}, {305, 124}, {306, 125}, {307, 126}, {308, 127}, {310, 128}, {311, 129}, {312, 130},
    {313, 131}, {314, 132}, {315, 133}, {316, 134}, {317, 135}, {318, 136}, {319, 137}, {320, 138}, {321, 139},
    {322, 439}, {350, 428}, {351, 429}, {352, 161}, {354, 430}, {356, 164}, {358, 431}, {359, 432}, {360, 440},
};

const CodeToId kDisplayIds[] = {
    {0, 0},     {112, 0},   {101, 103}, {102, 108}, {103, 161}, {104, 109}, {105, 111}, {106, 104},
    {107, 165}, {108, 164}, {109, 158}, {110, 129}, {111, 166}, {113, 105}, {114, 411}, {115, 412},
    {116, 413}, {117, 369}, {118, 414}, {119, 415}, {120, 368}, {121, 417},
};

const CodeToId kOspalinIds[] = {
    {0, 0},     {101, 104}, {102, 372}, {103, 373}, {104, 374}, {105, 375}, {106, 376}, {107, 377}, {108, 378},
    {109, 379}, {110, 380}, {111, 381}, {112, 382}, {113, 383}, {114, 384}, {115, 435}, {116, 436},
};

}  // namespace

TStringId CorvashErrorToStringId(TEngineCode code) {
    return TStringId(Lookup(kCorvashIds, Value(code), 100));
}

TStringId DisplayErrorToStringId(TDisplayCode code) {
    return TStringId(Lookup(kDisplayIds, Value(code), 168));
}

TStringId OspalinErrorToStringId(int code) {
    return TStringId(Lookup(kOspalinIds, code, 385));
}

TStringId MessageOf(const TResult& result) {
    switch (result.Kind()) {
    case TResult::TKind::Message: return TStringId(result.Code());
    case TResult::TKind::Engine: return CorvashErrorToStringId(TEngineCode(result.Code()));
    case TResult::TKind::Display: return DisplayErrorToStringId(TDisplayCode(result.Code()));
    default: return TStringId::None;
    }
}
