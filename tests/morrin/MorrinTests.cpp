// Morrin against the stand-in media player, registered for this user over the player's class, with a
// small library file written by each test.
#include <gtest/gtest.h>

#include <ole2.h>
#include <wmp.h>

#include <cstring>
#include <thread>

#include "Morrin.h"
#include "TestSupport.h"
#include "WmpLibrary.h"

using namespace testsupport;

namespace {

constexpr const char* kServerKey = "CLSID\\{6BF52A52-394A-11D3-B153-00C04F79FAA6}\\InprocServer32";
constexpr char kUntouched = '#';

// Receives one item's texts and audio flag. The constructor fills the whole object with the
// marker, so a field still holding it was not written.
struct ItemInfo {
    char location[MORRIN_TEXT_SIZE], name[MORRIN_TEXT_SIZE], artist[MORRIN_TEXT_SIZE], album[MORRIN_TEXT_SIZE],
        genre[MORRIN_TEXT_SIZE];
    uint8_t isAudio;
    ItemInfo() { std::memset(this, kUntouched, sizeof *this); }
    bool Untouched() const {
        // The first character is enough: even an empty text would replace it with a terminator.
        for (const char* text : {location, name, artist, album, genre})
            if (text[0] != kUntouched) return false;
        return isAudio == static_cast<uint8_t>(kUntouched);
    }
};

int32_t Read(IWMPCore* core, int32_t item, ItemInfo& info) {
    return GetMediaItemInfo(core, item, info.location, info.name, info.artist, info.album, info.genre, &info.isAudio);
}

int32_t Count(IWMPCore* core) {
    // Starts at a number no library can have, so a failed call is not mistaken for an empty
    // library.
    int32_t count = -1;
    // EXPECT, because ASSERT returns without a value and works only in void functions.
    EXPECT_EQ(0, GetWMPDatabaseItemCount(core, &count));
    return count;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Points the player's class at the stand-in while alive, then puts the previous server back. Registered
// for the machine, in the test's own prefix: this Wine reads classes only from there, not per user.
class ServerRegistration {
public:
    explicit ServerRegistration(const std::string& dll) {
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr))
            return;
        // Both old values are read before either is overwritten, since the destructor restores
        // from these copies.
        for (auto& [name, value] : saved_) {
            char data[MAX_PATH * 2] = {};
            DWORD size = sizeof data;
            if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
                value = data;
        }
        Set("", dll);
        Set("ThreadingModel", "Apartment");
    }
    ~ServerRegistration() {
        if (!key_) return;
        for (const auto& [name, value] : saved_) {
            // An empty string stands for a value that was not there, so it is deleted and not
            // written back empty.
            if (value.empty()) RegDeleteValueA(key_, name);
            else Set(name, value);
        }
        RegCloseKey(key_);
    }
    // A copy would restore the values and close the same key a second time.
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;

private:
    void Set(const char* name, const std::string& value) {
        RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    HKEY key_ = nullptr;
    // The empty name is the key's default value, which for InprocServer32 holds the path of the
    // DLL.
    std::pair<const char*, std::string> saved_[2] = {{"", ""}, {"ThreadingModel", ""}};
};

// Runs a body on a thread of its own, so its COM state starts fresh and ends with it.
template <class Body>
void OnFreshThread(Body body) {
    // Joined at once, so a body may capture the test's locals by reference. An ASSERT inside ends
    // only the body, not the test that called it.
    std::thread(body).join();
}

// Wine's own player object answers the collection calls with "not implemented": Morrin passes it on.
// Runs before the stand-in is registered.
TEST(MorrinOverWinePlayer, PassesTheFailingCallsResultOnUnchanged) {
    IWMPCore* core = nullptr;
    int32_t result = InitializeWMPDatabase(&core);
    if (result != 0) GTEST_SKIP() << "no media player object in this prefix: " << std::hex << result;
    int32_t count = 7;
    EXPECT_EQ(E_NOTIMPL, GetWMPDatabaseItemCount(core, &count));
    // The 7 put in beforehand survives: a failing call leaves the caller's count alone.
    EXPECT_EQ(7, count);
    EXPECT_EQ(0, ReleaseWMPDatabase(core));
}

class MorrinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registration_ = new ServerRegistration(BinFolder() + "WmpLibrary.dll");
    }
    static void TearDownTestSuite() {
        delete registration_;
        registration_ = nullptr;
    }

    void SetUp() override {
        one_ = folder_.WriteFile("one.wav", "RIFF one");
        two_ = folder_.WriteFile("two.mp3", "ID3 two");
        clip_ = folder_.WriteFile("clip.wmv", "clip");
        // 50 characters more than the whole buffer, so item 3 can be listed but its name does not
        // fit.
        const std::string longName(MORRIN_TEXT_SIZE + 50, 'n');
        using wmplibrary::Escape;
        // Fields are separated by tabs. The M lines are media items, numbered from 0 in this
        // order; !Name makes that item's name read-only. The P lines are playlists, followed by
        // item numbers: Favourites holds items 0 and 2, Empty holds none.
        const std::string library =
            "M\t" + Escape(one_) + "\tName=First Song\tArtist=Ann\tAlbum=Alpha\tGenre=Pop\tMediaType=audio\n" +
            "M\t" + Escape(two_) + "\tName=Second\tArtist=Bob\tAlbum=Beta\tGenre=Rock\tMediaType=AUDIO\t!Name\n" +
            "M\t" + Escape(clip_) + "\tName=A Clip\tMediaType=video\n" +
            "M\t" + Escape(folder_.Path() + "long.wav") + "\tName=" + longName + "\tMediaType=audio\n" +
            "P\tFavourites\t0\t2\n" + "P\tEmpty\n";
        libraryFile_ = folder_.WriteFile("library.txt", library);
        SetEnvironmentVariableA(wmplibrary::kLibraryVariable, libraryFile_.c_str());
        ASSERT_EQ(0, InitializeWMPDatabase(&core_));
    }
    void TearDown() override {
        // Some tests leave core_ null after releasing it themselves; releasing null must succeed
        // as well.
        EXPECT_EQ(0, ReleaseWMPDatabase(core_));
        SetEnvironmentVariableA(wmplibrary::kLibraryVariable, nullptr);
    }

    static ServerRegistration* registration_;
    TempFolder folder_;
    std::string one_, two_, clip_, libraryFile_;
    IWMPCore* core_ = nullptr;
};

ServerRegistration* MorrinTest::registration_ = nullptr;

TEST_F(MorrinTest, ReadsEachItemAndTellsAudioFromOtherMedia) {
    EXPECT_EQ(4, Count(core_));
    const struct {
        int32_t item;
        std::string location, name, artist, album, genre;
        uint8_t isAudio;
    } cases[] = {
        {0, one_, "First Song", "Ann", "Alpha", "Pop", 1},
        {1, two_, "Second", "Bob", "Beta", "Rock", 1},  // "AUDIO": the type is compared without regard to case
        {2, clip_, "A Clip", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ItemInfo info;
        ASSERT_EQ(0, Read(core_, c.item, info));
        EXPECT_EQ(c.location, info.location);
        EXPECT_EQ(c.name, info.name);
        EXPECT_EQ(c.artist, info.artist);
        EXPECT_EQ(c.album, info.album);
        EXPECT_EQ(c.genre, info.genre);
        EXPECT_EQ(c.isAudio, info.isAudio);
    }
}

TEST_F(MorrinTest, RefusesItemsOutsideTheLibraryAndTextsBeyondTheBuffer) {
    // The library holds items 0 to 3, so these are the nearest numbers outside it on either side.
    for (int32_t item : {-1, 4}) {
        ItemInfo info;
        EXPECT_EQ(MORRIN_NO_SUCH_ITEM, Read(core_, item, info)) << item;
        EXPECT_TRUE(info.Untouched()) << item;
    }
    ItemInfo info;
    EXPECT_EQ(MORRIN_TEXT_TOO_LONG, Read(core_, 3, info));
    EXPECT_EQ(folder_.Path() + "long.wav", info.location);  // filled before the name failed
    // The name that is too long is not cut to fit: its buffer stays as it was.
    EXPECT_EQ(kUntouched, info.name[0]);
    EXPECT_EQ(MORRIN_NO_SUCH_ITEM, SetMediaItemInfo(core_, 4, "x", nullptr, nullptr, nullptr));
}

TEST_F(MorrinTest, ListsPlaylistsTheirNamesAndTheirSongs) {
    int32_t count = 0;
    ASSERT_EQ(0, GetPlayListCount(core_, &count));
    EXPECT_EQ(2, count);
    char name[MORRIN_TEXT_SIZE];
    ASSERT_EQ(0, GetPlayListName(core_, 0, name));
    EXPECT_STREQ("Favourites", name);
    ASSERT_EQ(0, GetPlayListName(core_, 1, name));
    EXPECT_STREQ("Empty", name);
    EXPECT_EQ(E_INVALIDARG, GetPlayListName(core_, 2, name));  // the collection's own result
    // Playlist number and expected length; the empty playlist must give 0 and not an error.
    for (auto [number, total] : {std::pair{0, 2}, std::pair{1, 0}}) {
        int32_t items = -1;
        ASSERT_EQ(0, GetTotalItemsInPlayList(core_, &items, number));
        EXPECT_EQ(total, items) << number;
    }

    IWMPPlaylist* playlist = nullptr;
    ASSERT_EQ(0, GetPlayList(core_, &playlist, 0));
    ASSERT_TRUE(playlist);
    ItemInfo info;
    // Position 1 within Favourites, not item 1 of the library: the list is 0, 2, so this is the
    // clip.
    ASSERT_EQ(0, GetPlayListSongInfo(playlist, 1, info.location, info.name, info.artist, info.album, info.genre,
                                     &info.isAudio));
    EXPECT_EQ(clip_, info.location);
    EXPECT_STREQ("A Clip", info.name);
    EXPECT_EQ(0, info.isAudio);
    ItemInfo outside;
    // One past the last position. The error is E_INVALIDARG, not Morrin's own code for a missing
    // item, and the buffers stay untouched.
    EXPECT_EQ(E_INVALIDARG, GetPlayListSongInfo(playlist, 2, outside.location, outside.name, outside.artist,
                                                outside.album, outside.genre, &outside.isAudio));
    EXPECT_TRUE(outside.Untouched());
    // The caller owns the reference that GetPlayList handed out.
    playlist->Release();
}

TEST_F(MorrinTest, AddsItemsAndFindsTheirNumber) {
    int32_t number = -5;
    EXPECT_EQ(MORRIN_NO_LOCATION, AddMediaItem(core_, "", "x", nullptr, nullptr, nullptr, &number));
    EXPECT_EQ(MORRIN_NO_LOCATION, AddMediaItem(core_, nullptr, "x", nullptr, nullptr, nullptr, &number));
    // A refused add leaves the number alone, and the count below shows that nothing was added.
    EXPECT_EQ(-5, number);
    EXPECT_EQ(4, Count(core_));

    const std::string added = folder_.WriteFile("new.wav", "RIFF new");
    ASSERT_EQ(0, AddMediaItem(core_, added.c_str(), "New Song", "Cy", nullptr, "Folk", &number));
    // Items 0 to 3 were there already, so the new one is number 4.
    EXPECT_EQ(4, number);
    // A location the library already holds gives that item's number.
    ASSERT_EQ(0, AddMediaItem(core_, two_.c_str(), nullptr, nullptr, nullptr, nullptr, &number));
    EXPECT_EQ(1, number);

    // Kept by the library, as a new session sees it.
    ASSERT_EQ(0, ReleaseWMPDatabase(core_));
    // Cleared so that TearDown does not release the old core again if the next call fails.
    core_ = nullptr;
    ASSERT_EQ(0, InitializeWMPDatabase(&core_));
    // Four items and the new one; adding two_ again made no duplicate.
    EXPECT_EQ(5, Count(core_));
    ItemInfo info;
    ASSERT_EQ(0, Read(core_, 4, info));
    EXPECT_EQ(added, info.location);
    EXPECT_STREQ("New Song", info.name);
    EXPECT_STREQ("Cy", info.artist);
    EXPECT_STREQ("Folk", info.genre);
    // No media type was passed to AddMediaItem, yet the added wave file counts as audio.
    EXPECT_EQ(1, info.isAudio);
}

TEST_F(MorrinTest, ChangesInformationButLeavesReadOnlyAttributes) {
    // A null argument leaves that attribute alone: the artist is still Ann below.
    ASSERT_EQ(0, SetMediaItemInfo(core_, 0, "Renamed", nullptr, "Omega", "Jazz"));
    // Succeeds although the name cannot be changed: the read-only attribute is passed over and the
    // artist is still set.
    ASSERT_EQ(0, SetMediaItemInfo(core_, 1, "Not Allowed", "Bea", nullptr, nullptr));
    const struct {
        int32_t item;
        const char *name, *artist, *album, *genre;
    } cases[] = {
        {0, "Renamed", "Ann", "Omega", "Jazz"},
        {1, "Second", "Bea", "Beta", "Rock"},  // its name is read-only
    };
    for (const auto& c : cases) {
        ItemInfo info;
        ASSERT_EQ(0, Read(core_, c.item, info));
        EXPECT_STREQ(c.name, info.name) << c.item;
        EXPECT_STREQ(c.artist, info.artist) << c.item;
        EXPECT_STREQ(c.album, info.album) << c.item;
        EXPECT_STREQ(c.genre, info.genre) << c.item;
    }
}

TEST_F(MorrinTest, RemovingAnItemKeepsTheUsersFile) {
    ASSERT_EQ(0, RemoveMediaItem(core_, 0));
    EXPECT_EQ(3, Count(core_));
    // Only the library entry goes; the file stays on disk with its content.
    EXPECT_TRUE(Exists(one_));
    EXPECT_EQ("RIFF one", ReadAll(one_));
    ItemInfo info;
    // Later items move down by one: the former item 1 is now item 0.
    ASSERT_EQ(0, Read(core_, 0, info));
    EXPECT_EQ(two_, info.location);
    int32_t items = -1;
    ASSERT_EQ(0, GetTotalItemsInPlayList(core_, &items, 0));
    // Favourites held items 0 and 2; the removed one has left it, which leaves one.
    EXPECT_EQ(1, items);
    // Three items remain, numbered 0 to 2, so 3 is one past the end and the collection itself
    // reports the error.
    EXPECT_EQ(E_INVALIDARG, RemoveMediaItem(core_, 3));  // no range check of its own
}

TEST_F(MorrinTest, EndsOnlyTheComInitialisationItMadeAndNeverWhileUnloading) {
    // Morrin serves one core at a time.
    ASSERT_EQ(0, ReleaseWMPDatabase(core_));
    core_ = nullptr;
    // Morrin began COM on this thread: releasing, even with no core, ends it.
    OnFreshThread([] {
        IWMPCore* core = nullptr;
        ASSERT_EQ(0, InitializeWMPDatabase(&core));
        // Released here because the next call gets null and so has no core to release.
        core->Release();
        EXPECT_EQ(0, ReleaseWMPDatabase(nullptr));
        // S_OK means COM was not running on this thread, so Morrin had ended it; S_FALSE would
        // mean it still was. The successful probe needs its own CoUninitialize.
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        CoUninitialize();
    });
    // The caller began it: it stays the caller's.
    OnFreshThread([] {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        IWMPCore* core = nullptr;
        ASSERT_EQ(0, InitializeWMPDatabase(&core));
        EXPECT_EQ(0, ReleaseWMPDatabase(core));
        // S_FALSE shows that the caller's initialisation survived the release. Two calls to
        // CoUninitialize follow, one for the caller's start and one for this probe.
        EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
        CoUninitialize();
        CoUninitialize();
    });
    // Unloading the library does not end COM from its entry point: the thread still owns it.
    const std::string copy = folder_.Path() + "MorrinCopy.dll";
    // Under another name the copy loads as a module of its own, apart from the Morrin this test
    // calls directly, so FreeLibrary below can really unload it.
    ASSERT_TRUE(CopyFileA((BinFolder() + "Morrin.dll").c_str(), copy.c_str(), FALSE));
    OnFreshThread([&] {
        HMODULE morrin = LoadLibraryA(copy.c_str());
        ASSERT_TRUE(morrin);
        auto initialize = reinterpret_cast<int32_t(WINAPI*)(IWMPCore**)>(
            reinterpret_cast<void*>(GetProcAddress(morrin, "InitializeWMPDatabase")));
        ASSERT_TRUE(initialize);
        IWMPCore* core = nullptr;
        ASSERT_EQ(0, initialize(&core));
        // Released by hand, without ReleaseWMPDatabase, so the COM initialisation Morrin made is
        // still open when the library unloads.
        core->Release();
        ASSERT_TRUE(FreeLibrary(morrin));
        EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
        // Balances the probe; the call after it ends the initialisation the unloaded copy left on
        // this thread.
        CoUninitialize();
        CoUninitialize();
    });
}

}  // namespace
