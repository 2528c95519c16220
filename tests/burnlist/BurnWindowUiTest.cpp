// The burn window around its list: the loading window over mode switches and rebuilds, the
// recorder box, the window on systems without recorder choice, the keys, and the audition of
// listed files through the real player engine.
#include "BurnWindowFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cd/BurnListFile.h"
#include "controls/AuditionSlider.h"
#include "services/PlayerEngine.h"

namespace {

using namespace burn_test;

// A save dialog that answers without a window and notes what the loading window showed meanwhile.
class ScriptedSave : public vcl::TSaveDialog {
public:
    ScriptedSave(vcl::TComponent* owner, std::function<bool(ScriptedSave&)> answer)
        : vcl::TSaveDialog(owner), answer_(std::move(answer)) {}
    bool Execute(HWND) override { return answer_(*this); }

private:
    std::function<bool(ScriptedSave&)> answer_;
};

class BurnWindowUiTest : public BurnWindowTest {
protected:
    void SetUp() override {
        BurnWindowTest::SetUp();
        BurnEditorLink.ShowLoadingMessage = [this](const std::string& text) {
            loading = text;
            events.push_back("show " + text);
        };
        BurnEditorLink.HideLoadingMessage = [this] {
            loading.clear();
            events.push_back("hide");
        };
    }
    std::string loading;              // the text of the loading window while it is shown
    std::vector<std::string> events;  // its shows and hides in order
};

const std::string kChecking = "show Checking list, Please wait ...";
const std::string kUpdating = "show Updating list, Please wait ...";

TEST_F(BurnWindowUiTest, TheLoadingWindowCoversTheModeSwitchAndTheRebuild) {
    Open();
    events.clear();
    // An empty list: the switch to data rebuilds nothing; the switch back checks the list only.
    form->radioDataCD->SetChecked(true);
    EXPECT_TRUE(events.empty());
    form->radioAudioCD->SetChecked(true);
    EXPECT_EQ(events, (std::vector<std::string>{kChecking, "hide"}));

    const std::string wave = Wave("song.wav", 1000, 1);
    AddFileToBurnList(wave, false);
    events.clear();
    form->radioDataCD->SetChecked(true);
    EXPECT_EQ(events, (std::vector<std::string>{kUpdating, "hide"}));
    const std::string text = temp.WriteFile("notes.txt", "hello");
    ASSERT_TRUE(AddFileToBurnList(text, false));

    // Back to audio, answering Yes to the save offer: the loading window is closed before the save
    // dialog and shown again for the rebuild, and nothing is left on screen.
    std::string shownDuringSave = "not asked";
    form->FileSaveDialog = new ScriptedSave(form, [&](ScriptedSave&) {
        shownDuringSave = loading;
        return false;
    });
    events.clear();
    boxes.Clear();
    boxes.Queue(IDYES);
    form->radioAudioCD->SetChecked(true);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("Do you want to save the list first ?"), std::string::npos);
    EXPECT_EQ(shownDuringSave, "");
    EXPECT_EQ(events, (std::vector<std::string>{kChecking, "hide", kUpdating, "hide"}));
    EXPECT_EQ(loading, "");
    EXPECT_EQ(Paths(), std::vector<std::string>{wave});

    // Answering No keeps the checking window up until the rebuild replaces it.
    form->radioDataCD->SetChecked(true);
    ASSERT_TRUE(AddFileToBurnList(text, false));
    events.clear();
    boxes.Queue(IDNO);
    form->radioAudioCD->SetChecked(true);
    EXPECT_EQ(events, (std::vector<std::string>{kChecking, "hide", kUpdating, "hide"}));
    EXPECT_EQ(loading, "");
}

// Back to audio with "save the list first": a save that fails is told by the file's name, and the
// switch does not go on, so the entries an audio CD cannot take are not lost.
TEST_F(BurnWindowUiTest, AListThatCouldNotBeSavedKeepsItsEntriesAndTheDataMode) {
    Open();
    form->radioDataCD->SetChecked(true);
    const std::string wave = Wave("song.wav", 1000, 1), text = temp.WriteFile("notes.txt", "hello");
    ASSERT_TRUE(AddFileToBurnList(wave, false));
    ASSERT_TRUE(AddFileToBurnList(text, false));
    // Back to audio, answering Yes to the save offer and choosing the file.
    const auto switchSavingTo = [&](const std::string& file) {
        form->FileSaveDialog = new ScriptedSave(form, [file](ScriptedSave& dialog) {
            dialog.FileName = file;
            return true;
        });
        boxes.Clear();
        boxes.Queue(IDYES);
        form->radioAudioCD->SetChecked(true);
    };
    const std::string unwritable = temp.Path() + "no such folder\\my list.blist";
    switchSavingTo(unwritable);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    const testsupport::ShownBox& told = boxes.Boxes()[1];
    EXPECT_EQ(told.text.rfind("Error: The burn list could not be saved to\r\n" + unwritable, 0), 0u) << told.text;
    EXPECT_EQ(told.flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_EQ(Paths(), (std::vector<std::string>{wave, text}));
    EXPECT_TRUE(form->radioDataCD->Checked());
    EXPECT_FALSE(form->radioAudioCD->Checked());
    EXPECT_TRUE(form->CheckFreeSpace->Visible()) << "the data CD's controls stay";
    EXPECT_FALSE(form->NormalizeAllBtn->Enabled());
    EXPECT_EQ(form->FileListView->Columns()[0]->Caption(), "Name");
    EXPECT_EQ(loading, "");

    // Saved where it can be, the switch goes on.
    const std::string saved = temp.Path() + "my list.blist";
    switchSavingTo(saved);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(ReadBurnListFile(saved), (std::vector<std::string>{wave, text}));
    EXPECT_EQ(Paths(), std::vector<std::string>{wave});
    EXPECT_FALSE(form->CheckFreeSpace->Visible());
}

// One item of the recorder box drawn into a memory bitmap; the pixels are read back from it.
class DrawnItem {
public:
    DrawnItem(TCDBurnForm& form, int index, UINT itemState) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = UINT(GetDlgCtrlID(form.comboDevices->Handle()));
        item.itemID = UINT(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = itemState;
        item.hwndItem = form.comboDevices->Handle();
        item.hDC = dc_;
        item.rcItem = RECT{0, 0, kWidth, kHeight};
        SendMessageA(form.Handle(), WM_DRAWITEM, item.CtlID, LPARAM(&item));
    }
    ~DrawnItem() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    // Whether some pixel of the area differs from the colour.
    bool AnyOtherThan(COLORREF colour, int left, int top, int right, int bottom) const {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (At(x, y) != colour) return true;
        return false;
    }
    static constexpr int kWidth = 300, kHeight = 16;

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// The recorder picture alone on a background colour, for comparing.
std::vector<COLORREF> IconOn(HIMAGELIST images, COLORREF background) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ImageList_Draw(images, 0, dc, 0, 0, ILD_TRANSPARENT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

std::vector<COLORREF> LeftSquare(const DrawnItem& item) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(item.At(x, y));
    return pixels;
}

TEST_F(BurnWindowUiTest, TheRecorderBoxListsDrawsAndActivatesTheRecorders) {
    Machine machine({{'E', "Sim Reader", ""}, {'F', "Sim CD-RW"}, {'G', "Other Writer", "4", 0}});
    Open();
    boxes.Clear();  // the offer of the WMA codec, missing here
    ASSERT_NE(GetWindowLongA(form->comboDevices->Handle(), GWL_STYLE) & CBS_OWNERDRAWFIXED, 0);
    ASSERT_EQ(form->comboDevices->Items().Count(), 2) << "the reader is no recorder";
    EXPECT_EQ(form->comboDevices->Items()[0], "F:      Sim CD-RW");
    EXPECT_EQ(form->comboDevices->Items()[1], "G:      Other Writer");
    EXPECT_EQ(form->comboDevices->ItemIndex(), 0);
    EXPECT_TRUE(form->comboDevices->Visible());

    // The chosen recorder becomes the active one (G has no disc), on a choice and on every activation.
    int64_t room = 0;
    int32_t unused1 = 0, unused2 = 0;
    EXPECT_EQ(GetCDInfo(&room, &unused1, &unused2), FRELLIX_OK);
    form->comboDevices->SetItemIndex(1);
    form->comboDevicesClick();
    EXPECT_EQ(GetCDInfo(&room, &unused1, &unused2), FRELLIX_INFO_NO_MEDIA);
    SetActiveDiskRecorderXP("", "\\\\.\\F:");
    form->OnActivate(form);
    EXPECT_EQ(GetCDInfo(&room, &unused1, &unused2), FRELLIX_INFO_NO_MEDIA);
    EXPECT_TRUE(boxes.Boxes().empty());

    // Drawing: the picture at the left on the item's colours, the text 2 pixels right of it.
    ASSERT_NE(form->comboDevices->Handle(), nullptr);
    ASSERT_NE(form->ComboImageList, nullptr);
    const COLORREF box = vcl::ColorToRGB(form->comboDevices->Color());
    const COLORREF highlight = vcl::ColorToRGB(vcl::clHighlight);
    {
        DrawnItem plain(*form, 0, 0);
        EXPECT_EQ(LeftSquare(plain), IconOn(form->ComboImageList, box));
        EXPECT_EQ(plain.At(16, 8), box) << "nothing in the 2-pixel gap";
        EXPECT_TRUE(plain.AnyOtherThan(box, 18, 0, 120, 16)) << "the text";
        EXPECT_FALSE(plain.AnyOtherThan(box, 250, 0, DrawnItem::kWidth, 16)) << "no focus rectangle";
    }
    {
        DrawnItem selected(*form, 1, ODS_SELECTED);
        EXPECT_EQ(LeftSquare(selected), IconOn(form->ComboImageList, highlight));
        EXPECT_TRUE(selected.AnyOtherThan(highlight, 18, 0, 120, 16));
        DrawnItem focused(*form, 1, ODS_SELECTED | ODS_FOCUS);
        EXPECT_TRUE(focused.AnyOtherThan(highlight, DrawnItem::kWidth - 1, 0, DrawnItem::kWidth, 16))
            << "the focus rectangle";
    }
    {
        DrawnItem disabled(*form, 0, ODS_DISABLED);
        EXPECT_NE(LeftSquare(disabled), IconOn(form->ComboImageList, box)) << "the picture greyed";
        EXPECT_TRUE(disabled.AnyOtherThan(box, 0, 0, 16, 16));
    }
}

TEST_F(BurnWindowUiTest, WithoutARecorderTheBoxStaysEmpty) {
    struct Case {
        std::vector<SimRecorder> drives;
        const char* faults;
        const char* told;
    } cases[] = {
        {{{'E', "Sim Reader", ""}}, "", "Error: Failed to detect CD recorder"},
        {{{'F', "Sim CD-RW"}}, "frellix.enumerate=status:-10",
         "Error: Not enough memory available, Please close some applications and try again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        Machine machine(c.drives, 75 * 400, c.faults);
        Open();
        const auto told = std::count_if(boxes.Boxes().begin(), boxes.Boxes().end(), [&](const testsupport::ShownBox& b) {
            return b.text == c.told && (b.flags & MB_ICONERROR);
        });
        EXPECT_EQ(told, 1);
        EXPECT_EQ(form->comboDevices->Items().Count(), 0);
        boxes.Clear();
        form->OnActivate(form);
        form->comboDevicesClick();
        EXPECT_TRUE(boxes.Boxes().empty()) << "nothing to activate";
        delete form;
        form = nullptr;
    }
}

TEST_F(BurnWindowUiTest, WithoutRecorderChoiceTheOptionsAreHiddenAndTheirKeysDoNothing) {
    for (int versionClass : {4, 5, 6, 7}) {
        SCOPED_TRACE(versionClass);
        Machine machine({{'F', "Sim CD-RW"}});
        WindowsVersionClass = versionClass;
        Open();
        const bool choice = versionClass == 5 || versionClass == 7;
        EXPECT_EQ(form->GroupBox2->Visible(), choice);
        EXPECT_EQ(form->comboDevices->Visible(), choice);
        EXPECT_EQ(form->RecorderLabel->Visible(), choice);
        EXPECT_EQ(form->radioDataCD->Visible(), choice);
        EXPECT_EQ(form->comboDevices->Items().Count(), choice ? 1 : 0);
        EXPECT_FALSE(form->CheckFreeSpace->Visible());
        EXPECT_TRUE(form->radioAudioCD->Checked());

        const bool multisession = form->MultisessionCheck->Checked();
        boxes.Clear();
        // A key's click is posted to its control, and another test program's window taking the focus at
        // that moment cancels it; so a key that should act is pressed again until it has (three times at
        // most). Where the controls are hidden one press must do nothing.
        const auto press = [&](WORD key, const std::function<bool()>& acted) {
            for (int attempt = 0; attempt < (choice ? 3 : 1); ++attempt) {
                WORD k = key;
                form->FormKeyDown(k, vcl::ssAlt);
                testsupport::PumpPending();
                if (acted()) return true;
            }
            return false;
        };
        EXPECT_EQ(press('D', [&] { return form->radioDataCD->Checked(); }), choice) << "Alt+D";
        EXPECT_EQ(press('M', [&] { return form->MultisessionCheck->Checked() != multisession; }), choice) << "Alt+M";
        press('R', [] { return true; });
        EXPECT_TRUE(press('O', [&] { return form->radioAudioCD->Checked(); })) << "Alt+O";
        if (!choice) {
            EXPECT_TRUE(boxes.Boxes().empty());
        }
        delete form;
        form = nullptr;
    }
}

TEST_F(BurnWindowUiTest, CtrlBBurnsAndNoOtherModifierDoes) {
    Open();
    const struct {
        vcl::TShiftState shift;
        size_t boxes;  // an empty list: the burn only tells so
    } keys[] = {{vcl::ssCtrl | vcl::ssAlt, 0}, {vcl::ssAlt, 0}, {vcl::ssCtrl | vcl::ssShift, 0}, {vcl::ssCtrl, 1}};
    int i = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(i++);
        boxes.Clear();
        WORD key = 'B';
        form->FormKeyDown(key, k.shift);
        testsupport::PumpPending();
        EXPECT_EQ(boxes.Boxes().size(), k.boxes);
    }
}

TEST_F(BurnWindowUiTest, AuditionRefusesRowsItCannotPlay) {
    Open();
    form->radioDataCD->SetChecked(true);
    const std::string text = temp.WriteFile("notes.txt", "hello");
    const std::string gone = Wave("gone.wav", 500, 1);
    ASSERT_TRUE(AddFileToBurnList(text, false));
    ASSERT_TRUE(AddFileToBurnList(gone, false));
    DeleteFileA(gone.c_str());
    vcl::TListItem* blank = form->FileListView->Items().Add();
    for (int i = 0; i < 5; ++i) blank->SubItems().Add("");

    const struct {
        int row;
        const char* text;
    } rows[] = {
        {0, "Arvane Audio Kestrune supports only .wav, .mp3, .wma and .ogg files."},
        {1, "Error: File selected for audition does not exist"},
        {2, "Error: No file selcted to burn. Make sure burn list in not empty."},
    };
    for (const auto& r : rows) {
        Select(r.row);
        boxes.Clear();
        form->AuditionButtonClick();
        ASSERT_EQ(boxes.Boxes().size(), 1u) << r.row;
        EXPECT_EQ(boxes.Boxes()[0].text, r.text);
        EXPECT_FALSE(form->FAuditionPlaying);
        EXPECT_TRUE(form->AuditionButton->Enabled());
        EXPECT_FALSE(form->StopButton->Enabled());
    }
    // No selected row: nothing at all.
    form->FileListView->SetItemIndex(-1);
    boxes.Clear();
    form->AuditionButtonClick();
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BurnWindowUiTest, AListedWaveIsAuditionedPausedStoppedAndSwitched) {
    if (!Exists(testsupport::BinFolder() + "Corvash.dll")) GTEST_SKIP() << "no player engine built";
    // The engine as the program binds it at start.
    ASSERT_EQ(BindPlayerEngine(testsupport::BinFolder()), "");
    struct Unbind {
        ~Unbind() { UnbindPlayerEngine(); }
    } unbind;
    Open();
    const std::string first = Wave("first.wav", 20000, 1), second = Wave("second.wav", 20000, 2);
    const std::string brief = Wave("brief.wav", 300, 3);
    // Listed without a duration; the player cannot read it.
    const std::string broken = temp.WriteFile("broken.wav", "RIFF\x04\0\0\0WAVE");
    for (const std::string& f : {first, second, brief, broken}) ASSERT_TRUE(AddFileToBurnList(f, false));
    auto playing = [this](const std::string& file) {
        EXPECT_TRUE(form->FAuditionPlaying);
        EXPECT_FALSE(AuditionPaused);
        EXPECT_EQ(form->AuditionSlider->FileName(), file);
        EXPECT_TRUE(form->AuditionSlider->Enabled());
        EXPECT_FALSE(form->AuditionButton->Enabled());
        EXPECT_TRUE(form->PauseButton->Enabled());
        EXPECT_TRUE(form->StopButton->Enabled());
    };
    auto idle = [this] {
        EXPECT_FALSE(form->FAuditionPlaying);
        EXPECT_FALSE(AuditionPaused);
        EXPECT_FALSE(form->AuditionSlider->Enabled());
        EXPECT_TRUE(form->AuditionButton->Enabled());
        EXPECT_FALSE(form->PauseButton->Enabled());
        EXPECT_FALSE(form->StopButton->Enabled());
    };

    Select(0);
    form->AuditionButtonClick();
    ASSERT_EQ(AuditionPlayState, kAuditionPlaying);
    playing(first);
    EXPECT_EQ(form->AuditionSlider->Max(), 19999);

    form->PauseButtonClick();
    EXPECT_EQ(AuditionPlayState, kAuditionPaused);
    EXPECT_TRUE(AuditionPaused);
    EXPECT_TRUE(form->AuditionButton->Enabled());
    EXPECT_FALSE(form->PauseButton->Enabled());
    form->AuditionButtonClick();  // continues
    EXPECT_EQ(AuditionPlayState, kAuditionResumed);
    playing(first);

    form->StopButtonClick();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(AuditionPlayState, kAuditionStopped);
    idle();

    // A double click on another row while one plays, or is paused, plays the new row; the first
    // one's stop notice does not end the new audition.
    form->AuditionButtonClick();
    Select(1);
    form->FileListViewDblClick();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(AuditionPlayState, kAuditionPlaying);
    playing(second);
    form->PauseButtonClick();
    Select(0);
    form->FileListViewDblClick();
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(AuditionPlayState, kAuditionPlaying);
    playing(first);
    form->StopButtonClick();
    testsupport::PumpUntil([] { return false; }, 300);

    // A file the player refuses: the slider's reason goes up to the program's handler, and the
    // window stays idle with the slider disabled.
    Select(3);
    EXPECT_THROW(form->AuditionButtonClick(), EInvalidOperation);
    idle();

    // A file played to its end: the slider's stop notice puts the window back to idle.
    Select(2);
    form->AuditionButtonClick();
    playing(brief);
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form->FAuditionPlaying; }, 10000));
    idle();
    EXPECT_EQ(form->AuditionSlider->Position(), 0);
}

}  // namespace
