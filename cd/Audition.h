// The audition window offered when an analog rip to burn clipped.
#pragma once

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TAuditionForm : public vcl::TForm {
public:
    explicit TAuditionForm(vcl::TComponent* owner);
    void AuditionClick();
    void DiscardClick();
    void EditRippedInfoClick();
    void AddInBurnListClick();

    vcl::TButton* AuditionButton = nullptr;
    vcl::TButton* DiscardButton = nullptr;
    vcl::TButton* EditButton = nullptr;
    vcl::TButton* AddButton = nullptr;
};

// Made at program start, lives until the program ends.
extern TAuditionForm* AuditionForm;
