// A tiny HTTP/1.x server for tests: it listens on 127.0.0.1 on an ephemeral
// port, serves one connection at a time on a thread of its own, records every
// request and answers from a handler (called on the server's thread).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

struct sHttpRequestSeen {
    std::string method;
    std::string uri;
    std::string version;
    std::map<std::string, std::string> fields;  // names in lower case
    std::vector<std::string> rawFieldLines;     // every header line as received
    std::string body;

    bool hasField(const std::string& lowerName) const { return fields.count(lowerName) != 0; }
    std::string field(const std::string& lowerName) const {
        auto it = fields.find(lowerName);
        return it == fields.end() ? std::string() : it->second;
    }
};

struct sHttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    int delayMs = 0;  // waits before answering
    bool closeWithoutAnswer = false;
    // Sent as it is in place of the answer above (status line, fields, body).
    std::string raw;
    // Keeps the connection open after the answer, until the client closes it
    // or the server stops.
    bool keepOpen = false;
    // Accepts the request and never answers (until the client closes or the server stops).
    bool silent = false;
    // With keepOpen: one more byte of `raw`'s last character every this many
    // milliseconds, an answer that never ends.
    int trickleMs = 0;
};

class cLoopbackHttpServer {
public:
    typedef std::function<sHttpAnswer(const sHttpRequestSeen&)> Handler;

    // Answers 200 with the request's URI as body when no handler is given.
    explicit cLoopbackHttpServer(Handler handler = Handler());
    ~cLoopbackHttpServer();
    cLoopbackHttpServer(const cLoopbackHttpServer&) = delete;
    cLoopbackHttpServer& operator=(const cLoopbackHttpServer&) = delete;

    bool ok() const { return mListen >= 0; }
    unsigned short port() const { return mPort; }
    // "127.0.0.1:port"
    std::string hostAndPort() const;

    std::vector<sHttpRequestSeen> requests() const;
    size_t requestCount() const;

    // A port on 127.0.0.1 that nothing listens on (bound, then closed).
    static unsigned short closedPort();

private:
    void serve();
    void handle(int fd);
    // Waits until the client closes the connection or the server stops; with
    // tickMs > 0, calls tick every tickMs milliseconds meanwhile.
    void holdOpen(int fd, int tickMs, const std::function<void()>& tick);

    Handler mHandler;
    int mListen = -1;
    unsigned short mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mMutex;
    std::vector<sHttpRequestSeen> mRequests;
    std::thread mThread;
};

}  // namespace nettest
