// A CD information service on the loopback interface, for the lookup tests: it answers each command
// with the text set for it and records the commands it was asked.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace riptest {

class LoopbackCddb {
public:
    LoopbackCddb();
    ~LoopbackCddb();
    LoopbackCddb(const LoopbackCddb&) = delete;
    LoopbackCddb& operator=(const LoopbackCddb&) = delete;
    unsigned short Port() const { return port_; }
    // The answer to every command that starts with the text.
    void Answer(const std::string& commandStart, const std::string& text);
    std::vector<std::string> Commands();

private:
    static DWORD WINAPI Serve(void* self);
    std::string AnswerFor(const std::string& command);
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    HANDLE thread_ = nullptr;
    std::mutex lock_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> commands_;
};

}  // namespace riptest
