// The effect plug-in contract: a user-interface library (GetEffectInfo, ShowEffectDialog) and the
// engine library it names (SetEffectParams ... ApplyEffect). Shared by every plug-in and the host.
// All buffers belong to the caller; every entry uses the standard calling convention.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

// Sizes of the text buffers GetEffectInfo fills (the host passes 256 bytes each).
constexpr int kEffectTextBytes = 256;
// The host offers at most this much input and output space per ApplyEffect call.
constexpr uint32_t kEffectBlockBytes = 1048576;

// Effect result codes.
constexpr int32_t kEffectOk = 0;
constexpr int32_t kEffectAccepted = 1;
constexpr int32_t kEffectCancelled = 2;
constexpr int32_t kEffectInvalidParameter = 3;
constexpr int32_t kEffectBadVersion = 4;
constexpr int32_t kEffectFormatsDiffer = 6;
constexpr int32_t kEffectNoMemory = 257;
constexpr int32_t kEffectSourceMissing = 258;
constexpr int32_t kEffectCannotShowDialog = 260;
constexpr int32_t kEffectCannotApply = 261;
constexpr int32_t kEffectCannotRead = 268;
constexpr int32_t kEffectStereoOnly = 269;
constexpr int32_t kEffectDialogException = 4097;
constexpr int32_t kEffectApplyException = 4098;
constexpr int32_t kEffectInfoException = 4105;

// X(return type, name, parameter list, i686 argument bytes).
#define EFFECT_UI_EXPORTS(X)                                                                              \
    X(int32_t, GetEffectInfo,                                                                             \
      (char* name, char* description, char* iconFile, char* engineFile, int32_t* paramBlockBytes), 20)   \
    X(int32_t, ShowEffectDialog,                                                                          \
      (HWND owner, HWND second, const char* engineFile, WAVEFORMATEX format, void* paramBlock), 36)

#define EFFECT_ENGINE_EXPORTS(X)                                                                          \
    X(int32_t, SetEffectParams,                                                                           \
      (void* paramBlock, const WAVEFORMATEX* format, const char* sourcePath, uint32_t caretBytes,         \
       uint32_t selectionStart, uint32_t selectionEnd, uint32_t blockBytes), 28)                          \
    X(int32_t, FreeEffectBuffers, (void* paramBlock), 4)                                                  \
    X(int32_t, AbortEffectProcessing, (void* paramBlock), 4)                                              \
    X(int32_t, QueryEffectInterface, (void* paramBlock, int32_t* kind), 8)                                \
    X(int32_t, ApplyEffect,                                                                               \
      (const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes, void* paramBlock), 20)

#define EFFECT_DECLARE_TYPE(ret, name, params, bytes) typedef ret(WINAPI* P##name) params;
EFFECT_UI_EXPORTS(EFFECT_DECLARE_TYPE)
EFFECT_ENGINE_EXPORTS(EFFECT_DECLARE_TYPE)
#undef EFFECT_DECLARE_TYPE

// Declarations for the libraries that implement the entries.
#define EFFECT_DECLARE_EXPORT(ret, name, params, bytes) extern "C" __declspec(dllexport) ret WINAPI name params;
