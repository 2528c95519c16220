// Documents opened from MP3 and WMA files in a main window hosted in the test, over the real codec
// libraries of the bin folder: File > Save of a WMA document goes through the WMA export in the file's
// own format, and Revert of an MP3 or WMA document decodes the saved file again.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "ConvTest.h"
#include "DocsFixture.h"
#include "controls/Waveform.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/WMAExport.h"
#include "conversion/WmaToWave.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "vcl/Menus.h"
#include "vcl/Registry.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettings = "Software\\Arvane Audio\\Kestrune\\Settings";

std::vector<std::string> Texts(const testsupport::MessageBoxAnswers& boxes) {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
}

std::string Selected(vcl::TComboBox* box) {
    const int i = box->ItemIndex();
    return i >= 0 && i < box->Items().Count() ? box->Items().Strings(i) : std::string();
}

class CompressedDocumentTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        // Nothing remembered: the export dialog would pick the best format of its own.
        settings.DeleteValue("Last WMA Sampling Rate Selected");
        settings.DeleteValue("Last WMA Format Index Selected");
        settings.DeleteValue("Last WMA Encoder Index Selected");
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        WmatoWaveForm = new TWmatoWaveForm(vcl::Application);
        WMAExportForm = new TWMAExportForm(vcl::Application);
    }
    void TearDown() override {
        if (form)
            for (TLoadedFilesInfoStruct* document : form->Documents()) document->FileState = fsSaved;  // no question
        DocsTest::TearDown();
        delete WMAExportForm;
        WMAExportForm = nullptr;
        delete WmatoWaveForm;
        WmatoWaveForm = nullptr;
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
    }

    // A two-second tone as a WMA file of the encoder's output format at that index.
    std::string WriteWma(const std::string& name, int32_t format) {
        const std::string wave = files.Path() + name + ".source.wav", wma = files.Path() + name;
        codectest::WriteWave(wave, codectest::Sine(22050, 2, 44100, 800.0, 0.5));
        auto convert = codectest::Bind<decltype(&ConvertFileToWMA)>(codectest::LoadFromBin("Gusperra.dll"),
                                                                   "ConvertFileToWMA");
        int32_t progress = 0, status = 0, cancel = 0, error = 0;
        EXPECT_TRUE(convert && convert(wave.c_str(), wma.c_str(), format, "Windows Media Audio V2", &progress, &status,
                                       &cancel, &error) == 0);
        return wma;
    }
    std::string WriteMp3(const std::string& name) {
        const std::string mp3 = files.Path() + name;
        codectest::EncodeMp3(mp3, codectest::Sine(22050, 2, 44100, 800.0, 0.5), 64);
        return mp3;
    }
    TWmaFileInfo InfoOf(const std::string& wma) {
        TWmaFileInfo info{};
        lstrcpynA(info.FilePath, wma.c_str(), sizeof info.FilePath);
        EXPECT_EQ(WmatoWaveForm->LoadWmaEngine(), 0);
        EXPECT_EQ(WmatoWaveForm->GetFileInfo(&info), 0) << wma;
        return info;
    }

    // Opens the file and cuts the first half of it: a document with a change to save or revert.
    TLoadedFilesInfoStruct* OpenAndCut(const std::string& path) {
        if (!form->OpenDocument(path).Ok()) return nullptr;
        TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
        const uint32_t frames = uint32_t(document->View->TotalSamples());
        document->View->SetSelection(0, frames / 2);
        form->EditCutMenuClick(nullptr);
        EXPECT_EQ(document->FileState, fsModified);
        EXPECT_EQ(uint32_t(document->View->TotalSamples()), frames - frames / 2);
        return document;
    }

    testsupport::RegistryKeySnapshot settings{kSettings};
};

// Save of a changed WMA document: the export dialog offers the file's own encoder and format (not the
// best one it would pick by itself) and the file's name, which cannot be changed; Export asks before it
// replaces the file and writes the changed sound in that format.
TEST_F(CompressedDocumentTest, SaveOfAWmaDocumentWritesItsFileAgainInItsOwnFormat) {
    const std::string wma = WriteWma("song.wma", 0);
    const TWmaFileInfo before = InfoOf(wma);
    TLoadedFilesInfoStruct* document = OpenAndCut(wma);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->SourceFormat, sfWma);
    const uint32_t kept = uint32_t(document->View->TotalSamples());
    const std::string undo = document->UndoPath;
    boxes->Clear();

    std::string encoder, format, name;
    bool nameLocked = false;
    convtest::WhileModal exportIt(WMAExportForm, [&] {
        encoder = Selected(WMAExportForm->encoderCombo);
        format = Selected(WMAExportForm->outputFormatCombo);
        name = WMAExportForm->exportFileNameEdit->GetText();
        nameLocked = !WMAExportForm->exportFileNameEdit->Enabled() && !WMAExportForm->BrowseButton->Visible();
        WMAExportForm->ExportButton->Click();
    });
    boxes->Queue(IDYES);  // replace the file
    form->MenuItems().FileSaveMenu->Click();

    ASSERT_TRUE(exportIt.Done()) << "the export dialog was shown";
    EXPECT_EQ(encoder, "Windows Media Audio V2");
    EXPECT_EQ(format, std::string(before.FormatDescription));
    EXPECT_NE(WMAExportForm->outputFormatCombo->Items().Strings(WMAExportForm->outputFormatCombo->Items().Count() - 1),
              format)
        << "the fixture's format is not the one the dialog picks by itself";
    EXPECT_EQ(name, wma);
    EXPECT_TRUE(nameLocked);
    EXPECT_EQ(Texts(*boxes), (std::vector<std::string>{wma + " already exists.\r\nDo you want to replace it?",
                                                       "Exported to file " + wma + " Successfully!"}));
    EXPECT_EQ(document->FileState, fsSaved);
    EXPECT_EQ(document->SourcePath, wma);
    EXPECT_FALSE(form->MenuItems().FileSaveMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().FileRevertMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_FALSE(codectest::Exists(undo));
    // The encoder read the working copy without the document's lock on it; the document holds its files again.
    EXPECT_TRUE(document->WorkingLock.Held());
    EXPECT_TRUE(document->SourceLock.Held());

    // The file holds the shortened sound in its old format.
    EXPECT_EQ(std::string(InfoOf(wma).FormatDescription), std::string(before.FormatDescription));
    const std::string back = files.Path() + "back.wav";
    ASSERT_EQ(WmatoWaveForm->ConvertWmaToWave(back, wma, "Decoding"), TStringId::None);
    codectest::Pcm pcm;
    ASSERT_TRUE(codectest::ReadWave(back, &pcm));
    EXPECT_NEAR(double(pcm.frames()), double(kept), 4096.0);

    // File > Export > To WMA, closed with Cancel, gives the working copy's lock back too.
    convtest::WhileModal cancelIt(WMAExportForm, [] { WMAExportForm->CancelButton->Click(); });
    form->MenuItems().FileExportToWmaMenu->Click();
    EXPECT_TRUE(cancelIt.Done());
    EXPECT_TRUE(document->WorkingLock.Held());
}

// Save of a changed WMA document that cannot be exported again tells why and leaves the document
// changed and its file as it is: without the WMA engine the codec is offered, and a file the engine
// cannot read any more counts as copy-protected.
TEST_F(CompressedDocumentTest, AWmaDocumentThatCannotBeExportedAgainStaysChanged) {
    const struct {
        const char* name;
        std::function<void(TLoadedFilesInfoStruct*)> spoil;
        std::string text, caption;
        unsigned flags;
        int answer;
    } cases[] = {
        {"no WMA engine",
         [&](TLoadedFilesInfoStruct*) { WmatoWaveForm->LibraryPath = files.Path() + "missing\\Gorrimel.dll"; },
         "Windows Media Audio9 or later Codec is required to use this functionality.\r\nDo you want to download this "
         "component now?\r\nPlease make sure you are connected to the Internet before pressing the Yes button",
         "Codec Not Found", MB_ICONINFORMATION | MB_YESNO, IDNO},
        {"not readable as WMA",
         [&](TLoadedFilesInfoStruct* document) {
             document->SourceLock.Release();
             codectest::WriteBytes(document->SourcePath, std::string(5000, '\x30'));
         },
         "Warning: Cannot open file. The file has Copy protection", kTitle, MB_ICONERROR | MB_OK, IDOK},
    };
    const std::string library = WmatoWaveForm->LibraryPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLoadedFilesInfoStruct* document = OpenAndCut(WriteWma(std::string(c.name) + ".wma", 0));
        ASSERT_NE(document, nullptr);
        c.spoil(document);
        const std::string bytes = codectest::ReadBytes(document->SourcePath);
        boxes->Clear();
        boxes->Queue(c.answer);
        convtest::WhileModal exportIt(WMAExportForm, [] { WMAExportForm->CancelButton->Click(); });
        form->MenuItems().FileSaveMenu->Click();

        EXPECT_FALSE(exportIt.Done()) << "no export dialog";
        ASSERT_EQ(boxes->Boxes().size(), 1u) << ::testing::PrintToString(Texts(*boxes));
        EXPECT_EQ(boxes->Boxes()[0].text, c.text);
        EXPECT_EQ(boxes->Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes->Boxes()[0].flags & (MB_ICONMASK | MB_TYPEMASK), c.flags);
        EXPECT_EQ(document->FileState, fsModified);
        EXPECT_TRUE(form->MenuItems().FileSaveMenu->Enabled());
        EXPECT_EQ(codectest::ReadBytes(document->SourcePath), bytes);
        EXPECT_TRUE(document->WorkingLock.Held());
        WmatoWaveForm->LibraryPath = library;
        document->FileState = fsSaved;
        CloseAll();
    }
}

// Revert of a changed MP3 or WMA document closes it and decodes its saved file again: one document, as
// it was opened, with nothing to save, undo or redo, and the changed working copy gone.
TEST_F(CompressedDocumentTest, RevertDecodesTheSavedFileAgain) {
    const struct {
        const char* name;
        std::function<std::string()> make;
        int32_t format;
    } cases[] = {
        {"song.mp3", [&] { return WriteMp3("song.mp3"); }, sfMp3},
        {"song.wma", [&] { return WriteWma("song.wma", 2); }, sfWma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const std::string fileBytes = codectest::ReadBytes(path);
        ASSERT_TRUE(form->OpenDocument(path).Ok());
        const std::string decoded = codectest::ReadBytes(form->State().FCurrentDocument->WorkingPath);
        const uint64_t frames = form->State().FCurrentDocument->View->TotalSamples();
        CloseAll();
        TLoadedFilesInfoStruct* document = OpenAndCut(path);
        ASSERT_NE(document, nullptr);
        const std::string working = document->WorkingPath, undo = document->UndoPath;
        EXPECT_TRUE(form->MenuItems().FileRevertMenu->Enabled());
        boxes->Clear();

        form->MenuItems().FileRevertMenu->Click();

        EXPECT_TRUE(boxes->Boxes().empty()) << ::testing::PrintToString(Texts(*boxes));
        ASSERT_EQ(form->Documents().size(), 1u);
        TLoadedFilesInfoStruct* reverted = form->State().FCurrentDocument;
        ASSERT_NE(reverted, nullptr);
        EXPECT_EQ(reverted->SourcePath, path);
        EXPECT_EQ(reverted->SourceFormat, c.format);
        EXPECT_EQ(reverted->FileState, fsSaved);
        EXPECT_EQ(reverted->View->TotalSamples(), frames);
        EXPECT_EQ(codectest::ReadBytes(reverted->WorkingPath), decoded);
        EXPECT_EQ(form->Caption(), std::string(kTitle) + ": " + c.name);
        EXPECT_FALSE(codectest::Exists(working)) << "the changed working copy is gone";
        EXPECT_FALSE(codectest::Exists(undo));
        EXPECT_FALSE(form->MenuItems().FileSaveMenu->Enabled());
        EXPECT_FALSE(form->MenuItems().FileRevertMenu->Enabled());
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
        EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());
        EXPECT_FALSE(CommandBusy);
        EXPECT_EQ(codectest::ReadBytes(path), fileBytes) << "the user's file is untouched";
        CloseAll();
    }
}

}  // namespace
