// The editor's documents: opening, new documents from a wave file, temp names, closing.
#include "editor/Main.h"

#include "vcl/Dialogs.h"

namespace {

// Not a message id: documents are not part of this build yet, and the box below says so.
constexpr int kDocumentsNotAvailable = 1;

int ReportDocumentsNotAvailable(HWND owner, const std::string& path) {
    vcl::ShowMessageBox(owner, "Kestrune cannot open \"" + path + "\": documents are not available in this build.",
                        "Arvane Audio Kestrune", MB_ICONERROR | MB_OK);
    return kDocumentsNotAvailable;
}

}  // namespace

int TMainForm::OpenDocument(const std::string& path) { return ReportDocumentsNotAvailable(Handle(), path); }

int TMainForm::OpenWaveAsNewDocument(const std::string& path, const std::string& title) {
    return ReportDocumentsNotAvailable(Handle(), path);
}

std::string TMainForm::GetTempWaveFileName() { return std::string(); }

int TMainForm::CloseDocumentByIndex(int index) { return 0; }
