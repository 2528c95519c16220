// Web links: every page the program opens is made here from a path or query on the maker's site.
#pragma once

#include <string>

// The full address of a page; empty when no address can be made.
void BuildWebLink(const std::string& url, std::string& link);
