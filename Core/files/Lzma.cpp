#include "Core/files/Lzma.h"

#include <lzma.h>

#include <cstdlib>
#include <cstring>

extern "C" int LzmaDecompress(const unsigned char* src, int srcLen, unsigned char* dst, int dstLen,
                              const unsigned char* props, int propsSize) {
    if (srcLen < 0 || dstLen < 0 || !props || propsSize < 5 || (!src && srcLen) || (!dst && dstLen)) return -1;
    if (dstLen == 0) return 0;

    lzma_filter filter;
    filter.id = LZMA_FILTER_LZMA1;
    filter.options = nullptr;
    if (lzma_properties_decode(&filter, nullptr, props, 5) != LZMA_OK) return -1;
    lzma_options_lzma* opt = static_cast<lzma_options_lzma*>(filter.options);
    // The decoder knows where the output ends, so a stream with or without
    // end marker stops exactly there. The dictionary never needs to be larger
    // than the output.
    filter.id = LZMA_FILTER_LZMA1EXT;
    opt->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*opt, static_cast<uint64_t>(dstLen));
    uint32_t dict =
        static_cast<uint32_t>(dstLen) < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(dstLen);
    if (opt->dict_size > dict) opt->dict_size = dict;

    lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&strm, filters);
    std::free(opt);
    if (ret != LZMA_OK) return -1;

    strm.next_in = src;
    strm.avail_in = static_cast<size_t>(srcLen);
    strm.next_out = dst;
    strm.avail_out = static_cast<size_t>(dstLen);
    do {
        ret = lzma_code(&strm, LZMA_FINISH);
    } while (ret == LZMA_OK && strm.avail_out != 0);
    // A full destination is success, whatever the decoder would say about the
    // rest of the stream.
    const bool full = strm.avail_out == 0;
    lzma_end(&strm);
    return full ? 0 : -1;
}

extern "C" void LzmaFree(void* p) { std::free(p); }
