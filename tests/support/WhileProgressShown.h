// For tests of the editor: an action run while the modal progress window is up.
#pragma once

#include <functional>
#include <utility>

#include "editor/ProgressBarForm.h"
#include "vcl/ExtCtrls.h"

namespace testsupport {

// Runs an action once, on the first timer tick that finds the progress window shown (the tick comes
// from the modal loop of that window).
class WhileProgressShown {
public:
    explicit WhileProgressShown(std::function<void()> action) : action_(std::move(action)) {
        timer_.SetInterval(10);
        timer_.OnTimer = [this](vcl::TObject*) {
            if (done_ || !ProgressBarForm || !ProgressBarForm->Modal()) return;
            done_ = true;
            timer_.SetEnabled(false);
            action_();
        };
        timer_.SetEnabled(true);
    }
    bool Done() const { return done_; }

private:
    vcl::TTimer timer_;
    std::function<void()> action_;
    bool done_ = false;
};

}  // namespace testsupport
