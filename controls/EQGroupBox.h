// A group box painted with a stretched background picture, its caption at the top left and a light and dark edge.
#pragma once

#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

class TEQGroupBox : public vcl::TCustomGroupBox {
public:
    explicit TEQGroupBox(vcl::TComponent* owner = nullptr);

    vcl::TPicture& backPicture() { return backPicture_; }
    void SetbackPicture(const vcl::TPicture& picture);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v);

    // The children's area: below the height of "0" in the box's font, 1 pixel in (2 with Ctl3D).
    RECT ClientRect() const override;
    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void Paint() override;
    void TextChanged() override;

private:
    vcl::TPicture backPicture_;
    bool ctl3D_ = true;
};
