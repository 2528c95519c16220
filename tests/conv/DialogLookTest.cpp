// The conversion dialogs as a user sees them, filled as their commands fill them: the batch export's
// options with MP3 and with WMA chosen, the MP3 export and the editor's and the burn window's WMA export:
// every control inside, none over another, and every text whole and readable, the items of their lists
// too; and that the look reads those items.
#include <gtest/gtest.h>

#include <string>

#include "CodecTest.h"
#include "ConvTest.h"
#include "TestSupport.h"
#include "WindowLook.h"
#include "conversion/BatchProcessParamSelection.h"
#include "conversion/ConversionHost.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/WMAExport.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WavToMP3Unit.h"

namespace {

using codectest::Sine;
using codectest::WriteWave;

std::string tempFilesPath;

class DialogLookTest : public codectest::FolderTest {
protected:
    void SetUp() override {
        WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
        tempFilesPath = dir_.Path();
        ConversionHost.TempFilesPath = [] { return tempFilesPath; };
        const std::string source = Path("in.wav");
        WmaExportHost.CurrentSource = [source] { return source; };
    }
    void TearDown() override {
        ConversionHost = TConversionHost();
        WmaExportHost = TWmaExportHost();
        // What the burn dialog's Cancel leaves for the batch export to read.
        WmaExportCancelled = WmaExportAutoStart = false;
        WmaExportError = 0;
    }
    static void ExpectLooksRight(vcl::TForm& dialog, const std::string& state) {
        testsupport::PumpPending();
        testsupport::TWindowLook look(dialog);
        EXPECT_TRUE(look.Problems().empty()) << state << ":\n" << look.Report();
    }
    static void ExpectLooksRightShown(vcl::TForm& dialog, const std::string& state) {
        dialog.Show();
        ExpectLooksRight(dialog, state);
        dialog.Hide();
    }
};

TEST_F(DialogLookTest, EveryTextIsWholeAndReadable) {
    {
        TBatchProcessParamSelectionForm options(vcl::Application);
        // The dialog remembers its folder for the program's life from its first showing on: this one
        // is not to be the first.
        options.OnShow = nullptr;
        options.SaveLocationEditBox->SetText(dir_.Path());
        options.Show();
        for (int format : {0, 1}) {
            options.FormatSelectionComboBox->SetItemIndex(format);
            options.FormatSelectionComboBoxChange(nullptr);
            ExpectLooksRight(options, format ? "batch options, WMA" : "batch options, MP3");
        }
        options.Hide();
    }
    {
        WaveToMP3ConversionForm = new TWaveToMP3ConversionForm(vcl::Application);
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
        ExpectLooksRightShown(*WaveToMP3ConversionForm, "MP3 export");
        delete WaveToMP3ConversionForm;
        WaveToMP3ConversionForm = nullptr;
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
    }
    {
        TWMAExportForm wma(vcl::Application);
        ASSERT_EQ(wma.LoadEncoders(), 0);
        ASSERT_EQ(wma.LoadOutputFormats(), 0);
        wma.SetExportFileName(Path("out.wma"));
        ExpectLooksRightShown(wma, "WMA export");
    }
    {
        TWMAExportFormForBurn wma(vcl::Application);
        convtest::WhileModal look(&wma, [&wma] {
            ExpectLooksRight(wma, "WMA export of the burn window");
            wma.CancelButton->Click();
        });
        wma.ExportFile(Path("out.wma"), Path("in.wav"));
        EXPECT_TRUE(look.Done()) << "the dialog was shown";
    }
}

// The look reads the lists the combo boxes drop down: black items on a black list are told.
TEST_F(DialogLookTest, ADroppedListWhoseItemsCannotBeReadIsTold) {
    vcl::TForm dialog(nullptr, "TDialogLookTestForm");
    dialog.SetClientSize(200, 60);
    auto* box = new vcl::TComboBox(&dialog);
    box->SetParent(&dialog);
    box->SetStyle(vcl::csDropDownList);
    box->SetBounds(10, 10, 180, 21);
    box->SetColor(vcl::clBlack);
    box->Font()->SetColor(vcl::clBlack);
    box->Items().Add("MP3");
    box->Items().Add("WMA");
    dialog.Show();
    testsupport::PumpPending();
    testsupport::TWindowLook look(dialog);
    int told = 0;
    for (const std::string& problem : look.Problems()) told += problem.find("dropped, item") != std::string::npos;
    EXPECT_EQ(told, 2) << look.Report();
}

}  // namespace
