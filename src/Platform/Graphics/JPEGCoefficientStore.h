#pragma once

// A multi-scan JPEG's coefficients (a progressive file's above all) kept in
// an unlinked temporary file instead of memory. libjpeg holds every
// coefficient of such a picture whatever the scale it decodes at (some
// 324 MB for 12,000 × 9,000 pixels at 4:2:0), reaching them only through
// its memory manager's virtual block arrays; the store puts its own
// methods there, keeping in memory a window of the rows last asked for
// (about a mebibyte an array) and the rest in the file, through the page
// cache. It is the decoder's: the file and the windows go with it, also
// when libjpeg jumped out of a failed decode.

#include "Platform/Core/Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct jpeg_common_struct;
struct jpeg_decompress_struct;

namespace gfx::codecs {

class JPEGCoefficientStore {
public:
    // Whole-image arrays of fewer bytes stay in libjpeg's own memory. The
    // file is no slower from there (a progressive 3 MP photo's 9 MB decoded
    // at 1/8 in 100 ms against 120-160 ms in memory, a 12 MP one's 36 MB in
    // 190-270 ms against 370-670 ms: the window stays in the processor's
    // cache), and several decodes at once stay small.
    static constexpr int64_t kThresholdBytes = int64_t(8) << 20;
    // Each array's window holds about this much (at least the rows one
    // access may ask for).
    static constexpr size_t kWindowBytes = size_t(1) << 20;

    // Its file goes in the program's temporary folder.
    JPEGCoefficientStore();
    ~JPEGCoefficientStore();
    JPEGCoefficientStore(const JPEGCoefficientStore&) = delete;
    JPEGCoefficientStore& operator=(const JPEGCoefficientStore&) = delete;

    // The bytes of coefficients libjpeg would hold for the whole picture of
    // a header just read: none for a file of one interleaved scan, which it
    // decodes a row of blocks at a time.
    static int64_t wholeImageBytes(const jpeg_decompress_struct& info);

    // Between jpeg_read_header and jpeg_start_decompress: takes over the
    // decoder's whole-image arrays when they come to the threshold or more,
    // refusing more than `limitBytes` of them (the file's size). Uses the
    // decoder's client_data. Answers whether it took them.
    bool takeOverIfLarge(jpeg_decompress_struct& info, int64_t limitBytes);

    // Tests: the threshold and window size in place of the constants (a
    // negative threshold restores both). Writes of the file fail with
    // core::FileTestHooks::failNextWrite.
    static void setLimitsForTesting(int64_t thresholdBytes, size_t windowBytes);

    // For the library's callbacks; each answers false (or null) on failure
    // with the library's message code in `failure()`.
    struct Array;
    Array* request(unsigned blocksPerRow, unsigned rows, unsigned maxAccess);
    bool realize();
    void* access(Array& array, unsigned start, unsigned count, bool writable);
    int failure() const { return m_failure; }
    const std::string& directory() const { return m_directory; }
    void (*libraryRealize)(jpeg_common_struct*) = nullptr;

private:
    // Writes the window's rows to their place in the file, or reads them
    // from it; false, with the failure kept, when the file would not.
    enum class Transfer { Write, Read };
    bool transferWindow(Array& array, Transfer transfer);

    std::string m_directory;
    core::Descriptor m_file;
    int64_t m_limitBytes = 0;
    int m_failure = 0;
    std::vector<std::unique_ptr<Array>> m_arrays;
};

} // namespace gfx::codecs
