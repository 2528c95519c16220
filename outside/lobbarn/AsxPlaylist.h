// The ASX playlist Lobbarn is started with: XML in which each <Ref href = "..."/> names one wave file,
// its path written with XML's character references.
#pragma once

#include <string>
#include <vector>

// The href of every <Ref> element in order, references replaced; false with why when the text is not
// such a playlist (a malformed element or reference, an empty path, no tracks). Comments are passed over.
bool ReadAsxPlaylist(const std::string& text, std::vector<std::string>& tracks, std::string& why);
