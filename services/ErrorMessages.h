// Messages of the program's string table, and the tables that turn outside codes into their ids.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "services/ResultCodes.h"
#include "vcl/SysUtils.h"

// Caption of every message box of the editor.
constexpr const char* kMessageCaption = "Arvane Audio Kestrune";

// The text of a string-table id; empty when the id has none.
std::string LoadResourceString(TStringId id);

// Shows the text of the id in a modal box captioned "Arvane Audio Kestrune". An id without a text
// shows nothing. The text is formatted only when arguments are passed; the arguments themselves
// are never read as a format.
void ShowResourceMessage(TStringId id, const std::vector<vcl::FormatArg>& args, unsigned flags);
void ShowResourceMessage(TStringId id, unsigned flags);

TStringId CorvashErrorToStringId(TEngineCode code);
TStringId DisplayErrorToStringId(TDisplayCode code);
TStringId OspalinErrorToStringId(int code);
// The message that tells of a result: a message id as it is, an engine or view code through its
// table; none for success or a box's answer.
TStringId MessageOf(const TResult& result);
