// The view frame on the overview strip: a transparent child window with a sizing border that the user
// drags sideways or widens; it never leaves its parent and never moves vertically.
#pragma once

#include <windows.h>

#include "vcl/Controls.h"

class TKTR32OViewFrame : public vcl::TCustomControl {
public:
    explicit TKTR32OViewFrame(vcl::TComponent* owner = nullptr);

    vcl::TNotifyEvent OnPosSizeChange;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void WndProc(vcl::TMessage& message) override;

private:
    void CorrectPosition(WINDOWPOS& pos);
    void SyncBounds();
};
