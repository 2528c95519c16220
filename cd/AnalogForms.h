// Building blocks of the analog rip's small windows: a push button and a read-only text.
#pragma once

#include <string>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// Lays out the small controls shared by the analog rip's windows, each created with the form as
// its owner and parent; buttons get a fixed height of 25.
inline vcl::TButton* MakeDialogButton(vcl::TForm* form, const char* name, const char* caption, int left, int top,
                                      int width) {
    auto* b = new vcl::TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 25);
    b->TabStop = true;
    return b;
}

// The memo is returned so that the caller can add what is not set here, as BuildTextWindow does
// with its scroll bar.
inline vcl::TMemo* MakeReadOnlyText(vcl::TForm* form, const std::string& text, int left, int top, int width,
                                    int height) {
    auto* memo = new vcl::TMemo(form);
    memo->SetParent(form);
    memo->SetReadOnly(true);
    memo->SetWordWrap(true);
    memo->SetBounds(left, top, width, height);
    memo->SetText(text);
    return memo;
}
