// Kestrune.exe: the program main. Prepares the run time, keeps the program to one instance, creates
// the windows in their fixed order and runs the message loop.
#include <windows.h>

#include "cd/AnalogRippingProgress.h"
#include "cd/Audition.h"
#include "cd/CDBurnUnit.h"
#include "cd/CDRipunit.h"
#include "cd/Calibrate.h"
#include "cd/HalvexLink.h"
#include "cd/ClippingDetected.h"
#include "cd/OKBottomDlg.h"
#include "cd/SelectRecSource.h"
#include "conversion/BatchProcessParamSelection.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/VorbisToWav.h"
#include "conversion/WMAExport.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WavToMP3Unit.h"
#include "conversion/WmaToWave.h"
#include "editor/BatchExport.h"
#include "editor/CCRUI.h"
#include "editor/InstanceParams.h"
#include "editor/MTSUI.h"
#include "editor/Main.h"
#include "editor/NSUI.h"
#include "editor/PlaybackResult.h"
#include "editor/ProgramStart.h"
#include "editor/Preferences.h"
#include "editor/ProgressBarForm.h"
#include "editor/RecSettings.h"
#include "editor/SongInfo.h"
#include "editor/VOCReducerHelp.h"
#include "editor/VRUI.h"
#include "editor/WebLink.h"
#include "services/ErrorMessages.h"
#include "editor/MixerHelper.h"
#include "services/PlayerEngine.h"
#include "update/AUCMsgUnit.h"
#include "update/AboutBox.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

void CreateForms() {
    using vcl::Application;
    // Hidden and owned by the application, made before the main window so it does not become it.
    AboutBox = new TAboutBox(Application);
    AboutBox->DoCreate();
    MainForm = Application->CreateForm<TMainForm>();
    Application->SetMainForm(MainForm);
    ConnectAboutBox(*AboutBox);
    SongInfoForm = Application->CreateForm<TSongInfoForm>();
    WMAExportForm = Application->CreateForm<TWMAExportForm>();
    WMAExportFormForBurn = Application->CreateForm<TWMAExportFormForBurn>();
    WmatoWaveForm = Application->CreateForm<TWmatoWaveForm>();
    BatchProcessParamSelectionForm = Application->CreateForm<TBatchProcessParamSelectionForm>();
    VorbisToWavForm = Application->CreateForm<TVorbisToWavForm>();
    AnalogRippingProgressFrm = Application->CreateForm<TAnalogRippingProgressFrm>();
    AuditionForm = Application->CreateForm<TAuditionForm>();
    OKBottomDlg = Application->CreateForm<TOKBottomDlg>();
    CalibrateFrm = Application->CreateForm<TCalibrateFrm>();
    CDBurnForm = Application->CreateForm<TCDBurnForm>();
    CDRipForm = Application->CreateForm<TCDRipForm>();
    clippingDetectedForm = Application->CreateForm<TclippingDetectedForm>();
    mp3towaveForm = Application->CreateForm<Tmp3towaveForm>();
    PreferencesForm = Application->CreateForm<TPreferencesForm>();
    ProgressBarForm = Application->CreateForm<TProgressBarForm>();
    RecSettingsForm = Application->CreateForm<TRecSettingsForm>();
    AUCMsgUnitForm = Application->CreateForm<TAUCMsgUnitForm>();
    selectRecSourceFrm = Application->CreateForm<TselectRecSourceFrm>();
    WaveToMP3ConversionForm = Application->CreateForm<TWaveToMP3ConversionForm>();
    VOCReducerHelpForm = Application->CreateForm<TVOCReducerHelpForm>();
    PlaybackForm = Application->CreateForm<TPlaybackForm>();
    CCRUIForm = Application->CreateForm<TCCRUIForm>();
    MTSUIForm = Application->CreateForm<TMTSUIForm>();
    NSUIForm = Application->CreateForm<TNSUIForm>();
    VRUIForm = Application->CreateForm<TVRUIForm>();
    ConnectConversionHost();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    PrepareProgramStart();
    // File names on the command line are relative to the folder the program was started in; they are
    // made absolute now, before a first instance hands them on or anything changes that folder.
    CommandLineParams();

    // The engine is bound before anything runs, as an import would be.
    std::string engineError = BindPlayerEngine(ProgramFolder());
    if (!engineError.empty()) {
        vcl::ShowMessageBox(nullptr, engineError, kMessageCaption, MB_ICONERROR | MB_OK);
        return 1;
    }
    std::string mixerError = BindMixerHelper(ProgramFolder());
    if (!mixerError.empty()) {
        vcl::ShowMessageBox(nullptr, mixerError, kMessageCaption, MB_ICONERROR | MB_OK);
        return 1;
    }
    std::string halvexError = BindHalvex(ProgramFolder());
    if (!halvexError.empty()) {
        vcl::ShowMessageBox(nullptr, halvexError, kMessageCaption, MB_ICONERROR | MB_OK);
        return 1;
    }

    vcl::Application->Initialize();
    vcl::Application->SetTitle("Arvane Audio Kestrune 2.2");

    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, kInstanceSemaphoreName);
    if (!semaphore || GetLastError() == ERROR_ALREADY_EXISTS) {
        bool handedOver = SendParamsToFirstInstance();
        if (semaphore) CloseHandle(semaphore);
        if (!handedOver) ShowFirstInstanceBusyMessage();
        return 0;
    }

    CreateForms();
    MainForm->InitAfterFormsCreated();
    vcl::Application->Run();

    // Run frees the forms last to first; the main window's destruction normally ends the process
    // before this point is reached.
    ReleaseSemaphore(semaphore, 1, nullptr);
    CloseHandle(semaphore);
    return 0;
}
