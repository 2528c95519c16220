// The loopback HTTP server of the update tests.
#include "LoopbackServer.h"

#include <ws2tcpip.h>

namespace updatetest {

namespace {

// Waits up to 50 ms for the socket to become readable.
bool Readable(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait = {0, 50000};
    // Winsock ignores the first argument. A timeout (0) and an error (-1) both give false, so
    // callers simply loop, and the short wait lets them recheck the stop flag.
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

// send may accept only part of the bytes, so the loop continues from the first unsent one. A
// failed send ends it silently.
void SendAll(SOCKET socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// The length is passed apart from the body so that a reply can announce more bytes than it then
// sends.
std::string Headers(const char* status, size_t length) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace

LoopbackServer::LoopbackServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    int length = sizeof(address);
    // Any failure here leaves port_ at 0 and starts no thread, which is how Base() comes to return
    // an empty string.
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    Stop();
    WSACleanup();
}

std::string LoopbackServer::Base() const { return port_ ? "http://127.0.0.1:" + std::to_string(port_) : ""; }

void LoopbackServer::Route(const std::string& path, const std::string& body, Serve how) {
    std::lock_guard<std::mutex> guard(lock_);
    routes_[path] = {body, how};
}

std::vector<std::string> LoopbackServer::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void LoopbackServer::Stop() {
    // Only the first call does the work, so the destructor may follow an explicit Stop().
    if (stop_.exchange(true)) return;
    // The acceptor must end first: after that nothing adds to clients_ or uses listener_.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> clients;
    {
        // The threads are moved out under the lock but joined without it, because Answer() takes
        // the same lock and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        clients.swap(clients_);
    }
    for (std::thread& client : clients) client.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
}

void LoopbackServer::AcceptLoop() {
    while (!Stopping()) {
        if (!Readable(listener_)) continue;
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::lock_guard<std::mutex> guard(lock_);
        clients_.emplace_back([this, client] { Answer(client); });
    }
}

void LoopbackServer::Answer(SOCKET client) {
    std::string request;
    char block[1024];
    while (!Stopping() && request.find("\r\n\r\n") == std::string::npos) {
        if (!Readable(client)) continue;
        const int n = recv(client, block, sizeof(block), 0);
        if (n <= 0) break;
        request.append(block, static_cast<size_t>(n));
    }
    // For "GET /a.bin HTTP/1.1" start is 3 and end is 10, giving "/a.bin". A request lacking
    // either space gives an empty path.
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    // Returns a copy, so the lock is not held while sending or sleeping.
    auto routeOf = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = routes_.find(path);
        return found != routes_.end() ? found->second : std::pair<std::string, Serve>("", Serve::NotFound);
    };
    {
        // Recorded before any waiting, so a test can see a held request in Requests() and then
        // route it anew.
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(path);
    }
    std::pair<std::string, Serve> route = routeOf();
    while (route.second == Serve::Held && !Stopping()) {
        Sleep(20);
        route = routeOf();
    }
    const std::string& body = route.first;
    switch (route.second) {
        case Serve::Normal:
            SendAll(client, Headers("200 OK", body.size()) + body);
            break;
        case Serve::NotFound:
            SendAll(client, Headers("404 Not Found", 0));
            break;
        case Serve::CutShort:
            // A 5-byte body is announced as 5 bytes, but 2 are sent.
            SendAll(client, Headers("200 OK", body.size()) + body.substr(0, body.size() / 2));
            break;
        case Serve::StallAfterPart:
            SendAll(client, Headers("200 OK", body.size()) + body.substr(0, body.size() / 2));
            // fall through: then nothing more
        case Serve::StallBeforeHeaders:
        // Held gets here only once the server is stopping, so the connection closes unanswered.
        case Serve::Held:
            while (!Stopping()) Sleep(20);
            break;
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
}

}  // namespace updatetest
