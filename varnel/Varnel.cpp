// Varnel.exe: copies one file over another in a process of its own, so the caller can give this
// process rights of its own. Exit code 0 when the file was copied, 1 otherwise. No window, no console.
#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The runtime splits the command line by the usual rules (blanks separate, quotes group).
    const char* source = __argc > 1 ? __argv[1] : "";
    const char* destination = __argc > 2 ? __argv[2] : "";
    if (!*source || !*destination) return 1;
    // A destination marked read-only is one that cannot be written: it is never replaced, whatever
    // rights this process was given.
    const DWORD attributes = GetFileAttributesA(destination);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return 1;
    return CopyFileA(source, destination, FALSE) ? 0 : 1;
}
