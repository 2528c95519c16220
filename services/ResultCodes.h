// The kinds of result code that travel through the program. Each kind is a type of its own, so a
// message id cannot be taken for an engine code or a view code of the same number: mixing them does
// not compile. 0 is success in every kind.
#pragma once

#include <cstdint>
#include <ostream>

// An id of the program's string table.
enum class TStringId : int32_t { None = 0 };
// A result of the player and edit engine.
enum class TEngineCode : int32_t { Ok = 0 };
// A result of the waveform view and overview.
enum class TDisplayCode : int32_t { Ok = 0 };
// The answer of a message box (IDYES, IDNO, ...).
enum class TModalAnswer : int32_t { None = 0 };

constexpr int32_t Value(TStringId id) { return static_cast<int32_t>(id); }
constexpr int32_t Value(TEngineCode code) { return static_cast<int32_t>(code); }
constexpr int32_t Value(TDisplayCode code) { return static_cast<int32_t>(code); }
constexpr int32_t Value(TModalAnswer answer) { return static_cast<int32_t>(answer); }

// What an operation that may fail in several ways gives back: success, or one code of one kind.
class TResult {
public:
    enum class TKind : uint8_t { Ok, Message, Engine, Display, Answer };

    constexpr TResult() = default;
    constexpr TResult(TStringId id) : kind_(id == TStringId::None ? TKind::Ok : TKind::Message), value_(Value(id)) {}
    constexpr TResult(TEngineCode code)
        : kind_(code == TEngineCode::Ok ? TKind::Ok : TKind::Engine), value_(Value(code)) {}
    constexpr TResult(TDisplayCode code)
        : kind_(code == TDisplayCode::Ok ? TKind::Ok : TKind::Display), value_(Value(code)) {}
    constexpr TResult(TModalAnswer answer) : kind_(TKind::Answer), value_(Value(answer)) {}

    constexpr bool Ok() const { return kind_ == TKind::Ok; }
    constexpr bool Failed() const { return kind_ != TKind::Ok; }
    constexpr TKind Kind() const { return kind_; }
    constexpr int32_t Code() const { return value_; }

    constexpr bool operator==(const TResult& other) const {
        return kind_ == other.kind_ && (kind_ == TKind::Ok || value_ == other.value_);
    }
    constexpr bool operator!=(const TResult& other) const { return !(*this == other); }

private:
    TKind kind_ = TKind::Ok;
    int32_t value_ = 0;
};

// Readable test failures.
inline std::ostream& operator<<(std::ostream& out, TStringId id) { return out << "message " << Value(id); }
inline std::ostream& operator<<(std::ostream& out, TEngineCode code) { return out << "engine " << Value(code); }
inline std::ostream& operator<<(std::ostream& out, TDisplayCode code) { return out << "display " << Value(code); }
inline std::ostream& operator<<(std::ostream& out, TModalAnswer answer) { return out << "answer " << Value(answer); }
inline std::ostream& operator<<(std::ostream& out, const TResult& result) {
    static const char* const kNames[] = {"ok", "message", "engine", "display", "answer"};
    out << kNames[static_cast<int>(result.Kind())];
    if (result.Failed()) out << ' ' << result.Code();
    return out;
}
