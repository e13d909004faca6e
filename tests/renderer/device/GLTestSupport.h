// Test harness for the render device: a real GLES2 context (host_egl), a
// device initialised on it, and seams on the GL dispatch table to count GL
// calls and to give the device other strings and limits than Mesa's.
#pragma once

#include "host/egl/EglContext.h"
#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/GLDispatch.h"
#include "renderer/device/RenderDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gltest {

enum FuncId {
#define GLTEST_ID(name) id_##name,
    H3D_GL_CORE_FUNCS(GLTEST_ID)
#undef GLTEST_ID
        kNumFuncs
};

inline const char* const kFuncNames[kNumFuncs] = {
#define GLTEST_NAME(name) "gl" #name,
    H3D_GL_CORE_FUNCS(GLTEST_NAME)
#undef GLTEST_NAME
};

inline int gCounts[kNumFuncs];
inline h3dGL::Dispatch gForward;  // what the counters call on

template <auto Member, int Id>
struct CountingEntry;
template <typename R, typename... A, R (*h3dGL::Dispatch::*Member)(A...), int Id>
struct CountingEntry<Member, Id> {
    static R call(A... args) {
        ++gCounts[Id];
        return (gForward.*Member)(args...);
    }
};

// Counts every GL call made through the dispatch table while it lives,
// forwarding to whatever the table held when it was made.
class GLCallCounter {
public:
    GLCallCounter() {
        gForward = h3dGL::gl;
        _saved = h3dGL::gl;
        reset();
#define GLTEST_INSTALL(name) h3dGL::gl.name = &CountingEntry<&h3dGL::Dispatch::name, id_##name>::call;
        H3D_GL_CORE_FUNCS(GLTEST_INSTALL)
#undef GLTEST_INSTALL
    }
    ~GLCallCounter() { h3dGL::gl = _saved; }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    void reset() {
        for (int& count : gCounts) count = 0;
    }
    // Calls of one function, by its GL name ("glDrawElements").
    int count(const std::string& name) const {
        for (int i = 0; i < kNumFuncs; ++i) {
            if (name == kFuncNames[i]) return gCounts[i];
        }
        ADD_FAILURE() << "no GL function " << name << " in the dispatch table";
        return 0;
    }
    int total() const {
        int sum = 0;
        for (int count : gCounts) sum += count;
        return sum;
    }
    // "glBindBuffer x2, glDrawElements x1": for assertion messages.
    std::string summary() const {
        std::string text;
        for (int i = 0; i < kNumFuncs; ++i) {
            if (gCounts[i] == 0) continue;
            if (!text.empty()) text += ", ";
            text += std::string(kFuncNames[i]) + " x" + std::to_string(gCounts[i]);
        }
        return text.empty() ? "no calls" : text;
    }

private:
    h3dGL::Dispatch _saved;
};

// Replaces what glGetString and glGetIntegerv answer for chosen names;
// everything else goes to the real driver.
class GLQueryOverride {
public:
    GLQueryOverride() {
        _saved = h3dGL::gl;
        sForward = h3dGL::gl;
        sStrings.clear();
        sIntegers.clear();
        h3dGL::gl.GetString = &getString;
        h3dGL::gl.GetIntegerv = &getIntegerv;
    }
    ~GLQueryOverride() { h3dGL::gl = _saved; }
    GLQueryOverride(const GLQueryOverride&) = delete;
    GLQueryOverride& operator=(const GLQueryOverride&) = delete;

    // A null text makes glGetString return null for that name.
    void setString(GLenum name, const char* text) {
        sStrings[name] = text != nullptr ? std::string(text) : kNullMarker;
    }
    void setInteger(GLenum name, GLint value) { sIntegers[name] = value; }

private:
    static const GLubyte* GL_APIENTRY getString(GLenum name) {
        auto it = sStrings.find(name);
        if (it == sStrings.end()) return sForward.GetString(name);
        if (it->second == kNullMarker) return nullptr;
        return reinterpret_cast<const GLubyte*>(it->second.c_str());
    }
    static void GL_APIENTRY getIntegerv(GLenum name, GLint* data) {
        auto it = sIntegers.find(name);
        if (it == sIntegers.end()) {
            sForward.GetIntegerv(name, data);
            return;
        }
        *data = it->second;
    }

    static inline const std::string kNullMarker = std::string("\x01null", 5);
    static inline std::map<GLenum, std::string> sStrings;
    static inline std::map<GLenum, GLint> sIntegers;
    static inline h3dGL::Dispatch sForward;
    h3dGL::Dispatch _saved;
};

// A 64x64 ES 2 context current on this thread and the renderer's services;
// `initDevice` makes gRDI on it.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create(64, 64)) << context.error();
        Heron3D::Modules::log();
    }
    void TearDown() override {
        Heron3D::gRDI = nullptr;
        device.reset();
        h3dGL::gl = h3dGL::direct();
        Heron3D::Modules::releaseServices();
        Heron3D::Modules::getError();
        context.destroy();
    }

    bool initDevice() {
        device.reset(new Heron3D::RenderDevice());
        Heron3D::gRDI = device.get();
        return device->init();
    }

    std::vector<std::string> logMessages() {
        std::vector<std::string> out;
        Heron3D::LogMessage m;
        while (Heron3D::Modules::log().getMessage(m)) out.push_back(m.text);
        return out;
    }
    bool logged(const std::string& text) {
        for (const std::string& m : logMessages()) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hostegl::EglContext context;
    std::unique_ptr<Heron3D::RenderDevice> device;
};

}  // namespace gltest
