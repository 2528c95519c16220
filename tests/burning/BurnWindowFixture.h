// The burn window made inside the test process over simulated recorders, with the editor's side
// filled by the test and every message box answered and recorded.
#pragma once

#include "BurnSim.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cd/CDBurnUnit.h"
#include "cd/OKBottomDlg.h"
#include "services/Settings.h"
#include "services/Util.h"

namespace burn_test {

// Runs an action every few milliseconds inside whatever modal loop runs, until it says done. Several
// may run at once.
class WhileModal {
public:
    explicit WhileModal(std::function<bool()> action) {
        timer_ = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            auto found = Actions().find(id);
            if (found != Actions().end() && found->second && found->second()) found->second = nullptr;
        });
        Actions()[timer_] = std::move(action);
    }
    ~WhileModal() {
        KillTimer(nullptr, timer_);
        Actions().erase(timer_);
    }
    bool Done() const { return !Actions()[timer_]; }

private:
    static std::map<UINT_PTR, std::function<bool()>>& Actions() {
        static std::map<UINT_PTR, std::function<bool()>> actions;
        return actions;
    }
    UINT_PTR timer_;
};

// Byte strings compared without printing them: their sizes and the first difference.
inline ::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << ", first difference at " << at;
}

using testsupport::FilesIn;

// Accepts the speed dialog whenever it is shown.
inline std::function<bool()> AcceptSpeed() {
    return [] {
        if (!OKBottomDlg || !OKBottomDlg->Modal()) return false;
        OKBottomDlg->OKBtnClick();
        return true;
    };
}

class BurnWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowsVersionClass = 7;
        TSettings s = Settings();
        s.TempFilesPath = temp.Path();
        SetSettings(s);
        PreventTruncation = TruncationPaddingApplied = false;
        BurnListTotalMs = BurnListTotalBytes = 0;
        UseLobbarn = false;
        BurnEditorLink = TBurnEditorLink();
        BurnEditorLink.CommandBusy = &commandBusy;
        BurnEditorLink.MainWindow = [this] { return &mainWindow; };
        configuration.SetString("Prevent Clipping", "0");
        if (!OKBottomDlg) OKBottomDlg = new TOKBottomDlg(vcl::Application);
        OKBottomDlg->preventClipping->SetChecked(false);
    }
    void TearDown() override {
        delete form;
        form = nullptr;
        BurnEditorLink = TBurnEditorLink();
    }
    void Open() {
        form = new TCDBurnForm(vcl::Application);
        CDBurnForm = form;
        form->Show();
        testsupport::PumpPending();
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& e : form->BurnList) paths.push_back(e->Path);
        return paths;
    }
    std::vector<std::string> RowPaths() {
        std::vector<std::string> paths;
        for (int i = 0; i < form->FileListView->Items().Count(); ++i)
            paths.push_back(form->FileListView->Items()[i]->SubItems()[4]);
        return paths;
    }
    void Select(int row) {
        form->FileListView->Items()[row]->SetSelected(true);
        form->FileListView->Items()[row]->SetFocused(true);
    }
    // A CD-audio wave of the given milliseconds of a pattern.
    std::string Wave(const std::string& name, uint32_t ms, uint32_t seed) {
        return temp.WriteFile(name, CdWave(Pattern(size_t(ms) * 176400 / 1000, seed)));
    }

    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::RegistryKeySnapshot burnSetting{"Software\\Arvane Audio\\Kestrune\\Burn Setting"};
    testsupport::TempFolder temp;
    testsupport::MessageBoxAnswers boxes{IDYES};
    vcl::TForm mainWindow{nullptr, "TBurnTestMain"};
    bool commandBusy = false;
    TCDBurnForm* form = nullptr;
};

}  // namespace burn_test
