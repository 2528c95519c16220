// Writes a tag whose title is too long for the file's present tag, so the whole file is rebuilt.
// Usage: kill_tagwriter FILE TITLE
#include <cstdio>

#include "controls/ID3v2.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    TID3v2 tag;
    tag.ReadTag(argv[1]);
    tag.SetTitle(argv[2]);
    if (!tag.WriteTag(argv[1])) {
        std::fprintf(stderr, "%s\n", tag.LastError().c_str());
        return 1;
    }
    return 0;
}
