// The 128-byte ID3v1 tag at the end of an audio file (versions 1.0 and 1.1) and the genre names it uses.
#pragma once

#include <cstdint>
#include <string>

constexpr int ID3v1GenreCount = 149;

// Genre names by genre byte; bytes from ID3v1GenreCount up have no name. Entry 0 is "Podcast" and the
// customary list follows one place higher up to "Oldies"; "Other" closes the table.
extern const char* const ID3v1Genres[ID3v1GenreCount];

class TID3v1 {
  public:
    TID3v1();
    ~TID3v1();
    TID3v1(const TID3v1&) = delete;
    TID3v1& operator=(const TID3v1&) = delete;

    bool ReadTag(const std::string& FileName);
    bool WriteTag(const std::string& FileName);
    bool RemoveTag(const std::string& FileName);
    void GenreName(std::string& Name) const;

    bool TagFound() const { return FTagFound; }
    uint8_t Version() const { return FVersion; }  // 1 for version 1.0, 2 for version 1.1

    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    const std::string& Year() const { return FYear; }
    const std::string& Comment() const { return FComment; }
    uint8_t Track() const { return FTrack; }
    uint8_t GenreIndex() const { return FGenreIndex; }

    void SetTitle(const std::string& Value);
    void SetArtist(const std::string& Value);
    void SetAlbum(const std::string& Value);
    void SetYear(const std::string& Value);
    void SetComment(const std::string& Value);
    void SetTrack(uint8_t Value) { FTrack = Value; }
    void SetGenreIndex(uint8_t Value) { FGenreIndex = Value; }

  private:
    void ResetFields();

    bool FTagFound;
    uint8_t FVersion;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::string FYear;
    std::string FComment;
    uint8_t FTrack;
    uint8_t FGenreIndex;
};
