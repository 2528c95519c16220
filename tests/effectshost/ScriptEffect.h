// The scriptable test plug-in: the test writes what the engine is to do into the parameter block (the
// host never looks inside it) and reads back what the engine saw.
#pragma once

#include <cstdint>

namespace script {

enum Behaviour : int32_t {
    Identity = 0,
    Invert = 1,        // every sample negated
    ConsumeHalf = 2,   // takes half of what it is offered (whole frames)
    AddOnFlush = 3,    // writes Param frames of silence once the input has ended
    FailApply = 4,     // ApplyEffect returns Param
    SleepApply = 5,    // each ApplyEffect call sleeps Param ms, then copies; abort ends the run with 2
    ClaimMore = 6,     // reports more consumed than offered
    Overflow = 7,      // reports more written than the room it had
    EmptyFirst = 8,    // writes nothing on its first call
};

#pragma pack(push, 1)
struct Block {
    int32_t behaviour;
    int32_t param;
    int32_t queryResult;   // what QueryEffectInterface returns
    int32_t kind;          // the kind it reports
    // Seen by the engine.
    int32_t calls;
    int32_t firstInput;
    int32_t freed;
    int32_t aborted;
    uint32_t caret, selStart, selEnd, blockSize;
    uint16_t channels;
    uint32_t rate;
    char source[64];
};
#pragma pack(pop)
static_assert(sizeof(Block) <= 256, "the plug-in reports a block of 256 bytes");

}  // namespace script
