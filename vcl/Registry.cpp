// TRegistry over the advapi32 registry functions.
#include "vcl/Registry.h"

#include <cstring>

namespace vcl {

// Keeps one registry key open at a time and reads, writes, lists and deletes keys and values
// through it. Paths go through BaseKey, which picks the root or the open key as the starting
// point; a successful open then reaches ChangeKey, which closes the previous key and records the
// new handle with its path. The value methods work on the open key alone, so an open must succeed
// first. Typed reads and writes share ReadRaw and WriteRaw and fail with ERegistryException, while
// the key operations and queries answer false, -1 or an empty list.
TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
    // The open key and its path belong to the old root, so they go before the root changes. Only
    // currentKey_ is ever closed; the root handle stays the caller's.
    CloseKey();
    rootKey_ = root;
}

HKEY TRegistry::BaseKey(const std::string& key, std::string& subKey) const {
    // "\Software\App" gives the root and "Software\App"; "App" gives the open key, or the root
    // when none is open. A lone "\" gives the root with an empty subKey, which DeleteKey refuses.
    bool absolute = !key.empty() && key[0] == '\\';
    subKey = absolute ? key.substr(1) : key;
    return absolute || !currentKey_ ? rootKey_ : currentKey_;
}

std::string TRegistry::PathOf(const std::string& key) const {
    // The text counterpart of BaseKey. With "Software" open, "App" becomes "Software\App", an
    // empty key keeps "Software", and "\App" becomes "App".
    if (!key.empty() && key[0] == '\\') return key.substr(1);
    if (!currentKey_ || currentPath_.empty()) return key;
    return key.empty() ? currentPath_ : currentPath_ + "\\" + key;
}

void TRegistry::ChangeKey(HKEY key, const std::string& path) {
    // Takes over key, which CloseKey will close later. CloseKey also clears currentPath_, so path
    // must not refer to that string; the callers pass a fresh one from PathOf.
    CloseKey();
    currentKey_ = key;
    currentPath_ = path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string sub;
    HKEY base = BaseKey(key, sub);
    HKEY opened = nullptr;
    // RegCreateKeyExA opens an existing key and creates a missing one, while RegOpenKeyExA fails
    // on a missing one. The old key stays open meanwhile, since base may be that very handle and a
    // failure must leave the state as it was.
    LONG rc = canCreate ? RegCreateKeyExA(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                                          &opened, nullptr)
                        : RegOpenKeyExA(base, sub.c_str(), 0, access_, &opened);
    if (rc != ERROR_SUCCESS) return false;
    ChangeKey(opened, PathOf(key));
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    std::string sub;
    HKEY base = BaseKey(key, sub);
    HKEY opened = nullptr;
    // Asks for KEY_READ instead of access_, so the key opens even where the wider rights would be
    // denied. Writes through it then fail.
    if (RegOpenKeyExA(base, sub.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ChangeKey(opened, PathOf(key));
    return true;
}

void TRegistry::CloseKey() {
    if (currentKey_) RegCloseKey(currentKey_);
    // Clearing the handle makes a second call do nothing, as when the destructor follows an
    // explicit close.
    currentKey_ = nullptr;
    currentPath_.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
    std::string sub;
    HKEY base = BaseKey(key, sub);
    HKEY created = nullptr;
    if (RegCreateKeyExA(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &created,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Only the existence of the key matters here, so the open key stays as it was. A key that
    // existed before counts as success too.
    RegCloseKey(created);
    return true;
}

bool TRegistry::KeyExists(const std::string& key) {
    std::string sub;
    HKEY base = BaseKey(key, sub);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(base, sub.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

namespace {

bool DeleteTree(HKEY base, const std::string& sub) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(base, sub.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return false;
    // The names are gathered first, because deleting a subkey during the enumeration would shift
    // the indexes and skip others.
    std::vector<std::string> children;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces len with the length of the name, so it must be set to the full buffer
        // size each time round.
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, len);
    }
    // A child that fails needs no check of its own: RegDeleteKeyA refuses a key that still has
    // subkeys, so the final result becomes false.
    for (const std::string& child : children) DeleteTree(key, child);
    RegCloseKey(key);
    return RegDeleteKeyA(base, sub.c_str()) == ERROR_SUCCESS;
}

}  // namespace

bool TRegistry::DeleteKey(const std::string& key) {
    std::string sub;
    HKEY base = BaseKey(key, sub);
    if (sub.empty()) return false;  // never the root or the open key itself
    return DeleteTree(base, sub);
}

// REG_NONE is 0, so the test is >= 0; only the -1 of GetDataType means missing.
bool TRegistry::ValueExists(const std::string& name) { return GetDataType(name) >= 0; }

bool TRegistry::DeleteValue(const std::string& name) {
    return currentKey_ && RegDeleteValueA(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (!currentKey_) return names;
    DWORD maxLen = 0;
    RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxLen, nullptr,
                     nullptr, nullptr);
    // maxLen does not count the terminating NUL, which RegEnumValueA needs room for.
    std::vector<char> buffer(maxLen + 2);
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(buffer.size());
        LONG rc = RegEnumValueA(currentKey_, i, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {  // a longer name appeared meanwhile
            buffer.resize(buffer.size() * 2 + 256);
            // Cancels the loop's ++i so that the same value is asked for again. At index 0 the
            // unsigned value wraps and the increment brings it back to 0.
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buffer.data(), len);
    }
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (!currentKey_) return names;
    char name[256];  // key names are limited to 255 characters
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(currentKey_, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    return names;
}

long TRegistry::GetDataType(const std::string& name) {
    DWORD type = 0;
    if (!currentKey_ || RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<long>(type);
}

long TRegistry::GetDataSize(const std::string& name) {
    DWORD size = 0;
    if (!currentKey_ || RegQueryValueExA(currentKey_, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<long>(size);
}

std::vector<uint8_t> TRegistry::ReadRaw(const std::string& name, DWORD& type) {
    if (!currentKey_) throw ERegistryException("Failed to get data for '" + name + "'");
    std::vector<uint8_t> data;
    // The first call asks for the size and the second fetches the bytes. The limit of 8 rounds
    // keeps a value that changes all the time from holding the caller for ever.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        data.resize(size);
        LONG rc = RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;  // the value grew between the two calls
        if (rc != ERROR_SUCCESS) break;
        // The value may have shrunk between the calls; size now holds the bytes really delivered.
        data.resize(size);
        return data;
    }
    throw ERegistryException("Failed to get data for '" + name + "'");
}

void TRegistry::WriteRaw(const std::string& name, DWORD type, const void* data, size_t size) {
    // The API takes a 32-bit size, so a larger one is refused rather than cut short by the cast
    // below.
    if (!currentKey_ || size > 0xFFFFFFFFu ||
        RegSetValueExA(currentKey_, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
            ERROR_SUCCESS) {
        throw ERegistryException("Failed to set data for '" + name + "'");
    }
}

namespace {

[[noreturn]] void InvalidType(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

std::string TRegistry::ReadString(const std::string& name) {
    DWORD type = 0;
    std::vector<uint8_t> data = ReadRaw(name, type);
    // REG_EXPAND_SZ text is returned as stored, with its %NAME% parts not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) InvalidType(name);
    // The stored bytes need not end in a NUL; the text ends at the first one or at the data's end.
    size_t len = 0;
    while (len < data.size() && data[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(data.data()), len);
}

int32_t TRegistry::ReadInteger(const std::string& name) {
    DWORD type = 0;
    std::vector<uint8_t> data = ReadRaw(name, type);
    if (type != REG_DWORD || data.size() != 4) InvalidType(name);
    int32_t v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

double TRegistry::ReadFloat(const std::string& name) {
    DWORD type = 0;
    std::vector<uint8_t> data = ReadRaw(name, type);
    if (type != REG_BINARY || data.size() != sizeof(double)) InvalidType(name);
    double v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

std::vector<uint8_t> TRegistry::ReadBinary(const std::string& name) {
    DWORD type = 0;
    std::vector<uint8_t> data = ReadRaw(name, type);
    if (type != REG_BINARY) InvalidType(name);
    return data;
}

size_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, size_t bufferSize) {
    std::vector<uint8_t> data = ReadBinary(name);
    // Raises before anything is copied, so a buffer that is too small is left untouched.
    if (data.size() > bufferSize) InvalidType(name);
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return data.size();
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // The extra byte is the terminating NUL, which the registry expects to be stored with a
    // string.
    WriteRaw(name, REG_SZ, value.c_str(), value.size() + 1);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    WriteRaw(name, REG_EXPAND_SZ, value.c_str(), value.size() + 1);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) { WriteRaw(name, REG_DWORD, &value, 4); }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const std::string& name, double value) {
    // The registry has no floating-point type, so the bytes of the double are stored as they are;
    // ReadFloat checks for the same type and size.
    WriteRaw(name, REG_BINARY, &value, sizeof value);
}

void TRegistry::WriteBinary(const std::string& name, const std::vector<uint8_t>& value) {
    WriteRaw(name, REG_BINARY, value.data(), value.size());
}

void TRegistry::WriteBinaryData(const std::string& name, const void* data, size_t size) {
    WriteRaw(name, REG_BINARY, data, size);
}

}  // namespace vcl
