// Carrying the frames of an old tag into a version 2.3 one, converted from versions 2.2 and 2.4, and
// replacing the frames of changed fields.
#include "controls/ID3v2Internal.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace id3v2 {

// --- Carrying frames into a version 2.3 tag ---

namespace {

void AppendFrame23(Bytes& out,
                   const std::string& id,
                   uint8_t status,
                   uint8_t format,
                   const Bytes& extras,
                   const uint8_t* payload,
                   size_t payloadSize) {
    out.insert(out.end(), id.begin(), id.end());
    PutBigEndian32(out, static_cast<uint32_t>(extras.size() + payloadSize));
    out.push_back(status);
    out.push_back(format);
    out.insert(out.end(), extras.begin(), extras.end());
    out.insert(out.end(), payload, payload + payloadSize);
}

OutFrame MakeFrame(int origin, const std::string& id, const Bytes& data, uint8_t status = 0) {
    OutFrame o{origin, id, {}};
    AppendFrame23(o.Whole, id, status, 0, {}, data.data(), data.size());
    return o;
}

// Version 2.2 ids and their 2.3 names; frames of other ids (encrypted meta, links) have no 2.3 form.
constexpr const char* Renames22[][2] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"PIC", "APIC"},
};

std::string Rename22(const std::string& id) {
    for (const auto& r : Renames22)
        if (id == r[0])
            return r[1];
    return std::string();
}

// A 2.2 picture names its image format in three letters where 2.3 has a MIME type.
Bytes PictureFrom22(const Bytes& c) {
    if (c.size() < 5)
        return c;
    std::string format(reinterpret_cast<const char*>(&c[1]), 3);
    for (char& ch : format)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    const std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
    Bytes out;
    out.reserve(c.size() + mime.size());
    out.push_back(c[0]);
    out.insert(out.end(), mime.begin(), mime.end());
    out.push_back(0);
    out.insert(out.end(), c.begin() + 4, c.end());
    return out;
}

// Frames 2.4 added that 2.3 has no place for (date and time frames are converted, not dropped).
constexpr const char* Only24[] = {"TDEN", "TDRL", "TDTG", "TMCL", "TMOO", "TPRO", "TSOA", "TSOP",
                                  "TSOT", "TSST", "ASPI", "EQU2", "RVA2", "SEEK", "SIGN"};

bool IsOnly24(const std::string& id) {
    for (const char* o : Only24)
        if (id == o)
            return true;
    return false;
}

// Copies `count` strings of encoding `enc` from c[p...] into out as UTF-16 with byte-order marks (count 0: up to
// the end); a string that ran to the end without a terminator gets none.
bool ReencodeStrings(uint8_t enc, const Bytes& c, size_t& p, size_t count, Bytes& out) {
    for (size_t n = 0; (count == 0 && p < c.size()) || n < count; ++n) {
        const size_t end = TerminatorAt(enc, c.data(), c.size(), std::min(p, c.size()));
        std::wstring w;
        if (!DecodeWide(enc, c.data() + std::min(p, c.size()), end - std::min(p, c.size()), w))
            return false;
        AppendUtf16(out, w);
        if (end < c.size()) {
            AppendTerminator(out, 1);
            p = end + TerminatorLength(enc);
        } else {
            p = c.size();
        }
    }
    return true;
}

// The content of a 2.4 frame whose text is UTF-8 or UTF-16BE, re-encoded as 2.3's UTF-16 with byte-order
// marks. Unchanged when it needs nothing; false when its layout is not known, so it cannot be converted.
bool ReencodeContent24(const std::string& id, const Bytes& c, Bytes& out) {
    out = c;
    const bool hasEncoding = id[0] == 'T' || id == "WXXX" || id == "COMM" || id == "USLT" || id == "APIC" ||
                             id == "GEOB" || id == "USER" || id == "SYLT" || id == "OWNE" || id == "COMR";
    if (!hasEncoding || c.empty() || (c[0] != 2 && c[0] != 3))
        return true;
    const uint8_t enc = c[0];
    out.assign(1, 1);
    size_t p = 1;
    auto raw = [&](size_t n) {
        const size_t e = std::min(c.size(), p + n);
        out.insert(out.end(), c.begin() + p, c.begin() + e);
        p = e;
    };
    auto latin = [&] {  // a single-byte string and its terminator
        const size_t e = TerminatorAt(0, c.data(), c.size(), p);
        raw(e - p + (e < c.size() ? 1 : 0));
    };
    if (id[0] == 'T')
        return ReencodeStrings(enc, c, p, 0, out);
    if (id == "WXXX") {
        if (!ReencodeStrings(enc, c, p, 1, out))
            return false;
        raw(c.size());
        return true;
    }
    if (id == "COMM" || id == "USLT") {
        raw(3);
        return ReencodeStrings(enc, c, p, 1, out) && ReencodeStrings(enc, c, p, 0, out);
    }
    if (id == "USER") {
        raw(3);
        return ReencodeStrings(enc, c, p, 0, out);
    }
    if (id == "APIC") {
        latin();
        raw(1);
        if (!ReencodeStrings(enc, c, p, 1, out))
            return false;
        raw(c.size());
        return true;
    }
    if (id == "GEOB") {
        latin();
        if (!ReencodeStrings(enc, c, p, 2, out))
            return false;
        raw(c.size());
        return true;
    }
    return false;
}

// A 2.4 time stamp (yyyy-MM-ddTHH:mm:ss, any tail may be missing) as the 2.3 year, date and time frames.
void ConvertTimestamp(int origin, const Frame& f, std::vector<OutFrame>& out, const char* yearId, bool withDate) {
    std::string text, unused;
    if (!SlotText(0, f, text, unused))
        return;
    text = TrimBlanks(text);
    auto digits = [&](size_t at, size_t n) {
        if (text.size() < at + n)
            return false;
        for (size_t i = at; i < at + n; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    if (!digits(0, 4))
        return;
    auto frame = [&](const char* id, const std::string& value) {
        Bytes data(1, 0);
        data.insert(data.end(), value.begin(), value.end());
        out.push_back(MakeFrame(origin, id, data));
    };
    frame(yearId, text.substr(0, 4));
    if (!withDate)
        return;
    if (digits(5, 2) && digits(8, 2) && text[4] == '-' && text[7] == '-') {
        frame("TDAT", text.substr(8, 2) + text.substr(5, 2));
        if (digits(11, 2) && digits(14, 2) && text[10] == 'T' && text[13] == ':')
            frame("TIME", text.substr(11, 2) + text.substr(14, 2));
    }
}

// A 2.4 frame in the 2.3 layout: plain size, flag bits moved, its own unsynchronisation undone, the extra bytes
// reordered, the data length indicator turned into 2.3's decompressed size (or dropped), text re-encoded.
void Convert24(int origin, const Frame& f, bool hasYear, bool hasOriginalYear, std::vector<OutFrame>& out) {
    const uint8_t status = f.Flags[0];
    if (status & 0x40)
        return;  // the frame asks to be dropped whenever its tag changes
    if (f.Id == "TDRC" || f.Id == "TDOR") {
        const bool year = f.Id == "TDRC";
        if (f.Readable && !(year ? hasYear : hasOriginalYear))
            ConvertTimestamp(origin, f, out, year ? "TYER" : "TORY", year);
        return;
    }
    const std::string id = f.Id == "TIPL" ? "IPLS" : f.Id;
    if (IsOnly24(f.Id))
        return;
    const uint8_t status23 = uint8_t(((status & 0x20) ? 0x40 : 0) | ((status & 0x10) ? 0x20 : 0));
    Bytes content;
    if (f.Readable) {
        if (!ReencodeContent24(id, f.Content, content))
            return;  // a 2.4-only encoding in a layout that cannot be converted
        if (content != f.Content) {
            // Re-encoded text is written out plain; a group it belonged to is kept.
            Bytes extras;
            if (f.Grouped)
                extras.push_back(f.Group);
            OutFrame o{origin, id, {}};
            AppendFrame23(o.Whole, id, status23, f.Grouped ? 0x20 : 0, extras, content.data(), content.size());
            out.push_back(std::move(o));
            return;
        }
    }
    if (f.Compressed && !f.HasLength)
        return;
    Bytes extras;
    if (f.Compressed)
        PutBigEndian32(extras, f.Length);
    if (f.Encrypted)
        extras.push_back(f.Method);
    if (f.Grouped)
        extras.push_back(f.Group);
    const uint8_t format23 = uint8_t((f.Compressed ? 0x80 : 0) | (f.Encrypted ? 0x40 : 0) | (f.Grouped ? 0x20 : 0));
    OutFrame o{origin, id, {}};
    AppendFrame23(o.Whole, id, status23, format23, extras, f.Body.data(), f.Body.size());
    out.push_back(std::move(o));
}

}  // namespace

// Every frame of the old tag as it goes into the new one. `altered`: some frame is replaced, so 2.3 frames that
// ask to be dropped on any change are dropped.
std::vector<OutFrame> CarryFrames(const ParsedTag& tag, bool altered) {
    std::vector<OutFrame> out;
    bool hasYear = false, hasOriginalYear = false;
    for (const Frame& f : tag.Frames) {
        hasYear = hasYear || f.Id == "TYER";
        hasOriginalYear = hasOriginalYear || f.Id == "TORY";
    }
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
        const Frame& f = tag.Frames[i];
        const int origin = static_cast<int>(i);
        if (tag.Version == 2) {
            const std::string id = Rename22(f.Id);
            if (!id.empty())
                out.push_back(MakeFrame(origin, id, id == "APIC" ? PictureFrom22(f.Stored) : f.Stored));
        } else if (tag.Version == 3) {
            if (altered && (f.Flags[0] & 0x80))
                continue;
            OutFrame o{origin, f.Id, {}};
            AppendFrame23(o.Whole, f.Id, f.Flags[0], f.Flags[1], {}, f.Stored.data(), f.Stored.size());
            out.push_back(std::move(o));
        } else {
            Convert24(origin, f, hasYear, hasOriginalYear, out);
        }
    }
    return out;
}

namespace {

// The 2.3 encoding a field's new frame takes from the frame it replaces: single-byte stays, every other one
// becomes UTF-16 with a byte-order mark.
uint8_t EncodingOf(const ParsedTag& tag, int origin) {
    if (origin < 0)
        return 0;
    const Frame& f = tag.Frames[static_cast<size_t>(origin)];
    return f.Readable && !f.Content.empty() && f.Content[0] != 0 ? 1 : 0;
}

// A description from an old COMM or WXXX frame in the new frame's encoding, with its terminator.
void AppendDescription(Bytes& out, const Frame& f, size_t descStart, uint8_t enc) {
    DescribedText d;
    if (!f.Readable || !SplitDescribed(f.Content, descStart, d)) {
        AppendTerminator(out, enc);
        return;
    }
    const uint8_t* p = f.Content.data() + d.DescStart;
    const size_t n = d.DescEnd - d.DescStart;
    if (d.Enc == enc && enc <= 1) {
        out.insert(out.end(), p, p + n);
    } else {
        std::wstring w;
        DecodeWide(d.Enc, p, n, w);
        if (n > 0)
            AppendUtf16(out, w);
    }
    AppendTerminator(out, enc);
}

// Slot whose frames a field falls back to when its own reads empty, or -1.
int FallbackSlot(int slot) {
    switch (slot) {
        case 0:
            return 14;
        case 1:
            return 13;
        case 2:
            return 15;
        case SlotYear:
            return 12;
        default:
            return -1;
    }
}

}  // namespace

// Replaces, removes or adds the frames of one changed field.
void EditField(int slot,
               const std::string& value,
               uint8_t track,
               const ParsedTag& tag,
               const TagReading& r,
               std::vector<OutFrame>& out) {
    const std::string own = FrameTable[slot].V23;
    const int source = r.Source[slot];
    const bool described = slot == SlotComment || slot == SlotLink;
    const size_t descStart = slot == SlotComment ? 4 : 1;
    auto slotOf = [&](int origin) { return origin < 0 ? -1 : SlotOf(tag.Version, tag.Frames[size_t(origin)].Id); };

    // The frame the new one takes the place of: the one the field was read from when it is of the field's own
    // kind, else the last of the field's id (for a comment or link: the last one without a description).
    int anchor = -1;
    for (const OutFrame& o : out) {
        if (o.Id != own || o.Origin < 0)
            continue;
        if (described) {
            if (source < 0 && WithoutDescription(tag.Frames[size_t(o.Origin)], descStart))
                anchor = o.Origin;
        } else if (anchor != source) {
            anchor = o.Origin;
        }
        if (o.Origin == source)
            anchor = source;
    }

    const bool cleared = slot == SlotTrack ? track == 0 : value.empty();
    const uint8_t enc = EncodingOf(tag, anchor);
    const Frame* a = anchor >= 0 ? &tag.Frames[size_t(anchor)] : nullptr;
    Bytes data(1, enc);
    if (slot == SlotTrack) {
        AppendFieldText(data, enc, std::to_string(track));
    } else if (slot == SlotComment) {
        const bool keep = a && a->Readable && a->Content.size() >= 4;
        for (size_t i = 1; i < 4; ++i)  // its language
            data.push_back(keep ? a->Content[i] : uint8_t("eng"[i - 1]));
        if (a)
            AppendDescription(data, *a, descStart, enc);
        else
            AppendTerminator(data, enc);
        AppendFieldText(data, enc, value);
    } else if (slot == SlotLink) {
        if (a)
            AppendDescription(data, *a, descStart, enc);
        else
            AppendTerminator(data, enc);
        data.insert(data.end(), value.begin(), value.end());
    } else {
        AppendFieldText(data, enc, value);
    }

    // Out go the anchor with all made from it and, for a text field, every other frame of its id (one text
    // frame per id); a cleared field also loses its fallback frames, or the next read would show them.
    const int fallback = FallbackSlot(slot);
    size_t at = out.size();
    std::vector<OutFrame> kept;
    for (OutFrame& o : out) {
        const bool drop = (anchor >= 0 && o.Origin == anchor) || (!described && o.Id == own) ||
                          (cleared && fallback >= 0 && slotOf(o.Origin) == fallback);
        if (drop)
            at = std::min(at, kept.size());
        else
            kept.push_back(std::move(o));
    }
    if (!cleared)
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(at, kept.size())), MakeFrame(-1, own, data));
    out.swap(kept);
}

}  // namespace id3v2
