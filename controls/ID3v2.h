// The ID3v2 tag at the start of an audio file: read from versions 2.2, 2.3 and 2.4, written as version 2.3.
// A write replaces only the frames of fields that differ from what the file's tag holds; every other frame is
// carried over as it was.
#pragma once

#include <cstdint>
#include <string>

// Working record of one read or write.
struct TTagInfo {
    uint8_t Header[10];     // "ID3", major version, revision, flags, four size bytes, as read
    int64_t FileSize;       // wide: audio files may pass 2 GB
    std::string Texts[16];  // frame-table order; after a read each starts with the encoding byte
    bool Rewrite;           // the file must be rebuilt
    int32_t PaddingSize;
};

class TID3v2 {
  public:
    TID3v2();
    ~TID3v2();
    TID3v2(const TID3v2&) = delete;
    TID3v2& operator=(const TID3v2&) = delete;

    bool ReadTag(const std::string& FileName);
    bool WriteTag(const std::string& FileName);

    bool TagFound() const { return FTagFound; }
    uint8_t Version() const { return FVersion; }
    int32_t TagSize() const { return FTagSize; }
    // Why the last WriteTag refused to touch the file; empty after a success or a plain I/O failure.
    const std::string& LastError() const { return FLastError; }

    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    uint8_t Track() const { return FTrack; }
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    const std::string& Comment() const { return FComment; }
    const std::string& Composer() const { return FComposer; }
    const std::string& Encoder() const { return FEncoder; }
    const std::string& Copyright() const { return FCopyright; }
    const std::string& Language() const { return FLanguage; }
    const std::string& Link() const { return FLink; }

    void SetTitle(const std::string& Value);
    void SetArtist(const std::string& Value);
    void SetAlbum(const std::string& Value);
    void SetTrack(uint8_t Value) { FTrack = Value; }
    void SetYear(const std::string& Value);
    void SetGenre(const std::string& Value);
    void SetComment(const std::string& Value);
    void SetComposer(const std::string& Value);
    void SetCopyright(const std::string& Value);
    void SetLanguage(const std::string& Value);
    void SetLink(const std::string& Value);

  private:
    void ResetFields();
    bool ReadFields(const std::string& FileName);
    bool WriteFields(const std::string& FileName);

    bool FTagFound;
    uint8_t FVersion;
    int32_t FTagSize;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    uint8_t FTrack;
    std::string FYear;
    std::string FGenre;
    std::string FComment;
    std::string FComposer;
    std::string FEncoder;
    std::string FCopyright;
    std::string FLanguage;
    std::string FLink;
    std::string FLastError;
};
