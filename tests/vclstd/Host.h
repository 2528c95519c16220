// A hidden form that hosts the controls under test, and helpers that act as the system would.
#pragma once

#include <windows.h>

#include <memory>

#include "vcl/Forms.h"

namespace vclstd_test {

class Host {
public:
    Host() : form_(std::make_unique<vcl::TForm>(nullptr, "TVclStdTestForm")) {
        form_->SetBounds(0, 0, 400, 300);
    }
    vcl::TForm& Form() { return *form_; }
    HWND Handle() { return form_->Handle(); }

    // Places a control on the form and makes its window.
    template <class T>
    T* Add(T* control, int left = 10, int top = 10) {
        control->SetParent(form_.get());
        control->SetBounds(left, top, control->Width(), control->Height());
        control->Handle();
        return control;
    }

    // A notification of a child control as its parent window receives it.
    static void Command(vcl::TWinControl& control, WORD code) {
        HWND child = control.Handle();
        SendMessageA(GetParent(child), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), code),
                     reinterpret_cast<LPARAM>(child));
    }

private:
    std::unique_ptr<vcl::TForm> form_;
};

}  // namespace vclstd_test
