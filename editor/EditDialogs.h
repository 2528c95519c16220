// The small modal dialogs of the Edit menu (Wave Mute, Insert Silence, Trim Silence): they collect
// and remember the values; the commands apply them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/Forms.h"

namespace vcl {
class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioButton;
class TUpDown;
}  // namespace vcl

// The key the dialogs keep their values under (HKEY_CURRENT_USER).
extern std::string EditDialogsSettingsKey;
// Shows a dialog modally; tests replace it to answer the dialog.
extern std::function<vcl::TModalResult(vcl::TForm& dialog)> ShowEditDialog;

class TMuteForm : public vcl::TForm {
public:
    explicit TMuteForm(vcl::TComponent* owner);
    void FormShow();
    void OkButtonClick();
    void CancelButtonClick();

    int32_t FChannelMode = 3;  // 3 both, 1 left, 2 right
    uint8_t FMonoDocument = 0;

    vcl::TGroupBox* StereoGroupBox = nullptr;
    vcl::TRadioButton* BothChannelsRadioButton = nullptr;
    vcl::TRadioButton* LeftChannelRadioButton = nullptr;
    vcl::TRadioButton* RightChannelRadioButton = nullptr;
    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
};

class TInsertSilenceForm : public vcl::TForm {
public:
    explicit TInsertSilenceForm(vcl::TComponent* owner);
    void SpinUp();
    void SpinDown();
    void OkButtonClick();
    void CancelButtonClick();

    double FSilenceTime = 2.0;  // seconds

    vcl::TGroupBox* SettingsGroupBox = nullptr;
    vcl::TEdit* SilenceTimeEdit = nullptr;
    vcl::TUpDown* SilenceTimeSpin = nullptr;
    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
};

class TTrimSilenceForm : public vcl::TForm {
public:
    explicit TTrimSilenceForm(vcl::TComponent* owner);
    void SpinUp();
    void SpinDown();
    void OkButtonClick();
    void CancelButtonClick();

    double FSilencePercent = 0.03;  // percent of the maximum level

    vcl::TGroupBox* SettingsGroupBox = nullptr;
    vcl::TEdit* SilencePercentageEdit = nullptr;
    vcl::TUpDown* SilencePercentageSpin = nullptr;
    vcl::TButton* OkButton = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TButton* HelpButton = nullptr;
};

// The "please wait" window: shown and painted at once, the caller goes on working on its thread.
void ShowLoadingMessage(const std::string& text);
void HideLoadingMessage();
// The label's text of the loading window shown now; empty when none is shown.
std::string LoadingMessageText();
// The loading window while one is shown, else null.
vcl::TForm* LoadingMessageWindow();
