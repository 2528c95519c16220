// The product's backend: the system's own mixer, wave-input and disk calls.
#include "Backend.h"

namespace halvex {

const Backend& Sys() {
#define HALVEX_BACKEND_BIND(name) &::name,
    static const Backend winmm = {HALVEX_BACKEND_CALLS(HALVEX_BACKEND_BIND)};
#undef HALVEX_BACKEND_BIND
    return winmm;
}

}  // namespace halvex
