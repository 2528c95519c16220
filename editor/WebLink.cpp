// Web links of the program.
#include "editor/WebLink.h"

// The maker's addresses come with the window switching and web-link commands; until then no page
// is opened.
void BuildWebLink(const std::string& url, std::string& link) { link.clear(); }
