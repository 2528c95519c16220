// The hosted main window and the wave fixtures of the document tests.
#include "DocsFixture.h"

#include <cstring>

#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/PlayerEngine.h"
#include "vcl/Forms.h"

namespace docstest {

namespace {

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void IgnoreProcessEnd(UINT) {}

std::string GetEnv(const char* name) {
    char buffer[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace

std::string WaveBytes(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t frames, uint16_t tag) {
    const uint16_t blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    const uint32_t dataBytes = frames * blockAlign;
    std::string s = "RIFF";
    Put32(s, 4 + 8 + 16 + 8 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, tag);
    Put16(s, channels);
    Put32(s, rate);
    Put32(s, rate * blockAlign);
    Put16(s, blockAlign);
    Put16(s, bits);
    s += "data";
    Put32(s, dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) s.push_back(static_cast<char>((i * 7) & 0xFF));
    return s;
}

std::string OggBytes() {
    std::string s = "OggS";
    s.push_back('\0');
    s.push_back('\x02');
    s.append(22, '\0');
    s += "\x01vorbis";
    s.append(4000, 'x');
    return s;
}

bool DocsTest::engineBound = false;

void DocsTest::SetUpTestSuite() {
    if (!engineBound) engineBound = BindPlayerEngine(testsupport::BinFolder()).empty();
}

void DocsTest::SetUp() {
    if (!engineBound) GTEST_SKIP() << "Corvash.dll is not built beside the test";
    savedTmp_ = GetEnv("TMP");
    savedTemp_ = GetEnv("TEMP");
    // Without a preferences window the editor's temp files go to the system temp folder.
    SetEnvironmentVariableA("TMP", tempDir.Path().c_str());
    SetEnvironmentVariableA("TEMP", tempDir.Path().c_str());
    boxes.reset(new testsupport::MessageBoxAnswers(IDOK));
    CommandBusy = false;
    TMainForm::EndProcess = IgnoreProcessEnd;
    form = new TMainForm(vcl::Application);
    form->DoCreate();
    form->FFirstShow = false;
    form->Handle();
}

void DocsTest::CloseAll() {
    if (!form) return;
    while (!form->FDocuments.empty()) form->CloseDocumentByIndex(static_cast<int>(form->FDocuments.size()) - 1);
    testsupport::PumpUntil([] { return false; }, 100);
}

bool DocsTest::WaitForWorkspace() {
    return testsupport::PumpUntil([this] {
        for (TLoadedFilesInfoStruct* document : form->FDocuments)
            if (document->WorkspaceState == wsCopying) return false;
        return !form->FDocuments.empty();
    });
}

void DocsTest::TearDown() {
    if (!form) return;
    CloseAll();
    delete form;
    form = nullptr;
    MainForm = nullptr;
    CommandBusy = false;
    boxes.reset();
    SetEnvironmentVariableA("TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
    SetEnvironmentVariableA("TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
}

}  // namespace docstest
