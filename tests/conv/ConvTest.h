// Shared by the conversion tests: a form's modal loop driven from inside, and the boxes it shows.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace convtest {

// Runs the action once, on the first tick that finds the form modal (the tick comes from its loop).
class WhileModal {
public:
    WhileModal(vcl::TCustomForm* form, std::function<void()> action) : form_(form), action_(std::move(action)) {
        timer_.SetInterval(10);
        timer_.OnTimer = [this](vcl::TObject*) {
            if (done_ || !form_->Modal() || !form_->Visible()) return;
            done_ = true;
            timer_.SetEnabled(false);
            action_();
        };
        timer_.SetEnabled(true);
    }
    bool Done() const { return done_; }

private:
    vcl::TCustomForm* form_;
    std::function<void()> action_;
    vcl::TTimer timer_;
    bool done_ = false;
};

}  // namespace convtest
