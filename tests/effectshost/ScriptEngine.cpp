// ScriptEngine.dll: the engine of the scriptable test plug-in.
#include <windows.h>

#include <atomic>
#include <algorithm>
#include <cstring>

#include "EffectPlugin.h"
#include "ScriptEffect.h"

EFFECT_ENGINE_EXPORTS(EFFECT_DECLARE_EXPORT)

namespace {
// Atomic because the abort arrives on another thread while ApplyEffect sleeps.
std::atomic<bool> abortRequested{false};
uint16_t blockAlign = 4;
}  // namespace

extern "C" int32_t WINAPI QueryEffectInterface(void* b, int32_t* kind) {
    auto* s = static_cast<script::Block*>(b);
    *kind = s->kind;
    return s->queryResult;
}

// Records what the host passes and starts a new run; the freed and aborted counters carry on from
// earlier runs.
extern "C" int32_t WINAPI SetEffectParams(void* b, const WAVEFORMATEX* format, const char* source, uint32_t caret,
                                          uint32_t selStart, uint32_t selEnd, uint32_t blockSize) {
    auto* s = static_cast<script::Block*>(b);
    s->caret = caret;
    s->selStart = selStart;
    s->selEnd = selEnd;
    s->blockSize = blockSize;
    s->channels = format->nChannels;
    s->rate = format->nSamplesPerSec;
    // Keeps at most 63 characters and the terminating zero; a null path becomes an empty string.
    lstrcpynA(s->source, source ? source : "", sizeof s->source);
    s->calls = 0;
    // Tells an engine that was not called yet from one whose first offer was 0 bytes.
    s->firstInput = -1;
    blockAlign = format->nBlockAlign;
    // Without this an abort of an earlier run would end the next SleepApply run at once.
    abortRequested = false;
    return 0;
}

// On entry the two counts hold the bytes offered and the room for output; on success they return
// the bytes taken and written. A failure or a cancel leaves them as they came.
extern "C" int32_t WINAPI ApplyEffect(const void* input, void* output, int32_t* in, int32_t* out, void* b) {
    auto* s = static_cast<script::Block*>(b);
    const int32_t offered = *in, room = *out;
    if (s->calls++ == 0) s->firstInput = offered;
    int32_t take = std::min(offered, room);
    // Cuts to whole frames: 4095 bytes become 4092 with frames of 4 bytes.
    take -= take % blockAlign;
    switch (s->behaviour) {
    case script::FailApply:
        return s->param;
    case script::SleepApply:
        Sleep(static_cast<DWORD>(s->param));
        if (abortRequested) return kEffectCancelled;
        break;
    case script::ConsumeHalf:
        // Half, but at least one frame, so the carry runs out.
        take = std::max<int32_t>(offered / 2 - (offered / 2) % blockAlign, offered >= blockAlign ? blockAlign : 0);
        break;
    case script::EmptyFirst:
        // The counter was raised above, so 1 means the first call.
        if (s->calls == 1) {
            *in = offered;
            *out = 0;
            return 0;
        }
        break;
    default:
        break;
    }
    std::memcpy(output, input, static_cast<size_t>(take));
    if (s->behaviour == script::Invert)
        for (int32_t i = 0; i + 1 < take; i += 2) {
            int16_t v;
            std::memcpy(&v, static_cast<char*>(output) + i, 2);
            v = static_cast<int16_t>(-v);
            std::memcpy(static_cast<char*>(output) + i, &v, 2);
        }
    *in = take;
    *out = take;
    // An offer of 0 bytes marks the end of the input. Param counts down by the frames written, so
    // a tail larger than the room is spread over several calls: 1000 frames with room for 2400
    // bytes go out as 600 and then 400.
    if (offered == 0 && s->behaviour == script::AddOnFlush && s->param > 0) {
        const int32_t bytes = std::min(room, s->param * blockAlign);
        std::memset(output, 0, static_cast<size_t>(bytes));
        s->param -= bytes / blockAlign;
        *out = bytes;
    }
    // Only the reported counts are false; the copy above stayed within the offer and the room.
    if (s->behaviour == script::ClaimMore && offered > 0) *in = offered + blockAlign;
    if (s->behaviour == script::Overflow && offered > 0) *out = room + blockAlign;
    return 0;
}

extern "C" int32_t WINAPI AbortEffectProcessing(void* b) {
    static_cast<script::Block*>(b)->aborted++;
    abortRequested = true;
    return 0;
}

extern "C" int32_t WINAPI FreeEffectBuffers(void* b) {
    static_cast<script::Block*>(b)->freed++;
    return 0;
}
