// Masked edit box: fixed-width entry of digits around literal characters ("000:00:000;0; ").
#pragma once

#include <string>
#include <vector>

#include "vcl/StdCtrls.h"

namespace vcl {

// A parsed edit mask "pattern;save-literals;blank". Pattern characters: 0 (required digit),
// 9 (optional digit), # (digit or sign), \ (the next character is a literal); every other
// character is a literal shown as it is.
class TEditMaskFormat {
public:
    TEditMaskFormat() = default;
    explicit TEditMaskFormat(const std::string& mask);

    bool Empty() const { return slots_.empty(); }
    int Length() const { return static_cast<int>(slots_.size()); }
    bool IsLiteral(int pos) const;
    // Whether ch may stand at the input position pos.
    bool Accepts(int pos, char ch) const;
    char Blank() const { return blank_; }
    bool SaveLiterals() const { return saveLiterals_; }

    // The edit text for no input: literals in place, blanks elsewhere.
    std::string EmptyText() const;
    // Lays a value into the mask. Input characters fill the input positions in order; a value
    // that carries the literal at a literal position is accepted too. A character that does
    // not fit its position leaves a blank.
    std::string Format(const std::string& value) const;
    // The text without the literals (or unchanged when literals are saved).
    std::string Strip(const std::string& editText) const;

    // Next input position at or after pos (Length() when none), and at or before pos (-1).
    int NextInput(int pos) const;
    int PrevInput(int pos) const;

private:
    struct Slot {
        char ch;       // the literal, or the pattern character
        bool literal;
    };
    std::vector<Slot> slots_;
    bool saveLiterals_ = true;
    char blank_ = '_';
};

class TMaskEdit : public TCustomEdit {
public:
    explicit TMaskEdit(TComponent* owner = nullptr);

    std::string EditMask() const { return mask_; }
    // Setting a mask keeps the current input characters, laid into the new mask.
    void SetEditMask(const std::string& mask);

    // The text as shown, with literals and blanks.
    std::string EditText() const;
    void SetEditText(const std::string& text);
    // The value: without the literals when the mask says they are not saved. Setting it lays the
    // characters into the mask (a value with the literals in place is accepted as well).
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    std::string Text() const { return GetText(); }

    bool IsMasked() const { return !format_.Empty(); }

protected:
    void WndProc(TMessage& message) override;
    void HandleCreated() override;
    // Typing overwrites the input positions and steps over the literals.
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;

private:
    void TypeChar(char ch);
    void DeleteSelection(bool backwards);
    void Paste();
    void Commit(const std::string& editText, int caret);

    std::string mask_;
    TEditMaskFormat format_;
};

}  // namespace vcl
