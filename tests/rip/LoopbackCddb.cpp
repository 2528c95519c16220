/*
 * Runs a small HTTP server on its own thread, taking one connection at a time. Serve reads a
 * request up to its blank line, decodes the cmd parameter and sends back what AnswerFor returns.
 * The test's thread sets answers and reads the recorded commands while the server runs, so both
 * lists are used under lock_.
 */
#include "LoopbackCddb.h"

#include <cstdlib>

namespace riptest {
namespace {

// Undoes URL encoding: "cddb+query" becomes "cddb query" and "%2F" becomes "/". A percent sign
// without two characters after it is copied as it stands.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out += ' ';
        else if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else out += s[i];
    }
    return out;
}

}  // namespace

LoopbackCddb::LoopbackCddb() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener_, 8);
    int size = sizeof at;
    // The bind asked for port 0, so the system chose a free one; it is read back here, before the
    // thread starts.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
}

LoopbackCddb::~LoopbackCddb() {
    // Closing the listener makes the waiting accept fail, which ends Serve's loop.
    closesocket(listener_);
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    WSACleanup();
}

void LoopbackCddb::Answer(const std::string& commandStart, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[commandStart] = text;
}

std::vector<std::string> LoopbackCddb::Commands() {
    std::lock_guard<std::mutex> hold(lock_);
    return commands_;
}

std::string LoopbackCddb::AnswerFor(const std::string& command) {
    std::lock_guard<std::mutex> hold(lock_);
    commands_.push_back(command);
    // The map is walked in key order, so a shorter start wins over a longer one: "cddb" is found
    // before "cddb query".
    for (const auto& [start, text] : answers_)
        if (command.compare(0, start.size(), start) == 0) return text;
    return "500 Unrecognized command.\r\n";
}

DWORD WINAPI LoopbackCddb::Serve(void* self) {
    auto* server = static_cast<LoopbackCddb*>(self);
    for (;;) {
        SOCKET s = accept(server->listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return 0;
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            int got = recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, size_t(got));
        }
        std::string command;
        size_t at = request.find("cmd=");
        // The value ends at the next "&" or space; with neither, the length is too large and
        // substr stops at the request's end.
        if (at != std::string::npos) command = Decode(request.substr(at + 4, request.find_first_of("& ", at) - at - 4));
        std::string body = server->AnswerFor(command);
        std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
        send(s, reply.data(), int(reply.size()), 0);
        shutdown(s, SD_SEND);
        closesocket(s);
    }
}

}  // namespace riptest
