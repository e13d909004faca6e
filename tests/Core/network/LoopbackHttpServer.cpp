/*
 * Runs a small HTTP server on a loopback port, with one thread that takes connections one after
 * the other. For each connection it reads a request, records it under the mutex, asks the handler
 * for an answer and then plays that answer, which may be late, raw, trickling or missing. The
 * tests read the records from their own thread as copies. A connection held open occupies the
 * server until the client leaves or the destructor sets the stop flag, which the accept loop and
 * the holding loop both check.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace nettest {

namespace {

// Returns the listening descriptor, or -1 after closing what it had opened. The caller owns the
// descriptor; port is written only on success.
int listenOnLoopback(unsigned short& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then tells which.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// send may take only part of the data, so it loops until all is out. MSG_NOSIGNAL turns a client
// that has gone into a false result, where SIGPIPE would end the test program.
bool sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

cLoopbackHttpServer::cLoopbackHttpServer(Handler handler) : mHandler(std::move(handler)) {
    mListen = listenOnLoopback(mPort);
    // Started last, when the handler and the socket it uses are in place.
    if (mListen >= 0) mThread = std::thread(&cLoopbackHttpServer::serve, this);
}

cLoopbackHttpServer::~cLoopbackHttpServer() {
    // The flag comes first, or the join would wait forever. The socket is closed after the join,
    // since the thread still polls it until then.
    mStop.store(true);
    if (mThread.joinable()) mThread.join();
    if (mListen >= 0) ::close(mListen);
}

std::string cLoopbackHttpServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(mPort); }

std::vector<sHttpRequestSeen> cLoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

size_t cLoopbackHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests.size();
}

// Listens briefly to get a port number from the system, then closes it again, so a connection
// there is refused. Gives 0 if listening failed.
unsigned short cLoopbackHttpServer::closedPort() {
    unsigned short port = 0;
    int fd = listenOnLoopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

void cLoopbackHttpServer::serve() {
    while (!mStop.load()) {
        pollfd p;
        p.fd = mListen;
        p.events = POLLIN;
        p.revents = 0;
        // Waking every 20 ms lets the loop notice the stop flag when no client comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval tv;
        // A client that stalls in the middle of its request makes recv fail after two seconds, so
        // it cannot hold the thread for good.
        tv.tv_sec = 2;
        tv.tv_usec = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        handle(fd);
        ::close(fd);
    }
}

void cLoopbackHttpServer::handle(int fd) {
    std::string data;
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    while (headerEnd == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<size_t>(n));
        // Searches all data so far, because the blank line may be split between two reads.
        headerEnd = data.find("\r\n\r\n");
    }
    sHttpRequestSeen req;
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t s1 = requestLine.find(' ');
    const size_t s2 = requestLine.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return;
    req.method = requestLine.substr(0, s1);
    req.uri = requestLine.substr(s1 + 1, s2 - s1 - 1);
    req.version = requestLine.substr(s2 + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        const std::string line = head.substr(pos, e - pos);
        req.rawFieldLines.push_back(line);
        const size_t colon = line.find(':');
        // Splits at the first colon, so "Host: a:80" keeps its port. A repeated name keeps the
        // last value.
        if (colon != std::string::npos) req.fields[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        pos = e + 2;
    }
    size_t length = 0;
    if (req.hasField("content-length")) length = std::strtoul(req.field("content-length").c_str(), nullptr, 10);
    // The read that completed the head may already hold the start of the body.
    req.body = data.substr(headerEnd + 4);
    while (req.body.size() < length) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        req.body.append(buffer, static_cast<size_t>(n));
    }
    if (req.body.size() > length) req.body.resize(length);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Recorded before the answer, so requests that are never answered count too.
        mRequests.push_back(req);
    }

    sHttpAnswer answer;
    if (mHandler)
        answer = mHandler(req);
    else
        answer.body = req.uri;
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    if (answer.closeWithoutAnswer) return;
    if (answer.silent) {
        holdOpen(fd, 0, nullptr);
        return;
    }
    if (!answer.raw.empty()) {
        sendAll(fd, answer.raw);
        if (answer.keepOpen) {
            // The byte to trickle: the last one of the raw answer, over and over.
            const std::string more(1, answer.raw.back());
            holdOpen(fd, answer.trickleMs, [&] { sendAll(fd, more); });
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        return;
    }
    std::string out = "HTTP/1.0 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& f : answer.fields) out += f.first + ": " + f.second + "\r\n";
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += answer.body;
    sendAll(fd, out);
    if (answer.keepOpen) {
        holdOpen(fd, 0, nullptr);
        return;
    }
    ::shutdown(fd, SHUT_WR);
}

// Returns when the client closes or the server stops; bytes the client sends meanwhile are
// dropped. With tickMs 0 it only waits, in steps of 20 ms.
void cLoopbackHttpServer::holdOpen(int fd, int tickMs, const std::function<void()>& tick) {
    char buffer[256];
    while (!mStop.load()) {
        pollfd p;
        p.fd = fd;
        p.events = POLLIN;
        p.revents = 0;
        const int ready = ::poll(&p, 1, tickMs > 0 ? tickMs : 20);
        if (ready > 0) {
            if (::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) <= 0) return;  // the client is gone
        } else if (ready == 0 && tickMs > 0 && tick) {
            tick();
        }
    }
}

}  // namespace nettest
