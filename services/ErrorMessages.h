// Messages of the program's string table, and the tables that turn outside codes into their ids.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vcl/SysUtils.h"

// Caption of every message box of the editor.
constexpr const char* kMessageCaption = "Arvane Audio Kestrune";

// The text of a string-table id; empty when the id has none.
std::string LoadResourceString(int id);

// Shows the text of the id in a modal box captioned "Arvane Audio Kestrune". An id without a text
// shows nothing. The text is formatted only when arguments are passed; the arguments themselves
// are never read as a format.
void ShowResourceMessage(int id, const std::vector<vcl::FormatArg>& args, unsigned flags);
void ShowResourceMessage(int id, unsigned flags);

int CorvashErrorToStringId(int code);
int DisplayErrorToStringId(int code);
int OspalinErrorToStringId(int code);
