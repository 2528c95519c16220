// The product logo: a bitmap among the program's resources (drawn at build time), shown by the about
// box and by the editor, rip and burn windows.
#pragma once

#include <windows.h>

#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

// The logo picture among the program's resources.
constexpr const char* kLogoResource = "KTRLOGO";

// Loads the logo; a program built without it leaves the picture empty and answers false.
bool LoadProductLogo(vcl::TPicture& picture);

// The logo on a window; a click does nothing. In a space narrower or lower than the picture it shrinks
// keeping its proportions, each pixel the average of the logo's pixels it covers.
class TLogoImage : public vcl::TImage {
public:
    explicit TLogoImage(vcl::TComponent* owner = nullptr);

    // Centres the logo in the space (parent's client coordinates), at its own size when it fits.
    void PlaceIn(const RECT& space);

private:
    vcl::TBitmap logo_;  // the picture at its own size, 24 bits
};

