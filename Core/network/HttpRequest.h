// HTTP/1.0 requests over SFML's TCP socket: a request holds host, port,
// method, URI parameters, header fields and body, sends on the calling thread
// or on a thread of its own, and reports an asynchronous completion on the
// main thread through the engine's first scheduled-call queue. The request on
// the wire is the one SFML's HTTP client sends; the exchange is our own, so
// that its time-out bounds all of it and a reply cut short is a failure.
#pragma once

#include "Core/FastDelegate.h"

#include <atomic>
#include <map>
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

    // host: a name or address, optionally with "http://" in front ("https://"
    // fails at send: there is no TLS client here) and ":port"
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

    // Status codes of the client's own, beside the server's.
    static constexpr int kStatusInvalidResponse = 1000;  // no HTTP answer, or one cut short
    static constexpr int kStatusConnectionFailed = 1001;  // no connection, or the time-out passed

    // Sends on the calling thread and waits for the answer (time-out in
    // seconds, 0 for none). The time-out bounds the whole exchange:
    // connecting, sending and the complete answer (resolving the host name
    // is the system's). Afterwards the state is Done and a response is
    // present, whatever its status. False only when refused (an asynchronous
    // send is under way).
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

    // The response's status: the server's, or kStatusInvalidResponse (no
    // HTTP answer, or a body that ends before its Content-Length or its last
    // chunk) or kStatusConnectionFailed (no connection, or the time-out
    // passed); 0 before any send and while one is under way. A failure has
    // an empty body.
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

    struct sResponse {
        int status = 0;
        std::string body;
    };

private:
    bool refuseWhileInProgress(const char* message) const;
    const sResponse* response() const;
    // The request as it goes on the wire.
    std::string requestText() const;
    // The sending thread's work: one request, one response.
    void run();
    void worker();

    std::atomic<int> mState{eState::Idle};
    bool mPost = false;
    std::map<std::string, std::string> mFields;  // names in lower case
    std::string mURI = "/";                      // built at each send
    std::string mHost;                           // as given to setURL, without the port
    unsigned short mPort = 0;                    // 0: port 80
    bool mSecure = false;                        // "https://": refused at send, no TLS here
    std::unique_ptr<sResponse> mResponse;
    std::string mBody;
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
