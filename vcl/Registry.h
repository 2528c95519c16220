// Registry access in the manner the program expects: one open key at a time under a root key.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"

namespace vcl {

// A value that is missing, of another type or size, or that cannot be written.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    explicit TRegistry(REGSAM access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    void SetRootKey(HKEY root);  // closes the open key
    HKEY CurrentKey() const { return currentKey_; }
    const std::string& CurrentPath() const { return currentPath_; }
    REGSAM Access() const { return access_; }
    void SetAccess(REGSAM access) { access_ = access; }

    // A path with a leading "\" starts at the root key; any other is below the open key (or the
    // root when none is open). On success the key becomes the open key.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool CreateKey(const std::string& key);
    bool KeyExists(const std::string& key);
    // Removes the key with everything below it.
    bool DeleteKey(const std::string& key);

    bool ValueExists(const std::string& name);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames();
    std::vector<std::string> GetKeyNames();
    // REG_xxx type of a value; -1 when it is missing.
    long GetDataType(const std::string& name);
    // Size in bytes of a value; -1 when it is missing.
    long GetDataSize(const std::string& name);

    // Reads raise ERegistryException when the value is missing or not of the expected type and size.
    std::string ReadString(const std::string& name);  // REG_SZ or REG_EXPAND_SZ
    int32_t ReadInteger(const std::string& name);     // REG_DWORD
    bool ReadBool(const std::string& name);           // REG_DWORD, non-zero is true
    double ReadFloat(const std::string& name);        // REG_BINARY of 8 bytes
    std::vector<uint8_t> ReadBinary(const std::string& name);  // REG_BINARY
    // Copies a REG_BINARY value of at most bufferSize bytes; returns its size.
    size_t ReadBinaryData(const std::string& name, void* buffer, size_t bufferSize);

    // Writes raise ERegistryException when the value cannot be set.
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);  // REG_DWORD 0 or 1
    void WriteFloat(const std::string& name, double value);
    void WriteBinary(const std::string& name, const std::vector<uint8_t>& value);
    void WriteBinaryData(const std::string& name, const void* data, size_t size);

private:
    // The key a path is relative to, and the path with a leading "\" removed.
    HKEY BaseKey(const std::string& key, std::string& subKey) const;
    std::string PathOf(const std::string& key) const;
    std::vector<uint8_t> ReadRaw(const std::string& name, DWORD& type);
    void WriteRaw(const std::string& name, DWORD type, const void* data, size_t size);
    void ChangeKey(HKEY key, const std::string& path);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    HKEY currentKey_ = nullptr;
    std::string currentPath_;
    REGSAM access_;
};

}  // namespace vcl
