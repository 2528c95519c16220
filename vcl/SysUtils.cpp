#include "vcl/SysUtils.h"

#include <cmath>

namespace vcl {

int64_t Round(double x) {
    return static_cast<int64_t>(std::nearbyint(x));  // default FP mode rounds half to even
}

}  // namespace vcl
