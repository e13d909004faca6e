// HTTP requests over SFML's client: a request holds host, port, method, URI
// parameters, header fields and body, sends on the calling thread or on a
// thread of its own, and reports an asynchronous completion on the main thread
// through the engine's first scheduled-call queue.
#pragma once

#include "Core/FastDelegate.h"

#include <SFML/Network/Http.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Orvo {

class cEventQueue;
class cSmartPtrBase;

struct eHttpRequestMethod {
    enum Enum {
        Get = 0,
        Post = 1,  // any value other than Get sends a POST
    };
};

class cHttpRequest {
public:
    typedef fastdelegate::FastDelegate1<cHttpRequest*, void> DoneDelegate;

    struct eState {
        enum Enum {
            Idle = 0,        // never sent
            InProgress = 1,  // an asynchronous send is under way
            Done = 2,        // a response is present
        };
    };

    // The length of a signature: 32 lowercase hexadecimal characters (MD5).
    static constexpr unsigned kSignatureLength = 32;
    // The signature covers at most this many bytes of the end of the body.
    static constexpr unsigned kSignedBodyTail = 64;

    // Idle, a GET of "/" with an empty body, no parameters, no response.
    cHttpRequest();
    // Waits for a sending thread that is past its last access to the request
    // and takes a scheduled completion check off the first queue. Main thread.
    ~cHttpRequest();
    cHttpRequest(const cHttpRequest&) = delete;
    cHttpRequest& operator=(const cHttpRequest&) = delete;

    // Every setter below is refused (logged, false) while an asynchronous send
    // is under way, and refuses text that could break the request apart.

    // host: a name or address, optionally with "http://" in front and ":port"
    // behind (used when port is 0). uri: the path that parameters are appended
    // to ("/" is put in front when missing, blanks are sent as %20); control
    // characters are refused. port 0: the port of the host text, else 80.
    bool setURL(const char* host, const char* uri, int port, eHttpRequestMethod::Enum method);
    // Appends a URI parameter; name and value are percent-encoded at each send.
    bool addParam(const char* name, const char* value);
    // The value of the first parameter of that name, or null; valid until the
    // parameters change.
    const char* getParam(const char* name) const;
    // Sets a header field (field names are not case-sensitive). Names with
    // blanks, colons or control characters and values with control
    // characters other than tab are refused.
    bool setField(const char* name, const char* value);
    // The request body: length bytes of data (null with length 0 for none).
    bool setBody(const char* data, unsigned length);
    // Appends the parameter "sgn": the MD5 of every parameter value so far (in
    // order, no separators), the key, and the last min(64, body length) body bytes.
    bool addSignature(const char* key);

    // Sends on the calling thread and waits for the answer (time-out in
    // seconds, 0 for none; SFML applies it to connecting). Afterwards the state
    // is Done and a response is present, whatever its status. False only when
    // refused (an asynchronous send is under way).
    bool send(float timeout);
    // Main thread. Starts the send on a thread of its own and returns at once.
    // With a handler, the handler gets the request on the main thread once the
    // response is present, and the request is deleted right after it (unless
    // the handler sent it again); without one, the request is deleted on the
    // main thread after the send. From a true return on, the request belongs to
    // this mechanism: the caller neither changes nor deletes it. False (the
    // request stays the caller's) when a send is under way, when there is no
    // engine object, or when no thread could be started.
    bool sendAsync(DoneDelegate onDone, float timeout);

    // The response's status as SFML gives it (1000 invalid response, 1001
    // connection failed), 0 before any send and while one is under way.
    int getResponseStatus() const;
    // The body bytes (valid as long as the request and its response), null before any send.
    const char* getResponseBody() const;
    unsigned getResponseBodySize() const;

    // The scheduled completion check: once the state is Done, takes itself
    // off the queue, calls the handler and deletes the request.
    void pollFinish(float dt, cSmartPtrBase* parameter);

    eState::Enum getState() const { return static_cast<eState::Enum>(mState.load(std::memory_order_acquire)); }
    // The URI the next send will request: the base URI and the encoded parameters.
    std::string buildURI() const;

    // Percent-encodes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~").
    static std::string encode(const char* text);

private:
    bool refuseWhileInProgress(const char* message) const;
    const sf::Http::Response* response() const;
    // The sending thread's work: one request, one response.
    void run();
    void worker();

    std::atomic<int> mState{eState::Idle};
    sf::Http::Request mRequest;
    std::string mHost;         // as given to setURL, without the port
    unsigned short mPort = 0;  // 0: the default of the host's scheme
    std::unique_ptr<sf::Http::Response> mResponse;
    std::string mBody;  // also kept here: the SFML request cannot be read back
    std::string mBaseURI = "/";
    std::vector<std::string> mParams;  // name, value, name, value ... in the order added
    DoneDelegate mOnDone;
    std::unique_ptr<std::thread> mThread;  // the sending thread of the latest sendAsync
    float mTimeout = 0.0f;
    cEventQueue* mQueue = nullptr;  // the engine's first queue, taken on the main thread at sendAsync
    bool mScheduled = false;        // pollFinish is on mQueue
    unsigned mAsyncSends = 0;       // asynchronous sends started, so a handler's own send is seen
};

}  // namespace Orvo
