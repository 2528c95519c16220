// The five engine entries, shared by every engine library: they keep one engine object per parameter
// block, check every count the host hands over, and never write past the capacity they are given.
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "Dsp.h"
#include "EffectPlugin.h"

EFFECT_ENGINE_EXPORTS(EFFECT_DECLARE_EXPORT)

namespace {

// Guards the map only. It is not held while an engine processes, so AbortEffectProcessing can get
// through during a long block.
std::mutex tableLock;
// Shared ownership lets ApplyEffect finish with its engine even when FreeEffectBuffers or a new
// SetEffectParams drops it from the map meanwhile.
std::map<void*, std::shared_ptr<dsp::Engine>> engines;

std::shared_ptr<dsp::Engine> Find(void* block) {
    std::lock_guard<std::mutex> hold(tableLock);
    auto it = engines.find(block);
    return it == engines.end() ? nullptr : it->second;
}

}  // namespace

extern "C" int32_t WINAPI QueryEffectInterface(void* block, int32_t* kind) {
    if (!block || !kind) return kEffectInvalidParameter;
    *kind = dsp::EngineKind();
    return kEffectOk;
}

extern "C" int32_t WINAPI SetEffectParams(void* block, const WAVEFORMATEX* format, const char* sourcePath,
                                          uint32_t caret, uint32_t selStart, uint32_t selEnd, uint32_t) {
    if (!block || !format) return kEffectInvalidParameter;
    std::shared_ptr<dsp::Engine> engine;
    try {
        engine.reset(dsp::CreateEngine());
    } catch (const std::bad_alloc&) {
        return kEffectNoMemory;
    }
    engine->format = *format;
    int32_t code;
    try {
        code = engine->Setup(block, *format, sourcePath ? sourcePath : "", caret, selStart, selEnd);
    } catch (const std::bad_alloc&) {
        return kEffectNoMemory;
    } catch (...) {
        return kEffectApplyException;
    }
    // Failing here or below leaves an engine registered earlier for this block in place.
    if (code != kEffectOk) return code;
    // Checked on the engine's own copy, which Setup may have replaced. It also guarantees a
    // non-zero nBlockAlign, by which ApplyEffect divides.
    if (!dsp::SupportedFormat(engine->format)) return kEffectInvalidParameter;
    std::lock_guard<std::mutex> hold(tableLock);
    // A fresh engine starts with aborted false, so setting the parameters again also ends a
    // cancelled state.
    engines[block] = engine;
    return kEffectOk;
}

extern "C" int32_t WINAPI ApplyEffect(const void* input, void* output, int32_t* inputBytes, int32_t* outputBytes,
                                      void* block) {
    if (!inputBytes || !outputBytes || !block) return kEffectInvalidParameter;
    // Both counts are read before they are zeroed, so that every early return reports nothing
    // consumed and nothing written.
    const int32_t offered = *inputBytes, capacity = *outputBytes;
    *inputBytes = 0;
    *outputBytes = 0;
    std::shared_ptr<dsp::Engine> engine = Find(block);
    if (!engine || offered < 0 || capacity < 0 || (offered > 0 && !input) || (capacity > 0 && !output))
        return kEffectInvalidParameter;
    if (engine->aborted) return kEffectCancelled;
    const uint32_t align = engine->format.nBlockAlign;
    // Only whole frames that fit both sides: 10 bytes offered, room for 7 and 4-byte frames give
    // one frame, and both counts become 4.
    const uint32_t frames = static_cast<uint32_t>(offered < capacity ? offered : capacity) / align;
    // Input left but no room for a frame: nothing consumed, nothing written.
    if (frames == 0 && static_cast<uint32_t>(offered) >= align) return kEffectOk;
    try {
        if (frames > 0) {
            engine->Process(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), frames);
            *inputBytes = static_cast<int32_t>(frames * align);
            *outputBytes = static_cast<int32_t>(frames * align);
        } else {
            // The input has ended (or holds less than one frame): the engine may write its tail.
            const uint32_t written = engine->Flush(static_cast<uint8_t*>(output), capacity / align);
            *outputBytes = static_cast<int32_t>(written * align);
        }
    } catch (...) {
        // No exception may cross the C interface. The counts are still zero, as they are set only
        // after the engine call returns.
        return kEffectApplyException;
    }
    return engine->aborted ? kEffectCancelled : kEffectOk;
}

extern "C" int32_t WINAPI AbortEffectProcessing(void* block) {
    // Only raises a flag and does not wait; ApplyEffect tests it before and after the engine's
    // work. An unknown block is no error.
    if (std::shared_ptr<dsp::Engine> engine = Find(block)) engine->aborted = true;
    return kEffectOk;
}

extern "C" int32_t WINAPI FreeEffectBuffers(void* block) {
    std::lock_guard<std::mutex> hold(tableLock);
    engines.erase(block);
    return kEffectOk;
}
