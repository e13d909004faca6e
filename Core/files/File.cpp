/*
 * Owns one malloc block for each file object and frees it on replacement or destruction.
 */
#include "Core/files/File.h"

#include <cstdlib>

namespace Orvo {

cFile::cFile() = default;

cFile::~cFile() { std::free(mData); }

void cFile::setData(void* data, unsigned size) {
    if (data != mData) std::free(mData);
    mData = static_cast<unsigned char*>(data);
    mSize = data ? size : 0;
}

}  // namespace Orvo
