// Values of ours that the file layer mixes into its formats: the masking word
// of data packages, the digest suffix and default digest key of the config
// store, and the cap on unpacked sizes read from a package. Built-in
// defaults; an application or tool may change them before it opens a package
// or creates its config store. None of them is ever logged.
#pragma once

#include <cstdint>
#include <string>

namespace Orvo {

struct sFileSettings {
    static constexpr uint32_t kDefaultPackageMask = 0x6B2E9D53u;
    static constexpr const char* kDefaultDigestSuffix = "v3Hq8Tz1";            // 8 ASCII bytes
    static constexpr const char* kDefaultDigestKey = "Rk7QpW2mXv9LcT4sNb6Hz";  // 21 alphanumerics
    static constexpr uint32_t kDefaultMaxUnpackedSize = 64u * 1024u * 1024u;

    uint32_t packageMask = kDefaultPackageMask;          // XORed into the first words of masked blocks
    std::string digestSuffix = kDefaultDigestSuffix;     // appended to every config digest
    std::string digestKey = kDefaultDigestKey;           // for stores created without a key of their own
    uint32_t maxUnpackedSize = kDefaultMaxUnpackedSize;  // bytes; larger unpacked tables or entries are refused
};

// The process's settings (main thread only).
sFileSettings& fileSettings();

}  // namespace Orvo
