// Masked edit box: the mask parser and the overwrite-style typing that keeps literals in place.
#include "vcl/Mask.h"

#include <algorithm>
#include <cctype>

namespace vcl {

// Works in two passes: the first finds where the pattern ends, the second turns each pattern
// character into a slot, so an escaped pair takes one slot. "00\;0;0; " gives the slots 0, 0,
// literal ';' and 0, with literals not saved and a space as the blank.
TEditMaskFormat::TEditMaskFormat(const std::string& mask) {
    // Split "pattern;save;blank"; a ';' escaped by '\' belongs to the pattern.
    std::string pattern;
    size_t i = 0;
    for (; i < mask.size(); ++i) {
        char c = mask[i];
        if (c == '\\' && i + 1 < mask.size()) {
            // The backslash is kept in the pattern so that the second pass still sees the next
            // character as escaped.
            pattern += c;
            pattern += mask[++i];
            continue;
        }
        if (c == ';') break;
        pattern += c;
    }
    // True only when the scan stopped at an unescaped ';'. Without one, the defaults stand:
    // literals saved, '_' as the blank.
    if (i < mask.size()) {
        std::string rest = mask.substr(i + 1);
        size_t semi = rest.find(';');
        std::string save = rest.substr(0, semi);
        // Only a field of exactly "0" turns saving off; an empty field or any other text leaves it
        // on.
        saveLiterals_ = !(save.size() == 1 && save[0] == '0');
        if (semi != std::string::npos && semi + 1 < rest.size()) blank_ = rest[semi + 1];
    }
    for (size_t k = 0; k < pattern.size(); ++k) {
        char c = pattern[k];
        // A backslash at the very end has nothing to escape and falls through to become a literal
        // itself.
        if (c == '\\' && k + 1 < pattern.size()) {
            slots_.push_back({pattern[++k], true});
        } else if (c == '0' || c == '9' || c == '#') {
            slots_.push_back({c, false});
        } else {
            slots_.push_back({c, true});
        }
    }
}

bool TEditMaskFormat::IsLiteral(int pos) const {
    return pos >= 0 && pos < Length() && slots_[static_cast<size_t>(pos)].literal;
}

// Positions outside the mask accept nothing, and a literal position accepts just its own
// character. The cast to unsigned char is needed because isdigit is undefined for negative values.
bool TEditMaskFormat::Accepts(int pos, char ch) const {
    if (pos < 0 || pos >= Length()) return false;
    const Slot& slot = slots_[static_cast<size_t>(pos)];
    if (slot.literal) return ch == slot.ch;
    bool digit = std::isdigit(static_cast<unsigned char>(ch)) != 0;
    switch (slot.ch) {
    case '9': return digit || ch == ' ';
    case '#': return digit || ch == ' ' || ch == '+' || ch == '-';
    default: return digit;
    }
}

std::string TEditMaskFormat::EmptyText() const {
    std::string s;
    for (const Slot& slot : slots_) s += slot.literal ? slot.ch : blank_;
    return s;
}

// The result has exactly Length() characters, whatever the value. With the mask "00:00" both
// "1234" and "12:34" give "12:34", while "1x34" gives a blank in second place, since the bad
// character still uses up its position.
std::string TEditMaskFormat::Format(const std::string& value) const {
    std::string s;
    size_t in = 0;
    for (int pos = 0; pos < Length(); ++pos) {
        const Slot& slot = slots_[static_cast<size_t>(pos)];
        if (slot.literal) {
            s += slot.ch;
            // Skips the value's own copy of the literal, if it has one; otherwise the character
            // waits for the next input position.
            if (in < value.size() && value[in] == slot.ch) ++in;
            continue;
        }
        if (in >= value.size()) {
            s += blank_;
            continue;
        }
        char c = value[in++];
        s += (c != blank_ && Accepts(pos, c)) ? c : blank_;
    }
    return s;
}

// Blanks are kept, so "1_:34" becomes "1_34" and the later characters do not slide to the left.
std::string TEditMaskFormat::Strip(const std::string& editText) const {
    if (saveLiterals_) return editText;
    std::string s;
    for (int pos = 0; pos < Length() && pos < static_cast<int>(editText.size()); ++pos) {
        if (!slots_[static_cast<size_t>(pos)].literal) s += editText[static_cast<size_t>(pos)];
    }
    return s;
}

// A pos at or beyond Length() comes back unchanged, so callers test for >= Length() and not for
// equality.
int TEditMaskFormat::NextInput(int pos) const {
    pos = std::max(pos, 0);
    while (pos < Length() && slots_[static_cast<size_t>(pos)].literal) ++pos;
    return pos;
}

int TEditMaskFormat::PrevInput(int pos) const {
    pos = std::min(pos, Length() - 1);
    while (pos >= 0 && slots_[static_cast<size_t>(pos)].literal) --pos;
    return pos;
}

// ---------------------------------------------------------------------------------------------------

TMaskEdit::TMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

// The old characters are collected before format_ is replaced, because EditText() reads the text
// through the current format.
void TMaskEdit::SetEditMask(const std::string& mask) {
    if (mask == mask_) return;
    // The input characters typed so far (without the old literals) go into the new mask.
    std::string chars;
    if (IsMasked()) {
        std::string old = EditText();
        for (int pos = 0; pos < format_.Length() && pos < static_cast<int>(old.size()); ++pos)
            if (!format_.IsLiteral(pos)) chars += old[static_cast<size_t>(pos)];
    } else {
        chars = TCustomEdit::GetText();
    }
    mask_ = mask;
    format_ = TEditMaskFormat(mask);
    if (HandleAllocated()) {
        // The limit must leave room for the whole mask: 10 slots with a maxLength_ of 5 give 10.
        int limit = IsMasked() ? std::max(format_.Length(), maxLength_) : maxLength_;
        SendMessageA(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
    }
    if (!IsMasked()) {
        TCustomEdit::SetText(chars);
        return;
    }
    std::string text = format_.EmptyText();
    size_t in = 0;
    for (int pos = 0; pos < format_.Length(); ++pos) {
        if (format_.IsLiteral(pos) || in >= chars.size()) continue;
        // A character that does not fit is used up and leaves a blank, so old blanks keep their
        // place: "1_:34" moved to "0000" becomes "1_34".
        char c = chars[in++];
        if (format_.Accepts(pos, c)) text[static_cast<size_t>(pos)] = c;
    }
    Commit(text, 0);
}

// With a mask set the result has exactly Length() characters, which TypeChar and DeleteSelection
// rely on when they index it by slot.
std::string TMaskEdit::EditText() const {
    std::string text = TCustomEdit::GetText();
    if (IsMasked() && static_cast<int>(text.size()) != format_.Length()) return format_.Format(text);
    return text;
}

// Unlike SetText, characters are matched by index and not in sequence. For "00:00", the text
// "1:34" gives "1_:4_" here but "1_:34" through SetText.
void TMaskEdit::SetEditText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    // The edit text is laid position by position: literals stay, a wrong character is a blank.
    std::string laid = format_.EmptyText();
    for (int pos = 0; pos < format_.Length() && pos < static_cast<int>(text.size()); ++pos) {
        char c = text[static_cast<size_t>(pos)];
        if (!format_.IsLiteral(pos) && format_.Accepts(pos, c)) laid[static_cast<size_t>(pos)] = c;
    }
    Commit(laid, -1);
}

std::string TMaskEdit::GetText() const {
    if (!IsMasked()) return TCustomEdit::GetText();
    return format_.Strip(EditText());
}

void TMaskEdit::SetText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    Commit(format_.Format(text), -1);
}

// A negative caret means keep the present one. It has to be read before the text is set, because
// replacing the text moves it. Without a window only the text is stored.
void TMaskEdit::Commit(const std::string& editText, int caret) {
    if (!HandleAllocated()) {
        TCustomEdit::SetText(editText);
        return;
    }
    if (caret < 0) caret = SelStart();
    TCustomEdit::SetText(editText);
    caret = std::min(caret, static_cast<int>(editText.size()));
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(caret), static_cast<LPARAM>(caret));
}

// Applies what could not be sent before the window existed: the length limit, and the mask on a
// stored text whose length does not match it.
void TMaskEdit::HandleCreated() {
    TCustomEdit::HandleCreated();
    if (IsMasked()) {
        int limit = std::max(format_.Length(), maxLength_);
        SendMessageA(Handle(), EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
        std::string text = TCustomEdit::GetText();
        if (static_cast<int>(text.size()) != format_.Length()) TCustomEdit::SetText(format_.Format(text));
    }
}

// Edits a copy and commits it only once the character is accepted, so a refused key leaves both
// text and selection as they were.
void TMaskEdit::TypeChar(char ch) {
    std::string text = EditText();
    int caret = SelStart();
    if (SelLength() > 0) {
        int end = caret + SelLength();
        for (int pos = caret; pos < end && pos < format_.Length(); ++pos)
            if (!format_.IsLiteral(pos)) text[static_cast<size_t>(pos)] = format_.Blank();
    }
    // Typing the literal that stands at the caret steps over it.
    if (format_.IsLiteral(caret) && text[static_cast<size_t>(caret)] == ch) {
        Commit(text, format_.NextInput(caret + 1));
        return;
    }
    // With "12:34" and the caret at 2, typing 5 skips the colon, replaces the 3 and leaves the
    // caret at 4.
    int pos = format_.NextInput(caret);
    if (pos >= format_.Length() || !format_.Accepts(pos, ch)) {
        MessageBeep(MB_OK);
        return;
    }
    text[static_cast<size_t>(pos)] = ch;
    Commit(text, format_.NextInput(pos + 1));
}

// Characters are blanked, never removed, so nothing after them shifts.
void TMaskEdit::DeleteSelection(bool backwards) {
    std::string text = EditText();
    int start = SelStart();
    int length = SelLength();
    if (length > 0) {
        for (int pos = start; pos < start + length && pos < format_.Length(); ++pos)
            if (!format_.IsLiteral(pos)) text[static_cast<size_t>(pos)] = format_.Blank();
        Commit(text, start);
        return;
    }
    // In "12:34" with the caret at 3, Backspace passes the colon, blanks the 2 and moves the caret
    // to 1. At the start of the text PrevInput returns -1 and nothing happens.
    int pos = backwards ? format_.PrevInput(start - 1) : format_.NextInput(start);
    if (pos < 0 || pos >= format_.Length()) return;
    text[static_cast<size_t>(pos)] = format_.Blank();
    Commit(text, backwards ? pos : start);
}

void TMaskEdit::Paste() {
    std::string clip;
    if (OpenClipboard(Handle())) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(data))) {
                // Copied while the memory is locked; the handle belongs to the clipboard and must
                // not be freed here.
                clip = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    // Each character passes through TypeChar, so the mask applies to it; one that is refused is
    // dropped and the loop goes on. Only the first line is used.
    for (char c : clip) {
        if (c == '\r' || c == '\n') break;
        TypeChar(c);
    }
}

// The inherited handler runs first and may change key. Setting key to 0 afterwards marks the
// stroke as used.
void TMaskEdit::KeyDown(WORD& key, TShiftState shift) {
    TCustomEdit::KeyDown(key, shift);
    if (IsMasked() && key == VK_DELETE) {
        DeleteSelection(false);
        key = 0;
    }
}

void TMaskEdit::KeyPress(char& key) {
    TCustomEdit::KeyPress(key);
    if (!IsMasked() || key == 0) return;
    if (key == VK_BACK) {
        DeleteSelection(true);
        key = 0;
    } else if (static_cast<unsigned char>(key) >= 32) {
        TypeChar(key);
        key = 0;
    }
}

// These messages would let the edit control insert or remove text on its own and break the fixed
// width, so they are redirected through the mask.
void TMaskEdit::WndProc(TMessage& message) {
    if (IsMasked()) {
        switch (message.Msg) {
        case WM_PASTE:
            Paste();
            message.Result = 0;
            return;
        case WM_CUT:
            // The copy comes first, because DeleteSelection blanks the text and collapses the
            // selection.
            SendMessageA(Handle(), WM_COPY, 0, 0);
            DeleteSelection(false);
            message.Result = 0;
            return;
        case WM_CLEAR:
            DeleteSelection(false);
            message.Result = 0;
            return;
        default:
            break;
        }
    }
    TCustomEdit::WndProc(message);
}

}  // namespace vcl
