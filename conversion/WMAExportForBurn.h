// The WMA export dialog used for the burn list and the batch export: it exports a given WAVE file.
#pragma once

#include <string>

#include "conversion/WMAExport.h"

// Shared with the batch export. While the automatic start is set, the next showing starts the
// conversion at once; the batch export clears it before its run and reads and clears the others.
extern bool WmaExportAutoStart;
extern bool WmaExportCancelled;
extern int WmaExportError;
// Set by the editor while a batch export runs: the target name cannot be changed then.
extern bool BatchExportRunning;

class TWMAExportFormForBurn : public TWMAExportForm {
public:
    explicit TWMAExportFormForBurn(vcl::TComponent* owner);

    // Prepares the dialog for the source WAVE file and shows it modally; a failed preparation stores
    // its code in WmaExportError instead, and so does a conversion that failed (the id of the message
    // it showed). Returns the modal result (mrOk only for a finished export; mrCancel when not shown).
    // With a shown name the dialog names that file and its name cannot be changed: the audio goes to
    // target all the same (the burn's write-back, whose target lies beside the listed file).
    vcl::TModalResult ExportFile(const std::string& target, const std::string& source,
                                 const std::string& shownName = std::string());

    void BurnFormShow(vcl::TObject* sender);
    void ExportButtonClick(vcl::TObject* sender) override;
    void BurnCancelButtonClick(vcl::TObject* sender);
    void ConversionTimerTimer(vcl::TObject* sender) override;

private:
    int Prepare();
    void Start();
    std::string target_;
    std::string shownName_;
};

// Made at program start, lives until the program ends.
extern TWMAExportFormForBurn* WMAExportFormForBurn;
