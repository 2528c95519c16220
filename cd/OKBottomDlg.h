// The dialogs of the burn run: the writing speed (with the truncation option), the burn progress and
// the volume label of a data disc; and the tables that turn the burning engines' codes into messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <windows.h>

#include "services/ResultCodes.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TOKBottomDlg : public vcl::TForm {
public:
    explicit TOKBottomDlg(vcl::TComponent* owner);

    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();
    void burnSpeedDropDownBoxChange();
    void preventClippingClick();
    std::string ReadBurnSpeedSetting();
    void WriteBurnSpeedSetting();

    vcl::TComboBox* burnSpeedDropDownBox = nullptr;
    vcl::TCheckBox* preventClipping = nullptr;
    vcl::TLabel* preventClippingLabel = nullptr;
    vcl::TButton* OKBtn = nullptr;
    vcl::TButton* CancelBtn = nullptr;
};

// Made at program start, lives until the program ends.
extern TOKBottomDlg* OKBottomDlg;

// The speed an item text of the speed list stands for.
int32_t BurnSpeedOfText(const std::string& text, int windowsClass);

// The 288-byte status buffer both engines fill (Dovrik only its first 32 bytes).
struct TBurnStatusBuffer {
    int32_t State;
    int32_t CurrentTrack;
    int32_t TrackCount;
    uint32_t Done;
    uint32_t Total;
    int32_t ErrorCode;
    int32_t Percent;
    char Name[260];
};
static_assert(sizeof(TBurnStatusBuffer) == 288, "the burn status buffer is 288 bytes");

class TBurnProgressDialog : public vcl::TForm {
public:
    explicit TBurnProgressDialog(vcl::TComponent* owner);

    void FormShow();
    // One poll of the engine; Apply is the state table over a fetched status.
    void BurnTimerTimer();
    void Apply(const TBurnStatusBuffer& status);
    void CancelBtnClick();
    void FormClose();

    vcl::TLabel* StatusLabel = nullptr;
    vcl::TProgressBar* TrackProgressBar = nullptr;
    vcl::TButton* CancelBtn = nullptr;
    vcl::TTimer* BurnTimer = nullptr;
    int32_t FLastTrack = 0;
    bool FWriting = false;
    // Whether the engine reported the disc written without an error.
    bool Succeeded() const { return succeeded_; }
    // The track-change pause; tests shorten it.
    static uint32_t TrackChangePauseMs;

private:
    bool xpEngine_ = true;
    bool stopped_ = false;
    bool succeeded_ = false;
};

class TEnterVolumeLabelForm : public vcl::TForm {
public:
    explicit TEnterVolumeLabelForm(vcl::TComponent* owner);
    void OKButtonClick();

    vcl::TEdit* volLabelEdit = nullptr;
    vcl::TButton* OKButton = nullptr;
};

// Calls a Dovrik entry without a result; a missing entry raises as a failed call does.
template <typename... P, typename... A>
void DovrikVoidCall(void(WINAPI* fn)(P...), A... args) {
    if (!fn) throw std::runtime_error("Dovrik.dll is not available");
    fn(args...);
}

TStringId DovrikErrorToMessageId(int32_t code);
TStringId FrellixErrorToMessageId(int32_t code);
std::string BurnResultText(int32_t code);
