// Answers the program's message boxes inside the test process through the message-box seam and
// records each box. Header-only, so the support library needs no link to the layer.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Dialogs.h"

namespace testsupport {

struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    unsigned flags;
};

// While alive, every box is recorded and answered: with the queued answers in order, then with
// the default answer.
class MessageBoxAnswers {
public:
    explicit MessageBoxAnswers(int defaultAnswer = IDOK) : defaultAnswer_(defaultAnswer) {
        vcl::SetMessageBoxHook([this](HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
            boxes_.push_back({owner, text, caption, flags});
            if (whileShown_) whileShown_(boxes_.back());
            if (answers_.empty()) return defaultAnswer_;
            int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    ~MessageBoxAnswers() { vcl::SetMessageBoxHook(nullptr); }
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    void Queue(int answer) { answers_.push_back(answer); }
    // Looks at the program's state while each box is shown, before it is answered.
    void WhileShown(std::function<void(const ShownBox&)> look) { whileShown_ = std::move(look); }
    const std::vector<ShownBox>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

private:
    int defaultAnswer_;
    std::deque<int> answers_;
    std::vector<ShownBox> boxes_;
    std::function<void(const ShownBox&)> whileShown_;
};

}  // namespace testsupport
