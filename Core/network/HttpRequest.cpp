#include "Core/network/HttpRequest.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/MD5.h"
#include "Core/loop/EventQueue.h"

#include <cmath>
#include <cstring>
#include <system_error>

namespace Orvo {

namespace {

const char* const kInProgress = "Cannot set while request is in progress";
const char* const kParamInProgress = "Cannot add param while request is in progress";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Splits "[scheme://]name[:port][/]" into the part SFML resolves and the port.
// False when the port text is not a port.
bool splitHost(const std::string& text, std::string& host, int& port) {
    host = text;
    port = 0;
    size_t start = 0;
    if (host.compare(0, 7, "http://") == 0)
        start = 7;
    else if (host.compare(0, 8, "https://") == 0)
        start = 8;
    if (host.size() > start && host.back() == '/') host.pop_back();
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || colon < start) return true;
    const std::string digits = host.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    host.erase(colon);
    port = value;
    return true;
}

}  // namespace

cHttpRequest::cHttpRequest() {
    mRequest.setMethod(sf::Http::Request::Get);
    mRequest.setUri("/");
    mRequest.setBody("");
}

cHttpRequest::~cHttpRequest() {
    if (getState() == eState::InProgress) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest deleted while its send is in progress");
    }
    // The thread has published its last access (or is about to end): joining
    // costs nothing and leaves no thread running over a freed request.
    if (mThread && mThread->joinable()) mThread->join();
    mThread.reset();
    if (mScheduled && cGameEngine::getSingleton() && &cGameEngine::getSingleton()->getFirstQueue() == mQueue) {
        mQueue->unSchedule(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish));
    }
    mScheduled = false;
}

bool cHttpRequest::refuseWhileInProgress(const char* message) const {
    if (getState() != eState::InProgress) return false;
    cLogger::logInternal(eLogSeverity::CodeError, "%s", message);
    return true;
}

bool cHttpRequest::setURL(const char* host, const char* uri, int port, eHttpRequestMethod::Enum method) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!host || !*host) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: no host");
        return false;
    }
    for (const char* p = host; *p; ++p) {
        if (isControl(static_cast<unsigned char>(*p)) || *p == ' ') {
            cLogger::logInternal(eLogSeverity::CodeError,
                                 "cHttpRequest: refused a host with blanks or control characters");
            return false;
        }
    }
    const char* path = uri ? uri : "";
    for (const char* p = path; *p; ++p) {
        if (isControl(static_cast<unsigned char>(*p))) {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused a URI with control characters");
            return false;
        }
    }
    std::string name;
    int hostPort = 0;
    if (!splitHost(host, name, hostPort) || port < 0 || port > 65535) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused the port of %s", host);
        return false;
    }
    mHost = name;
    mPort = static_cast<unsigned short>(port != 0 ? port : hostPort);
    mBaseURI = path;
    mRequest.setMethod(method == eHttpRequestMethod::Get ? sf::Http::Request::Get : sf::Http::Request::Post);
    return true;
}

bool cHttpRequest::addParam(const char* name, const char* value) {
    if (refuseWhileInProgress(kParamInProgress)) return false;
    mParams.emplace_back(name ? name : "");
    mParams.emplace_back(value ? value : "");
    return true;
}

const char* cHttpRequest::getParam(const char* name) const {
    if (!name) return nullptr;
    for (size_t i = 0; i + 1 < mParams.size(); i += 2) {
        if (mParams[i] == name) return mParams[i + 1].c_str();
    }
    return nullptr;
}

bool cHttpRequest::setField(const char* name, const char* value) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!name || !*name) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: a header field needs a name");
        return false;
    }
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isControl(c) || c == ' ' || c == ':') {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused a header field name");
            return false;
        }
    }
    const char* text = value ? value : "";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isControl(c) && c != '\t') {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused the value of header field %s", name);
            return false;
        }
    }
    mRequest.setField(name, text);
    return true;
}

bool cHttpRequest::setBody(const char* data, unsigned length) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!data && length != 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: a body of %u bytes without data", length);
        return false;
    }
    mBody.assign(data ? data : "", length);
    mRequest.setBody(mBody);
    return true;
}

bool cHttpRequest::addSignature(const char* key) {
    if (refuseWhileInProgress(kParamInProgress)) return false;
    MD5 digest;
    for (size_t i = 1; i < mParams.size(); i += 2) digest.update(mParams[i].data(), mParams[i].size());
    if (key) digest.update(key, std::strlen(key));
    const std::string& body = mBody;
    const size_t tail = body.size() < kSignedBodyTail ? body.size() : kSignedBodyTail;
    if (tail) digest.update(body.data() + body.size() - tail, tail);
    mParams.emplace_back("sgn");
    mParams.emplace_back(digest.finalize().hexdigest());
    return true;
}

std::string cHttpRequest::encode(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string cHttpRequest::buildURI() const {
    std::string uri;
    if (mBaseURI.empty() || mBaseURI[0] != '/') uri = "/";
    // The base path is sent as given but for blanks, which would end the request line.
    for (char c : mBaseURI) {
        if (c == ' ')
            uri += "%20";
        else
            uri += c;
    }
    for (size_t i = 0; i + 1 < mParams.size(); i += 2) {
        uri += i == 0 ? '?' : '&';
        uri += encode(mParams[i].c_str());
        uri += '=';
        uri += encode(mParams[i + 1].c_str());
    }
    return uri;
}

void cHttpRequest::run() {
    std::unique_ptr<sf::Http::Response> response;
    try {
        sf::Http http;
        http.setHost(mHost, mPort);
        const float timeout = std::isfinite(mTimeout) && mTimeout > 0.0f ? mTimeout : 0.0f;
        response.reset(new sf::Http::Response(http.sendRequest(mRequest, sf::seconds(timeout))));
    } catch (...) {
        // Out of memory inside the client: report a failed connection.
        response.reset(new (std::nothrow) sf::Http::Response());
    }
    mResponse = std::move(response);
}

bool cHttpRequest::send(float timeout) {
    if (refuseWhileInProgress(kInProgress)) return false;
    mRequest.setUri(buildURI());
    mTimeout = timeout;
    mResponse.reset();
    run();
    mState.store(eState::Done, std::memory_order_release);
    return true;
}

bool cHttpRequest::sendAsync(DoneDelegate onDone, float timeout) {
    if (refuseWhileInProgress(kInProgress)) return false;
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: no engine to report the completion to");
        return false;
    }
    // A thread of an earlier send is past its last access to the request.
    if (mThread && mThread->joinable()) mThread->join();
    mThread.reset();

    mRequest.setUri(buildURI());
    mTimeout = timeout;
    mOnDone = onDone;
    mQueue = &engine->getFirstQueue();
    mResponse.reset();
    const int previous = mState.exchange(eState::InProgress, std::memory_order_acq_rel);
    try {
        mThread.reset(new std::thread(&cHttpRequest::worker, this));
    } catch (...) {
        mThread.reset();
        mState.store(previous, std::memory_order_release);
        mOnDone.clear();
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: cannot start a thread for the request");
        return false;
    }
    ++mAsyncSends;
    if (!mOnDone.empty() && !mScheduled) {
        mQueue->scheduleNonManaged(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish), 0.0f, false,
                                   nullptr);
        mScheduled = true;
    }
    return true;
}

void cHttpRequest::worker() {
    run();
    if (mOnDone.empty()) {
        // Deleted on the main thread, whose destructor may touch the queue.
        cEventQueue* queue = mQueue;
        cHttpRequest* self = this;
        mState.store(eState::Done, std::memory_order_release);
        queue->runOnMainThread([self]() { delete self; });
        return;
    }
    // The last access to the request on this thread.
    mState.store(eState::Done, std::memory_order_release);
}

void cHttpRequest::pollFinish(float, cSmartPtrBase*) {
    if (getState() != eState::Done) return;
    if (mScheduled && mQueue) mQueue->unSchedule(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish));
    mScheduled = false;
    DoneDelegate onDone = mOnDone;
    mOnDone.clear();
    const unsigned sends = mAsyncSends;
    if (!onDone.empty()) onDone(this);
    // The handler may have sent the request again: it then belongs to that
    // send, even when the answer is already in (the state alone cannot tell).
    if (mAsyncSends != sends) return;
    delete this;
}

// While a send is under way the response belongs to the sending thread.
const sf::Http::Response* cHttpRequest::response() const {
    return getState() == eState::InProgress ? nullptr : mResponse.get();
}

int cHttpRequest::getResponseStatus() const {
    const sf::Http::Response* r = response();
    return r ? static_cast<int>(r->getStatus()) : 0;
}

const char* cHttpRequest::getResponseBody() const {
    const sf::Http::Response* r = response();
    return r ? r->getBody().data() : nullptr;
}

unsigned cHttpRequest::getResponseBodySize() const {
    const sf::Http::Response* r = response();
    return r ? static_cast<unsigned>(r->getBody().size()) : 0;
}

}  // namespace Orvo
