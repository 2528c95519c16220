// WmpLibrary.dll: stand-in for the media player's automation objects, an in-process COM server for
// the player's class that keeps its media library in a text file.
//
// The library file is named by the environment variable KESTRUNE_MEDIA_LIBRARY, else it is
// "MediaLibrary.txt" beside the DLL. It is read when a player object is made and written after each
// change. UTF-8, one record a line, fields separated by tabs ("\t", "\n" and "\\" escaped):
//   M <tab> location <tab> Attribute=value ... <tab> !ReadOnlyAttribute ...    a media item
//   P <tab> name <tab> item number ...                                         a playlist
// An item's name is its "Name" attribute. Removing an item with the delete-file flag deletes its file.
#pragma once

#include <string>

namespace wmplibrary {

constexpr const wchar_t* kPlayerClass = L"{6BF52A52-394A-11D3-B153-00C04F79FAA6}";
constexpr const char* kLibraryVariable = "KESTRUNE_MEDIA_LIBRARY";

// A field of a record, escaped.
inline std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

inline std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

}  // namespace wmplibrary
