// A small HTTP server on the loopback interface for the update tests: serves fixed bodies by path and
// can misbehave the ways a real server or network does.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

enum class Serve {
    Normal,
    NotFound,
    StallBeforeHeaders,  // reads the request and answers nothing until the server stops
    StallAfterPart,      // sends the headers and half the body, then nothing
    CutShort,            // announces the whole body, sends half and closes
    Held,                // reads the request and answers once the path is routed anew, as then routed
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:port"; empty when the server could not start.
    std::string Base() const;
    void Route(const std::string& path, const std::string& body, Serve how = Serve::Normal);
    // The paths asked for, in order.
    std::vector<std::string> Requests() const;
    void Stop();

private:
    void AcceptLoop();
    void Answer(SOCKET client);
    bool Stopping() const { return stop_; }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex lock_;
    std::vector<std::thread> clients_;
    std::map<std::string, std::pair<std::string, Serve>> routes_;
    std::vector<std::string> requests_;
};

}  // namespace updatetest
