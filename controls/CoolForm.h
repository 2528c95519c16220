// Base of the program's top-level windows: a skinned background tiled from nine skin bitmaps into
// a back buffer of the client size, rebuilt on every resize.
#pragma once

#include <memory>
#include <string>

#include "vcl/Forms.h"
#include "vcl/Graphics.h"

class TCoolForm : public vcl::TForm {
public:
    TCoolForm(vcl::TComponent* owner, const std::string& className);
    ~TCoolForm() override;

    // The back buffer (null only before construction ends).
    vcl::TBitmap* BackBuffer() const { return buffer_.get(); }

    void WndProc(vcl::TMessage& message) override;

protected:
    // Derived windows call this as their inherited paint.
    void Paint() override;

private:
    void BuildBackBuffer();
    std::unique_ptr<vcl::TBitmap> buffer_;
};

// Tile count along a side: round(length / tile), halves to even; 0 for an empty tile.
int CoolFormTileCount(int length, int tile);
