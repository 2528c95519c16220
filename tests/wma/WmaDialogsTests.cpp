// The WMA import window and the two WMA export dialogs in the test process, over the real libraries
// (and, where a decoder must misbehave, a fake one): what they show, what they return, and the files
// they leave.
#include "WmaFixtures.h"

#include "CodecTest.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "conversion/WMAExport.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WmaToWave.h"
#include "services/ErrorMessages.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace codectest;
using namespace wmatest;

namespace {

constexpr const char* kTestKey = "Software\\Kestrune Tests\\WMA Export";

// Runs step(tick) on a 20 ms timer while the form is modal, until it returns true.
class WhileModal {
public:
    // The timer fires from the message loop that ShowModal runs, so the object must be created
    // before the blocking call. It keeps a plain pointer to the form and must be destroyed first.
    WhileModal(vcl::TCustomForm* form, std::function<bool(int tick)> step) : step_(std::move(step)) {
        timer_.SetInterval(20);
        timer_.OnTimer = [this, form](vcl::TObject*) {
            // Ticks before the form is modal are not counted, so tick 0 is the first one with the
            // dialog running.
            if (done_ || !form->Modal()) return;
            // tick_ advances before step_ runs, while done_ is set only after it returns. A step
            // entered again from a nested message loop, such as a message box, therefore sees the
            // next number rather than the same one.
            done_ = step_(tick_++);
        };
        timer_.SetEnabled(true);
    }

private:
    vcl::TTimer timer_;
    std::function<bool(int)> step_;
    int tick_ = 0;
    bool done_ = false;
};

// Compares the whole text, and looks through every box recorded so far, whatever their order.
bool Shown(const testsupport::MessageBoxAnswers& boxes, const std::string& text) {
    for (const auto& b : boxes.Boxes())
        if (b.text == text) return true;
    return false;
}

std::string Message(int id) { return LoadResourceString(TStringId(id)); }

// --- the import window -------------------------------------------------------------------------

class WmaImportTest : public FolderTest {
protected:
    void SetUp() override { form.reset(new TWmatoWaveForm(vcl::Application)); }
    // The form is destroyed before the pump, so messages still queued are handled with the window
    // already gone.
    void TearDown() override {
        form.reset();
        testsupport::PumpPending();
    }
    std::unique_ptr<TWmatoWaveForm> form;
};

TEST_F(WmaImportTest, AWmaFileImportsIntoAWaveWithNoMessage) {
    ASSERT_EQ(form->LoadWmaEngine(), 0);
    const std::string wma = Path("song.wma");
    ASSERT_TRUE(EncodePcm(Sine(44100, 2, 44100, 440.0, 0.5), wma, 3));
    testsupport::MessageBoxAnswers boxes;
    const std::string wave = Path("song.wav");
    EXPECT_EQ(form->ConvertWmaToWave(wave, wma, "Importing WMA File"), TStringId(0));
    EXPECT_EQ(form->Caption(), "Importing WMA File");
    EXPECT_TRUE(boxes.Boxes().empty());
    Pcm decoded;
    ASSERT_TRUE(ReadWave(wave, &decoded));
    // Only a lower bound, since a lossy codec may add padding frames; a shorter wave would mean
    // lost sound.
    EXPECT_GE(decoded.frames(), 44100u);
    EXPECT_EQ(form->ProgressBar->Position(), 100);

    // A play list joins its files.
    WriteBytes(Path("list.plst"), "# two songs\r\nsong.wma\r\n\r\n" + wma + "\r\n");
    // The leading "@" marks a play list. This one mixes a comment, a bare name, an empty line and
    // a full path, so both ways of naming a file are covered and the other two lines must be
    // skipped.
    EXPECT_EQ(form->ConvertWmaToWave(Path("joined.wav"), "@" + Path("list.plst"), "Importing WMA File"), TStringId(0));
    Pcm joined;
    ASSERT_TRUE(ReadWave(Path("joined.wav"), &joined));
    // Both entries name the same song, so the joined wave must hold exactly twice the frames
    // decoded from it alone, with nothing lost or added at the seam.
    EXPECT_EQ(joined.frames(), 2 * decoded.frames());

    // A damaged file fails with its message and no wave.
    WriteBytes(Path("bad.wma"), std::string(5000, '\x30'));
    EXPECT_EQ(form->ConvertWmaToWave(Path("bad.wav"), Path("bad.wma"), "Importing WMA File"), TStringId(2));
    EXPECT_TRUE(Shown(boxes, Message(489)));
    EXPECT_FALSE(Exists(Path("bad.wav")));
}

TEST_F(WmaImportTest, TheEngineIsBoundOnlyWhenEveryEntryIsThere) {
    struct Case {
        const char* file;
        int expected;
    };
    // The same form goes through all four names, so the later loads also show that a failed load
    // does not prevent a good one and that one good library can replace another.
    const Case cases[] = {{"Nestovar.dll", 487}, {"Missing.dll", 487}, {"FakeGorrimel.dll", 0}, {"Gorrimel.dll", 0}};
    for (const Case& c : cases) {
        form->LibraryPath = testsupport::BinFolder() + c.file;
        EXPECT_EQ(form->LoadWmaEngine(), c.expected) << c.file;
        // The entry pointer must agree with the return code: null after 487, set after 0.
        EXPECT_EQ(form->Engine().ConvertWmaFileIntoWave != nullptr, c.expected == 0) << c.file;
    }
}

TEST_F(WmaImportTest, EveryEndOfTheDecoderClosesTheWindowWithItsMessage) {
    form->LibraryPath = testsupport::BinFolder() + "FakeGorrimel.dll";
    ASSERT_EQ(form->LoadWmaEngine(), 0);
    // GetModuleHandleA only finds a module that is already loaded, so the engine has to be bound
    // first. It also yields the same copy of the library that the form calls, and so the same mode
    // variable.
    auto setMode = Bind<void(WINAPI*)(int32_t)>(GetModuleHandleA("FakeGorrimel.dll"), "FakeSetMode");
    ASSERT_NE(setMode, nullptr);
    struct Case {
        const char* name;
        int32_t mode;
        bool cancel;
        int32_t result;
        int message;  // 0: none
    };
    // The fake opens no files, so x.wma need not exist. Mode 3 returns 11 with a done status: the
    // result is 0, yet message 495 still appears. Mode 1 leaves the status untouched, and the
    // window has to notice the return by itself.
    const Case cases[] = {
        {"done", 0, false, 0, 0},
        {"a decoder that returns without an end status fails rather than hangs", 1, false, 2, 489},
        {"cancel waits for the decoder's end", 2, true, 3, 490},
        {"too large for one wave still counts as done", 3, false, 0, 495},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMode(c.mode);
        testsupport::MessageBoxAnswers boxes;
        WhileModal clicker(form.get(), [&](int tick) {
            // Cancel is pressed on the fourth tick, about 80 ms in, to give the decoder time to
            // start. In the other cases the step does nothing and the window must close by itself.
            if (!c.cancel || tick < 3) return false;
            form->CancelButton->Click();
            return true;
        });
        EXPECT_EQ(form->ConvertWmaToWave(Path("x.wav"), Path("x.wma"), "Importing WMA File"), TStringId(c.result));
        if (c.message) {
            // Asserted before the first box is read, because an empty list has no element 0.
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, Message(c.message));
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
        }
        EXPECT_FALSE(form->Visible());
    }
}

// --- the export dialogs ------------------------------------------------------------------------

class WmaExportTest : public FolderTest {
protected:
    void SetUp() override {
        // Points the dialogs at a key of the tests, so that closing them does not overwrite the
        // user's settings. The value starts with a backslash; kTestKey goes without one because
        // the registry API takes subkeys that way.
        WmaExportSettingsKey = std::string("\\") + kTestKey;
        GusperraLibraryPath.clear();
        source = Path("document.wav");
        // Two seconds of stereo at 22050 Hz: the rate is what the format lists are matched
        // against, and the 1000 Hz tone is what the decoded export is searched for.
        WriteWave(source, Sine(22050, 2, 22050 * 2, 1000.0, 0.5));
        WmaExportHost.CurrentSource = [this] { return source; };
        form.reset(new TWMAExportForm(vcl::Application));
    }
    void TearDown() override {
        form.reset();
        burn.reset();
        // CurrentSource holds this fixture's address, so the global host is replaced before the
        // fixture is destroyed.
        WmaExportHost = TWmaExportHost();
        // These globals outlive the fixture, so each is put back for the tests that follow in the
        // same process.
        WmaExportSettingsKey = "\\Software\\Arvane Audio\\Kestrune\\Settings";
        GusperraLibraryPath.clear();
        BatchExportRunning = WmaExportAutoStart = WmaExportCancelled = false;
        WmaExportError = 0;
        testsupport::PumpPending();
    }

    // Shows the dialog, types the name, presses Export and then runs more(tick) until it returns true.
    vcl::TModalResult ExportTo(vcl::TCustomForm* dialog, vcl::TEdit* edit, vcl::TButton* exportButton,
                               const std::string& name, std::function<bool(int)> more = nullptr) {
        // Set up before ShowModal, which blocks until the dialog closes; the driver's timer stops
        // when this function returns.
        WhileModal driver(dialog, [&](int tick) {
            if (tick == 0) {
                edit->SetText(name);
                exportButton->Click();
                // Without a follow-up the driver is finished here and the export has to close the
                // dialog itself. With one, more() is called from tick 1 onwards.
                return !more;
            }
            return more(tick);
        });
        return dialog->ShowModal();
    }

    // Returns -99 when the value is missing or not a DWORD. That differs from -1, which is a
    // legitimate stored index.
    int32_t Stored(const char* value) {
        DWORD data = 0, size = sizeof data;
        return RegGetValueA(HKEY_CURRENT_USER, kTestKey, value, RRF_RT_REG_DWORD, nullptr, &data, &size) == ERROR_SUCCESS
                   ? int32_t(data)
                   : -99;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans every
    // registry write the dialogs make.
    testsupport::RegistryKeySnapshot settings{kTestKey};
    std::string source;
    std::unique_ptr<TWMAExportForm> form;
    std::unique_ptr<TWMAExportFormForBurn> burn;
};

TEST_F(WmaExportTest, TheListsRememberTheFormatForTheSameRateOnly) {
    struct Case {
        const char* name;
        int32_t storedRate;  // 0: nothing stored
        int32_t storedIndex;
        int expectedIndex;  // -1: the last format
    };
    // The stored index counts only together with a matching rate: 22050 with 2 selects 2, while
    // 44100 with 2 is ignored and selects the last format. A stored -1 at the same rate becomes 0.
    const Case cases[] = {
        {"nothing stored", 0, 0, -1},
        {"the same rate", 22050, 2, 2},
        {"the same rate, index -1", 22050, -1, 0},
        {"another rate", 44100, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round ends with CloseQuery storing 22050 and 1, so both values are removed before
        // the next case sets its own.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kTestKey, "Last WMA Sampling Rate Selected");
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kTestKey, "Last WMA Format Index Selected");
        if (c.storedRate) {
            settings.SetDword("Last WMA Sampling Rate Selected", DWORD(c.storedRate));
            settings.SetDword("Last WMA Format Index Selected", DWORD(c.storedIndex));
        }
        // The form is the same in each round, so the stored pair has to be read when the lists
        // load, not just when the form is built.
        ASSERT_EQ(form->LoadEncoders(), 0);
        ASSERT_EQ(form->LoadOutputFormats(), 0);
        EXPECT_EQ(form->encoderCombo->GetText(), "Windows Media Audio V2");
        const int formats = form->outputFormatCombo->Items().Count();
        // Index 2 must exist and differ from the "last format" fallback in meaning, so at least
        // three formats are needed.
        ASSERT_GT(formats, 2);
        EXPECT_EQ(form->outputFormatCombo->ItemIndex(), c.expectedIndex < 0 ? formats - 1 : c.expectedIndex);
        // Closing remembers the source's rate and the chosen format.
        form->outputFormatCombo->SetItemIndex(1);
        // Called directly, without showing the dialog: the query itself does the storing.
        EXPECT_TRUE(form->CloseQuery());
        EXPECT_EQ(Stored("Last WMA Sampling Rate Selected"), 22050);
        EXPECT_EQ(Stored("Last WMA Format Index Selected"), 1);
    }
}

TEST_F(WmaExportTest, ExportWritesTheNamedFileWithWmaAppendedAndSaysSo) {
    ASSERT_EQ(form->LoadEncoders(), 0);
    ASSERT_EQ(form->LoadOutputFormats(), 0);
    testsupport::MessageBoxAnswers boxes;
    // The typed name has no extension, and no follow-up step is given, so mrOk can only come from
    // the export finishing.
    EXPECT_EQ(ExportTo(form.get(), form->exportFileNameEdit, form->ExportButton, Path("song")), vcl::mrOk);
    const std::string wma = Path("song.wma");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Exported to file " + wma + " Successfully!");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Export Successful!");
    // Decoding the result and finding the tone again shows that the file holds the source's sound,
    // not merely that a file exists.
    ASSERT_EQ(Decode(wma, Path("back.wav")), GORRIMEL_STATUS_DONE);
    Pcm decoded;
    ASSERT_TRUE(ReadWave(Path("back.wav"), &decoded));
    EXPECT_NEAR(Frequency(decoded, 0, 2048), 1000.0, 10.0);

    // Exporting onto it again asks first; No lets the user choose another name and starts nothing.
    boxes.Clear();
    // Queued before the dialog runs, because the question appears inside the Export click, when
    // the test has no chance to answer.
    boxes.Queue(IDNO);
    const std::string before = ReadBytes(wma);
    // Stands in for the system's file dialog, which would wait for a person. It reports a
    // confirmed choice at once.
    struct ChosenName : vcl::TSaveDialog {
        std::string chosen;
        bool Execute(HWND) override {
            FileName = chosen;
            return true;
        }
    } save;
    save.chosen = Path("other");
    vcl::TSaveDialog* real = form->SaveDialog;
    form->SaveDialog = &save;
    std::string offered;
    WhileModal driver(form.get(), [&](int tick) {
        if (tick == 0) {
            form->exportFileNameEdit->SetText(wma);
            form->ExportButton->Click();
            return false;
        }
        // By this tick the refusal has led through the save dialog, and the edit holds the new
        // name. It is copied before Cancel closes the form.
        offered = form->exportFileNameEdit->GetText();
        form->CancelButton->Click();
        return true;
    });
    EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
    // The form only borrows the pointer and outlives this local object, so the real dialog is put
    // back before the object goes out of scope.
    form->SaveDialog = real;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, wma + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Choose an Output Filename");
    EXPECT_EQ(offered, Path("other.wma")) << "the chosen name, with \".wma\" added";
    EXPECT_EQ(ReadBytes(wma), before);
    EXPECT_FALSE(Exists(Path("other.wma"))) << "nothing starts until the next Export";
}

TEST_F(WmaExportTest, AFailedExportShowsItsMessageAndTheDialogStaysReady) {
    ASSERT_EQ(form->LoadEncoders(), 0);
    ASSERT_EQ(form->LoadOutputFormats(), 0);
    testsupport::MessageBoxAnswers boxes;
    bool readyAgain = false;
    const auto result = ExportTo(form.get(), form->exportFileNameEdit, form->ExportButton,
                                 Path("no such folder\\song.wma"), [&](int) {
                                     // The export ends at no fixed tick, so each tick looks for
                                     // the box instead of counting time.
                                     if (boxes.Boxes().empty()) return false;
                                     // Read while the dialog is still open, since the point is
                                     // that the user could correct the name and try again.
                                     readyAgain = form->ExportButton->Enabled() && form->encoderCombo->Enabled() &&
                                                  form->exportFileNameEdit->Enabled();
                                     form->CancelButton->Click();
                                     return true;
                                 });
    EXPECT_EQ(result, vcl::mrCancel);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, Message(483));
    EXPECT_TRUE(readyAgain);
}

TEST_F(WmaExportTest, CancelDuringTheExportAbortsAndLeavesNoFile) {
    // Replaces the two-second source with 120 seconds, 5,292,000 frames, so that the encoder is
    // still at work when a tick comes to cancel it. The path stays the same, so CurrentSource
    // needs no change.
    WriteWave(source, Sine(44100, 2, 44100 * 120, 1000.0, 0.5));
    ASSERT_EQ(form->LoadEncoders(), 0);
    ASSERT_EQ(form->LoadOutputFormats(), 0);
    testsupport::MessageBoxAnswers boxes;
    const std::string wma = Path("long.wma");
    bool refusedToClose = false;
    const auto result = ExportTo(form.get(), form->exportFileNameEdit, form->ExportButton, wma, [&](int) {
        // Cancelling before the export runs would merely close the dialog with mrCancel; the step
        // waits for the running status so that the abort path is taken.
        if (form->FParams.Status != GUSPERRA_STATUS_RUNNING) return false;
        // The close request is tried first, while the export is certainly under way; it must be
        // refused and show the first of the two expected boxes.
        refusedToClose = !form->CloseQuery();
        form->CancelButton->Click();
        return true;
    });
    EXPECT_EQ(result, vcl::mrAbort);
    EXPECT_TRUE(refusedToClose);
    EXPECT_TRUE(Shown(boxes, "Conversion Process is active. You can not close!"));
    EXPECT_TRUE(Shown(boxes, "Conversion Process Aborted!"));
    EXPECT_FALSE(Exists(wma));
    WIN32_FIND_DATAA fd;
    // Searches the output folder by the "kwm" prefix, since the rest of a temporary name is not
    // known to the test.
    HANDLE h = FindFirstFileA(Path("kwm*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST_F(WmaExportTest, WithoutTheLibraryTheCodecIsOfferedAndNothingIsListed) {
    // Nothing has been put at this path in the test's own folder, so loading must fail. The forms
    // below are created after the change because the fixture's form already exists by now.
    GusperraLibraryPath = Path("Gusperra.dll");
    std::unique_ptr<TWMAExportForm> missing(new TWMAExportForm(vcl::Application));
    testsupport::MessageBoxAnswers boxes(IDNO);
    EXPECT_EQ(missing->LoadEncoders(), 487);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Codec Not Found");
    std::unique_ptr<TWMAExportFormForBurn> burnMissing(new TWMAExportFormForBurn(vcl::Application));
    // No driver is attached, so this call must return by itself; if the dialog were shown, the
    // test would wait here.
    EXPECT_EQ(burnMissing->ExportFile(Path("a.wma"), source), vcl::mrCancel);
    EXPECT_EQ(WmaExportError, 487) << "the burn dialog's preparation stores its code and shows nothing";
    // Still the single box from the export dialog above, which proves that the burn dialog was
    // silent.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    GusperraLibraryPath.clear();
}

TEST_F(WmaExportTest, OnlyABatchStartsLaterExportsWithoutAClick) {
    burn.reset(new TWMAExportFormForBurn(vcl::Application));
    testsupport::MessageBoxAnswers boxes;
    // A batch: the first file is exported by a click, the second starts by itself without the success box.
    BatchExportRunning = true;
    bool nameLocked = false;
    {
        // The inner scope ends the clicker with the first export. Nothing is left to press Export
        // for the second file, so only the automatic start can finish it.
        WhileModal click(burn.get(), [&](int) {
            // Sampled before the click, so that it reflects how the batch opened the dialog and
            // not controls disabled by a running export.
            nameLocked = !burn->exportFileNameEdit->Enabled() && !burn->BrowseButton->Enabled();
            burn->ExportButton->Click();
            return true;
        });
        EXPECT_EQ(burn->ExportFile(Path("first.wma"), source), vcl::mrOk);
    }
    EXPECT_TRUE(nameLocked) << "a batch names its targets itself";
    EXPECT_TRUE(WmaExportAutoStart);
    EXPECT_EQ(burn->ExportFile(Path("second.wma"), source), vcl::mrOk);
    EXPECT_TRUE(Exists(Path("first.wma")));
    EXPECT_TRUE(Exists(Path("second.wma")));
    EXPECT_TRUE(boxes.Boxes().empty());
    BatchExportRunning = false;

    // A later burn write-back lets the user choose again: nothing starts until Export is pressed.
    WhileModal cancel(burn.get(), [&](int tick) {
        // Leaves the dialog alone for about 100 ms, enough for an unwanted automatic start to show
        // in the status checked next.
        if (tick < 5) return false;
        EXPECT_EQ(burn->FParams.Status, GUSPERRA_STATUS_IDLE);
        burn->CancelButton->Click();
        return true;
    });
    EXPECT_EQ(burn->ExportFile(Path("third.wma"), source), vcl::mrCancel);
    EXPECT_FALSE(Exists(Path("third.wma")));
    EXPECT_TRUE(WmaExportCancelled);
    EXPECT_FALSE(WmaExportAutoStart);

    // A name that is not a WMA file is refused.
    boxes.Clear();
    WmaExportCancelled = false;
    // The previous driver is still alive and watches the same form, but its done_ flag keeps it
    // idle, so only this one acts.
    WhileModal refuse(burn.get(), [&](int tick) {
        if (tick == 0) {
            burn->exportFileNameEdit->SetText(Path("fourth.mp3"));
            burn->ExportButton->Click();
            return false;
        }
        // A refused name leaves the dialog open, so a later tick has to close it.
        burn->CancelButton->Click();
        return true;
    });
    EXPECT_EQ(burn->ExportFile(Path("fourth.wma"), source), vcl::mrCancel);
    EXPECT_FALSE(Exists(Path("fourth.mp3")));
    EXPECT_TRUE(Shown(boxes, "Invalid FileName..Select other file to export!"));
}

// Esc presses "&Cancel" in both dialogs, whichever control has the focus: the dialog closes and nothing is
// exported; the burn dialog also tells its caller that the user cancelled.
TEST_F(WmaExportTest, EscCancelsBothDialogs) {
    ASSERT_EQ(form->LoadEncoders(), 0);
    ASSERT_EQ(form->LoadOutputFormats(), 0);
    burn.reset(new TWMAExportFormForBurn(vcl::Application));
    testsupport::MessageBoxAnswers boxes;
    auto pressEsc = [](HWND focus) {
        // Posted rather than sent, so that the key passes through the message loop, where dialog
        // keys are handled before the control gets them. In the key-up value, the top two bits
        // mark a key that was down and is now released.
        PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    };
    // A dialog that ignores Esc is still open a second later: the test then closes it itself.
    bool ignored = false;
    // 50 ticks of 20 ms make the second. The fallback click also ends in mrCancel, so the return
    // value alone cannot tell the two apart; the ignored flag does.
    auto closeIfIgnored = [&](vcl::TButton* cancel, int tick) {
        if (tick < 50) return false;
        ignored = true;
        cancel->Click();
        return true;
    };
    {
        // Scoped so that this driver is gone before the second dialog is tested.
        WhileModal esc(form.get(), [&](int tick) {
            if (tick > 0) return closeIfIgnored(form->CancelButton, tick);
            form->exportFileNameEdit->SetText(Path("typed"));
            form->exportFileNameEdit->SetFocus();
            pressEsc(form->exportFileNameEdit->Handle());
            return false;
        });
        EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
        EXPECT_FALSE(ignored) << "the editor's dialog";
    }
    {
        WhileModal esc(burn.get(), [&](int tick) {
            if (tick > 0) return closeIfIgnored(burn->CancelButton, tick);
            burn->encoderCombo->SetFocus();
            // Asks Windows which window really has the focus, since a combo box may pass it to an
            // inner edit window.
            pressEsc(GetFocus());
            return false;
        });
        EXPECT_EQ(burn->ExportFile(Path("target.wma"), source), vcl::mrCancel);
        EXPECT_FALSE(ignored) << "the burn and batch dialog";
    }
    EXPECT_TRUE(WmaExportCancelled);
    // Checked with the extension, because that is the name an export of "typed" would have
    // written.
    EXPECT_FALSE(Exists(Path("typed.wma")));
    EXPECT_FALSE(Exists(Path("target.wma")));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The two dialogs differ only for code 11, "too large": 495 in one, the general 1 in the other.
// Codes without a message of their own, here 5 and -1, also give 1, and 0 stays 0.
TEST(WmaErrorToMessageId, MapsEveryCodeOfBothDialogs) {
    const struct {
        int32_t code;
        int id;
        int burnId;
    } rows[] = {{0, 0, 0},     {2, 482, 482}, {3, 485, 485}, {4, 486, 486}, {6, 483, 483},
                {7, 484, 484}, {8, 487, 487}, {11, 495, 1},  {5, 1, 1},     {-1, 1, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(WmaErrorToMessageId(r.code), TStringId(r.id)) << r.code;
        EXPECT_EQ(WmaErrorToMessageId(r.code, true), TStringId(r.burnId)) << r.code;
    }
}

}  // namespace
