// The burn run of the burn window, in the test process, into a simulated recorder through Frellix:
// what reaches the disc image, normalisation before the burn, cancel, and the write-back.
#include "BurnRunFixture.h"
#include "TagFixtures.h"

#include "cd/CDRipunit.h"
#include "cd/TagCarry.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"
#include "conversion/ConversionHost.h"
#include "conversion/WMAExportForBurn.h"

namespace {

using namespace burn_test;

// Aborts the burn from its progress window once a track is being recorded, as the user does.
std::function<bool()> AbortWhenRecording(bool& aborted) {
    return [&aborted] {
        TBurnProgressDialog* p = ShownProgress();
        if (!p || p->StatusLabel->Caption().find("Recording Track") == std::string::npos) return false;
        p->CancelBtnClick();  // the question is answered Yes
        aborted = true;
        return true;
    };
}

TEST_F(BurnRunTest, WavMp3OggAndWmaTracksReachTheImageDecodedPaddedAndInOrder) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string wav = Wave("one.wav", 700, 1);
    const codectest::Pcm tone = codectest::Sine(44100, 2, 44100 + 123, 660.0, 0.4);
    const std::string mp3 = temp.Path() + "two.mp3", ogg = temp.Path() + "three.ogg", wma = temp.Path() + "four & more.wma";
    codectest::EncodeMp3(mp3, tone, 128);
    codectest::EncodeOgg(ogg, tone, {"TITLE=Third"});
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, tone));
    const std::vector<std::string> listed = {wav, mp3, ogg, wma};
    std::vector<std::string> before;
    for (const std::string& f : listed) before.push_back(ReadAll(f));

    Open();
    for (const std::string& f : listed) ASSERT_TRUE(AddFileToBurnList(f, false)) << f;
    EXPECT_EQ(form->BurnList[2]->Title, "Third") << "the Ogg comments name the row";
    boxes.Clear();
    Burn();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, "A CD was recorded successfully.");

    // Each track is what the program's own decoders make of the listed file.
    testsupport::TempFolder reference;
    const std::string m = reference.Path() + "m.wav", o = reference.Path() + "o.wav", w = reference.Path() + "w.wav";
    ASSERT_EQ(ConvertMp3ToWave(mp3, m, "Decoding"), 0);
    ASSERT_EQ(ConvertVorbisToWave(ogg, o, 16), 0);
    ASSERT_EQ(WmatoWaveForm->ConvertWmaToWave(w, wma, "Decoding"), TStringId::None);
    const std::string image = Image();
    EXPECT_EQ(image.size() % BLOCK, 0u);
    EXPECT_TRUE(Same(image, Padded(DataOf(wav)) + Padded(DataOf(m)) + Padded(DataOf(o)) + Padded(DataOf(w))));
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_TRUE(Same(ReadAll(listed[i]), before[i])) << listed[i];
    // The converted waves are gone; only the empty reserved names stay.
    for (const std::string& name : FilesIn(temp.Path(), "PNI*"))
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_TRUE(FilesIn(temp.Path(), "KTR*.wav").empty());
}

TEST_F(BurnRunTest, ADataDiscTakesTheFilesAsTheyAreWithTheGivenLabel) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string notes = temp.WriteFile("notes.txt", Pattern(70000, 1));
    const std::string song = Wave("song.wav", 300, 2);
    Open();
    form->radioDataCD->SetChecked(true);
    AddFileToBurnList(notes, false);
    AddFileToBurnList(song, false);
    form->MultisessionCheck->SetChecked(false);
    WhileModal label([] {
        for (int i = 0; i < vcl::Application->FormCount(); ++i)
            if (auto* f = dynamic_cast<TEnterVolumeLabelForm*>(vcl::Application->Forms(i)))
                if (f->Modal()) {
                    f->volLabelEdit->SetText("Notes & Songs");
                    f->OKButtonClick();
                    return true;
                }
        return false;
    });
    Burn();
    EXPECT_TRUE(label.Done()) << "the label was asked for";
    EXPECT_NE(form->FreeSpaceInfoPanel->Caption().find("Free Space: "), std::string::npos);
    const std::string data = machine->Image('F') + "\\data\\";
    EXPECT_TRUE(Same(ReadAll(data + "notes.txt"), Pattern(70000, 1)));
    EXPECT_TRUE(Same(ReadAll(data + "song.wav"), ReadAll(song)));
    EXPECT_EQ(ReadAll(machine->Image('F') + "\\data.label"), "Notes & Songs");
}

TEST_F(BurnRunTest, CancelMidBurnLeavesNoImageAndTheFilesUntouched) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "1"}}, 75);  // real time
    const std::string a = Wave("a.wav", 2000, 1), b = Wave("b.wav", 2000, 2);
    const std::string aBytes = ReadAll(a), bBytes = ReadAll(b);
    Open();
    AddFileToBurnList(a, false);
    AddFileToBurnList(b, false);
    bool aborted = false;
    WhileModal abort(AbortWhenRecording(aborted));
    Burn();
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(Exists(machine->Image('F') + "\\image.bin"));
    EXPECT_TRUE(Same(ReadAll(a), aBytes));
    EXPECT_TRUE(Same(ReadAll(b), bBytes));
    bool asked = false;
    for (const auto& box : boxes.Boxes()) asked = asked || box.text == "Do you really want to stop CD Recording?";
    EXPECT_TRUE(asked);
}

// With "Delete Ripped Files" set, tracks ripped for the burn list go after a burn only when the disc
// took them: a burn that failed or was aborted leaves them listed and on disk, and the window's close
// does not take them either.
TEST_F(BurnRunTest, RippedTracksAreDeletedOnlyAfterABurnThatSucceeded) {
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    settings.SetDword("Delete Ripped Files", 1);
    const std::string track = Wave("Disk0Track1.wav", 2000, 3), kept = Wave("mine.wav", 300, 4);
    TrackList.clear();
    TrackList.push_back(std::make_unique<TTRACKINFO>(TTRACKINFO{1, 1, track, 0, 2}));
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    Open();
    AddFileToBurnList(track, true);
    AddFileToBurnList(kept, false);

    // The recorder fails on the first write.
    machine.reset();
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}}, 75 * 400, "frellix.write=fail");
    boxes.Clear();
    Burn();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_NE(boxes.Boxes().back().text, "A CD was recorded successfully.");
    EXPECT_TRUE(Exists(track)) << "a failed burn keeps the ripped track";
    EXPECT_EQ(Paths(), (std::vector<std::string>{track, kept}));
    EXPECT_FALSE(form->FDeleteRippedFiles) << "nor does the window's close delete it";

    // The user aborts the burn.
    machine.reset();
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "1"}}, 75);  // real time
    bool aborted = false;
    {
        WhileModal abort(AbortWhenRecording(aborted));
        Burn();
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(Exists(track)) << "an aborted burn keeps the ripped track";
    EXPECT_EQ(Paths(), (std::vector<std::string>{track, kept}));
    EXPECT_FALSE(form->FDeleteRippedFiles);

    // A burn that succeeds deletes it and takes it off the list; the user's own file stays.
    machine.reset();
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    boxes.Clear();
    Burn();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, "A CD was recorded successfully.");
    EXPECT_FALSE(Exists(track));
    EXPECT_EQ(Paths(), std::vector<std::string>{kept});
    EXPECT_TRUE(Exists(kept));
    TrackList.clear();
}

TEST_F(BurnRunTest, NormalizeAllBurnsTheRaisedAudioAndLeavesTheOriginalsWhenNotWrittenBack) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    // More than two engine blocks, so the late engine is fed past blocks that gave nothing yet.
    const std::string quietA = Quiet(2 * 1048576 + 1000, 3), quietB = Quiet(BLOCK * 3, 4);
    const std::string a = temp.WriteFile("a.wav", CdWave(quietA)), b = temp.WriteFile("b.wav", CdWave(quietB));
    const std::string aBytes = ReadAll(a), bBytes = ReadAll(b);
    LateGainEngine engine;
    engine.Install();
    Open();
    AddFileToBurnList(a, false);
    AddFileToBurnList(b, false);
    form->NormalizeAllBtn->SetDown(true);
    boxes.Clear();
    boxes.Queue(IDOK);  // the burn's success
    boxes.Queue(IDNO);  // no write-back
    Burn();
    EXPECT_TRUE(Same(Image(), Padded(Louder(quietA)) + Padded(Louder(quietB))));
    EXPECT_EQ(engine.blockSizes, (std::vector<uint32_t>{1048576, 1048576}));
    int32_t mode = 0;
    std::memcpy(&mode, engine.block + 16, 4);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(engine.block[42], 1);
    bool asked = false;
    for (const auto& box : boxes.Boxes())
        asked = asked || box.text.find("Do you want to replace your original files with the normalized files") == 0;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Same(ReadAll(a), aBytes));
    EXPECT_TRUE(Same(ReadAll(b), bBytes));
    EXPECT_TRUE(FilesIn(temp.Path(), "PNI*.wav").empty()) << "the normalised waves are deleted";
}

TEST_F(BurnRunTest, WrittenBackWavesTakeTheNormalisedAudioAndKeepTheirTagChunk) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string quiet = Quiet(BLOCK * 2, 5), plain = Quiet(BLOCK, 6);
    // An odd-sized tag chunk, as the rip and other taggers leave it.
    const std::string tag = SongTag(3, "Lullaby", "Nightingale", "Evensong") + "x";
    const std::string a = temp.WriteFile("a.wav", WithChunk(CdWave(quiet), "id3 ", tag));
    const std::string b = temp.WriteFile("b.wav", CdWave(plain));
    LateGainEngine engine;
    engine.Install();
    Open();
    AddFileToBurnList(a, false);
    AddFileToBurnList(b, false);
    form->NormalizeAllBtn->SetDown(true);
    boxes.Queue(IDOK);
    boxes.Queue(IDYES);
    Burn();
    EXPECT_TRUE(Same(DataOf(a), Louder(quiet)));
    EXPECT_TRUE(Same(Id3ChunkOf(a), tag)) << "the tag chunk comes along as it was";
    EXPECT_TRUE(Same(DataOf(b), Louder(plain)));
    EXPECT_EQ(Id3ChunkOf(b), "none") << "a wave without one gets none";
}

TEST_F(BurnRunTest, AWriteBackThatFailsIsNamedAndTheFilesAfterItAreStillWrittenBack) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    testsupport::TempFolder music;
    std::vector<std::string> quiet, files;
    for (uint32_t i = 0; i < 3; ++i) {
        quiet.push_back(Quiet(BLOCK * 2, 6 + i));
        files.push_back(music.WriteFile("song" + std::to_string(i) + ".wav", CdWave(quiet.back())));
    }
    const std::string heldBytes = ReadAll(files[1]);
    LateGainEngine engine;
    engine.Install();
    Open();
    for (const std::string& f : files) AddFileToBurnList(f, false);
    form->NormalizeAllBtn->SetDown(true);
    // Another program reads the second file and does not let it be replaced meanwhile.
    HANDLE held = CreateFileA(files[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    boxes.Clear();
    boxes.Queue(IDOK);   // the burn's success
    boxes.Queue(IDYES);  // write back
    Burn();
    CloseHandle(held);

    EXPECT_TRUE(Same(DataOf(files[0]), Louder(quiet[0])));
    EXPECT_TRUE(Same(ReadAll(files[1]), heldBytes)) << "the held file stays whole";
    EXPECT_TRUE(Same(DataOf(files[2]), Louder(quiet[2]))) << "the file after it is still written back";
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, WriteBackFailureMessage({files[1]}));
    EXPECT_NE(boxes.Boxes().back().text.find(files[1]), std::string::npos);
    EXPECT_EQ(boxes.Boxes().back().flags & MB_ICONMASK, unsigned(MB_ICONERROR));
    EXPECT_EQ(FilesIn(music.Path()), (std::vector<std::string>{"song0.wav", "song1.wav", "song2.wav"}))
        << "nothing half-written is left beside them";
}

TEST_F(BurnRunTest, NormalisationThatCannotRunStopsTheBurn) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    const std::string a = Wave("a.wav", 500, 1);
    Open();
    AddFileToBurnList(a, false);
    form->NormalizeAllBtn->SetDown(true);

    // No plug-in: the run stops without a word.
    boxes.Clear();
    Burn();
    EXPECT_FALSE(Exists(machine->Image('F') + "\\image.bin"));
    EXPECT_TRUE(boxes.Boxes().empty());

    // A plug-in whose parameter block cannot hold the words set for the job is not run.
    LateGainEngine engine;
    BurnEditorLink.FindNormalizeEngine = [&](TNormalizeEngine& e) {
        e = engine.Engine();
        e.ParamBlockSize = 40;
        return true;
    };
    Burn();
    EXPECT_EQ(engine.calls, 0);
    EXPECT_FALSE(Exists(machine->Image('F') + "\\image.bin"));

    // An engine error is told through its message and removes the half-made wave.
    BurnEditorLink.FindNormalizeEngine = [&](TNormalizeEngine& e) {
        e = engine.Engine();
        e.Apply = [](const void*, void*, int32_t*, int32_t*) { return 7; };
        e.ErrorToMessageId = [](int32_t) { return TStringId(398); };
        return true;
    };
    boxes.Clear();
    Burn();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text.rfind("Error: Unable to read file to be used for effect processing.", 0), 0u);
    EXPECT_TRUE(FilesIn(temp.Path(), "PNI*.wav").empty());
    EXPECT_FALSE(Exists(machine->Image('F') + "\\image.bin"));
}

TEST_F(BurnRunTest, AFailedMp3WriteBackLeavesTheUsersFileAsItWas) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    Open();
    testsupport::TempFolder music;
    const std::string mp3 = music.Path() + "song.mp3";
    codectest::EncodeMp3(mp3, codectest::Sine(44100, 2, 44100, 440.0, 0.3), 128);
    const std::string v2 = SongTag(4, "Reel", "Fiddler", "Session"), v1 = Id3v1Tag("Reel", "Fiddler", "Session", 7, 80);
    WrapInTags(mp3, v2, v1);
    const std::string original = ReadAll(mp3);
    const std::string wave = temp.Path() + "normalised.wav";
    codectest::WriteWave(wave, codectest::Sine(44100, 2, 44100 * 60, 440.0, 0.6));

    // Cancelled midway: the file keeps its bytes and nothing is left beside it.
    bool cancelled = false;
    WhileModal cancel([&] {
        if (!WaveToMP3ConversionForm->Modal()) return false;
        Sleep(100);
        WaveToMP3ConversionForm->CancelBtn->Click();
        cancelled = true;
        return true;
    });
    EXPECT_EQ(form->WriteBackMp3(mp3, wave, 128), 129);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Same(ReadAll(mp3), original));
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.mp3"});

    // A source that cannot be encoded leaves the file too; a failure, not a cancel, so the write-back
    // goes on with the later files.
    const int32_t failed = form->WriteBackMp3(mp3, temp.Path() + "missing.wav", 128);
    EXPECT_NE(failed, 0);
    EXPECT_NE(failed, 129);
    EXPECT_TRUE(Same(ReadAll(mp3), original));
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.mp3"});

    // A tag whose size runs past the end of the file cannot be carried: the file keeps its audio too.
    const std::string damaged = music.Path() + "damaged.mp3";
    std::string damagedBytes = original;
    damagedBytes[6] = 0x7F;
    music.WriteFile("damaged.mp3", damagedBytes);
    const std::string shortWave = temp.Path() + "short.wav";
    codectest::WriteWave(shortWave, codectest::Sine(44100, 2, 44100, 880.0, 0.6));
    const int32_t refused = form->WriteBackMp3(damaged, shortWave, 128);
    EXPECT_NE(refused, 0);
    EXPECT_NE(refused, 129);
    EXPECT_TRUE(Same(ReadAll(damaged), damagedBytes));
    DeleteFileA(damaged.c_str());

    // A complete encoding replaces it, and its tags come along byte for byte: the ID3v2 tag in front
    // (frames this program neither shows nor writes included), the ID3v1 tag behind.
    EXPECT_EQ(form->WriteBackMp3(mp3, shortWave, 128), 0);
    const std::string written = ReadAll(mp3);
    EXPECT_NE(written, original);
    ASSERT_GT(written.size(), v2.size() + v1.size());
    EXPECT_TRUE(Same(written.substr(0, v2.size()), v2));
    EXPECT_TRUE(Same(written.substr(written.size() - v1.size()), v1));
    EXPECT_EQ(Mp3FileBitRate(mp3), 128);
    TID3v2 readV2;
    ASSERT_TRUE(readV2.ReadTag(mp3));
    EXPECT_EQ(readV2.Title(), "Reel");
    TID3v1 readV1;
    ASSERT_TRUE(readV1.ReadTag(mp3));
    EXPECT_EQ(readV1.Track(), 7);
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.mp3"});
}

TEST(Mp3TagPlaces, TagsAreFoundFromTheirHeadersAndTheSizeIn64Bits) {
    const uint64_t g4 = 1ull << 32;
    const auto head = [](uint8_t version, uint8_t flags, uint32_t size) {
        std::string h = std::string("ID3") + char(version) + '\0' + char(flags) + BigEndian(size, true);
        return h;
    };
    std::string nonSyncsafe = head(3, 0, 100);
    nonSyncsafe[8] = char(0x80);
    struct Case {
        const char* name;
        std::string head, tail;
        uint64_t size;
        uint64_t v2;
        bool v1, damaged;
    } cases[] = {
        {"both tags", head(3, 0, 1000), "TAG", 5000, 1010, true, false},
        {"a version 2.4 footer", head(4, 0x10, 1000), "xyz", 5000, 1020, false, false},
        {"the largest tag in a file past 4 GiB", head(4, 0, 0x0FFFFFFF), "TAG", g4 + 128, 0x0FFFFFFFull + 10, true, false},
        {"an ID3v1 tag only, past 4 GiB", "RIFFabcdef", "TAG", 2 * g4 + 1, 0, true, false},
        {"a tag filling the file", head(3, 0, 90), "TAG", 100, 100, false, false},
        {"a tag running past the file", head(3, 0, 91), "TAG", 100, 0, false, true},
        {"size bytes of eight bits", nonSyncsafe, "TAG", g4, 0, false, true},
        {"version 255", head(0xFF, 0, 10), "TAG", 500, 0, false, true},
        {"a file shorter than an ID3v1 tag", "no tag at all", "TAG", 127, 0, false, false},
        {"a file shorter than a header", "ID3\3", "TAG", 9, 0, false, false},
    };
    for (const Case& c : cases) {
        const TMp3TagPlaces p = LocateMp3Tags(reinterpret_cast<const uint8_t*>(c.head.data()),
                                              reinterpret_cast<const uint8_t*>(c.tail.data()), c.size);
        EXPECT_EQ(p.Id3v2Bytes, c.v2) << c.name;
        EXPECT_EQ(p.Id3v1, c.v1) << c.name;
        EXPECT_EQ(p.Damaged, c.damaged) << c.name;
    }
}

// A Cancel in the progress window of the copy made for the encoders (of a wave at a rate they do not take)
// stops the write-back as a Cancel in the MP3 dialog does, and the listed file stays as it was.
TEST_F(BurnRunTest, ACancelWhileTheMp3WriteBackPreparesItsSourceIsACancel) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    Open();
    testsupport::Mp3AcmCodecStandIn codecFile;
    ASSERT_TRUE(codecFile.Present());
    ConversionHost.RunProgress = [](const std::string&, const std::function<int32_t(bool, int32_t*)>& poll) {
        poll(true, nullptr);
    };
    struct TRestoreHost {
        ~TRestoreHost() { ConversionHost.RunProgress = nullptr; }
    } restore;
    testsupport::TempFolder music;
    const std::string mp3 = music.Path() + "song.mp3";
    codectest::EncodeMp3(mp3, codectest::Sine(44100, 2, 44100, 440.0, 0.3), 128);
    const std::string original = ReadAll(mp3);
    const std::string wave = temp.Path() + "normalised.wav";
    codectest::WriteWave(wave, codectest::Sine(96000, 2, 96000 * 30, 440.0, 0.6));
    EXPECT_EQ(form->WriteBackMp3(mp3, wave, 128), 129);
    EXPECT_TRUE(Same(ReadAll(mp3), original));
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.mp3"});
}

}  // namespace

namespace {

TEST_F(BurnRunTest, AWmaWriteBackThatIsCancelledOrCannotStartLeavesTheFileAsItWas) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    Open();
    WMAExportFormForBurn = new TWMAExportFormForBurn(vcl::Application);
    testsupport::TempFolder music;
    const std::string wma = music.WriteFile("song.wma", "the user's WMA bytes");
    const std::string wave = temp.Path() + "normalised.wav";
    codectest::WriteWave(wave, codectest::Sine(44100, 2, 44100, 440.0, 0.6));

    WhileModal cancel([&] {
        if (!WMAExportFormForBurn->Modal()) return false;
        WMAExportFormForBurn->SetModalResult(vcl::mrCancel);
        return true;
    });
    EXPECT_NE(form->WriteBackWma(wma, wave), 0);
    EXPECT_EQ(ReadAll(wma), "the user's WMA bytes");
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.wma"});

    EXPECT_NE(form->WriteBackWma(wma, temp.Path() + "missing.wav"), 0);
    EXPECT_EQ(ReadAll(wma), "the user's WMA bytes");
    EXPECT_EQ(FilesIn(music.Path()), std::vector<std::string>{"song.wma"});
    delete WMAExportFormForBurn;
    WMAExportFormForBurn = nullptr;
}

}  // namespace
