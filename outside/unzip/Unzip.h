// unzip32.dll: the unzip library. Contract shared by the library and the program: a check that a file
// is a readable zip archive, and the extraction of named files from it into a folder. Every export uses
// the standard calling convention and ANSI paths.
#pragma once

#include <windows.h>

#include <cstdint>

#pragma pack(push, 4)
// How files are extracted; the zip file and the folder are filled in before each call.
struct TUnzipOptions {
    int32_t ExtractOnlyNewer;
    int32_t SpaceToUnderscore;
    int32_t PromptToOverwrite;
    int32_t fQuiet;
    int32_t ncflag;
    int32_t ntflag;
    int32_t nvflag;
    int32_t nfflag;
    int32_t nzflag;
    int32_t ndflag;
    int32_t noflag;      // 1: an existing file is overwritten
    int32_t naflag;
    int32_t nZIflag;
    int32_t C_flag;      // 1: names are compared without regard to case
    int32_t fPrivilege;
    const char* lpszZipFN;
    const char* lpszExtractDir;
};

// The caller's callbacks: output text, sound, replace question, password, messages, service.
struct TUnzipCallbacks {
    int32_t(WINAPI* print)(const char* text, uint32_t length);
    void(WINAPI* sound)();
    int32_t(WINAPI* replace)(char* file);
    int32_t(WINAPI* password)(char* buffer, int32_t size, const char* prompt, const char* name);
    void(WINAPI* SendApplicationMessage)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, char, const char*, const char*, uint32_t, char);
    int32_t(WINAPI* ServCallBk)(const char* name, uint32_t size);
    uint32_t TotalSizeComp;
    uint32_t TotalSize;
    int32_t CompFactor;
    uint32_t NumMembers;
    uint16_t cchComment;
};
#pragma pack(pop)

// X(return type, name, parameter list).
#define UNZIP_EXPORTS(X) \
    X(int32_t, Wiz_Validate, (const char* archive, int32_t allCodes)) \
    X(int32_t, Wiz_SingleEntryUnzip, (int32_t count, char** names, int32_t excludeCount, char** excludeNames, \
                                      TUnzipOptions* options, TUnzipCallbacks* callbacks))

#define UNZIP_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
UNZIP_EXPORTS(UNZIP_DECLARE_EXPORT)
}
#undef UNZIP_DECLARE_EXPORT

// Results.
enum : int32_t {
    UNZIP_OK = 0,
    UNZIP_BAD_ARCHIVE = 3,       // a damaged archive or entry
    UNZIP_NO_MEMORY = 5,
    UNZIP_NOT_ZIP = 9,           // not a zip archive, or it cannot be opened
    UNZIP_BAD_PARAMETER = 10,
    UNZIP_NOT_FOUND = 11,        // no entry of the name
    UNZIP_WRITE = 50,            // the file cannot be written in the folder
    UNZIP_UNSAFE_NAME = 51,      // the entry's stored path would leave the folder (absolute, drive, "..")
    UNZIP_TOO_LARGE = 52,        // larger than any file the program takes from a zip
};
