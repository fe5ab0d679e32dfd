#include "Platform/Graphics/JPEGCoefficientStore.h"

#include "Platform/Core/Descriptor.h"
#include "Platform/Core/Paths.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace gfx::codecs {

struct JPEGCoefficientStore::Array {
    unsigned blocksPerRow = 0;
    unsigned rows = 0;
    unsigned maxAccess = 0;
    size_t rowBytes = 0;
    int64_t offset = 0; // in the file
    unsigned windowRows = 0;
    // The rows the window holds now.
    unsigned first = 0;
    unsigned count = 0;
    bool dirty = false;
    std::vector<JCOEF> blocks;
    std::vector<JBLOCKROW> rowPointers;
};

namespace {

std::atomic<int64_t> testThreshold { -1 };
std::atomic<size_t> testWindowBytes { 0 };

JPEGCoefficientStore& storeOf(j_common_ptr info)
{
    return *static_cast<JPEGCoefficientStore*>(info->client_data);
}

// The library's callbacks. A failure leaves by the error manager's jump
// from here, a frame with nothing to destroy.
jvirt_barray_ptr requestStoredArray(j_common_ptr info, int pool, boolean, JDIMENSION blocksPerRow,
    JDIMENSION rows, JDIMENSION maxAccess)
{
    if (pool != JPOOL_IMAGE)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    return reinterpret_cast<jvirt_barray_ptr>(storeOf(info).request(blocksPerRow, rows, maxAccess));
}

void realizeStoredArrays(j_common_ptr info)
{
    auto& store = storeOf(info);
    store.libraryRealize(info);
    if (!store.realize()) {
        if (store.failure() == JERR_TFILE_CREATE)
            ERREXITS(info, JERR_TFILE_CREATE, store.directory().c_str());
        ERREXIT1(info, store.failure(), 0);
    }
}

JBLOCKARRAY accessStoredArray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
    boolean writable)
{
    auto& store = storeOf(info);
    void* rows = store.access(*reinterpret_cast<JPEGCoefficientStore::Array*>(array), start, count, writable);
    if (!rows)
        ERREXIT(info, store.failure());
    return static_cast<JBLOCKARRAY>(rows);
}

} // namespace

JPEGCoefficientStore::JPEGCoefficientStore() = default;

JPEGCoefficientStore::~JPEGCoefficientStore() = default;

void JPEGCoefficientStore::setLimitsForTesting(int64_t thresholdBytes, size_t windowBytes)
{
    testThreshold = thresholdBytes;
    testWindowBytes = thresholdBytes < 0 ? 0 : windowBytes;
}

int64_t JPEGCoefficientStore::wholeImageBytes(const jpeg_decompress_struct& info)
{
    // The coefficient controller keeps whole-image arrays for a file of
    // several scans, each component's rounded up to whole MCUs.
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    int64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        int64_t columns = (int64_t(component.width_in_blocks) + component.h_samp_factor - 1)
            / component.h_samp_factor * component.h_samp_factor;
        int64_t rows = (int64_t(component.height_in_blocks) + component.v_samp_factor - 1)
            / component.v_samp_factor * component.v_samp_factor;
        bytes += columns * rows * int64_t(sizeof(JBLOCK));
    }
    return bytes;
}

bool JPEGCoefficientStore::takeOverIfLarge(jpeg_decompress_struct& info, int64_t limitBytes)
{
    int64_t threshold = testThreshold >= 0 ? testThreshold.load() : kThresholdBytes;
    int64_t bytes = wholeImageBytes(info);
    if (bytes == 0 || bytes < threshold)
        return false;
    m_limitBytes = limitBytes;
    info.client_data = this;
    libraryRealize = info.mem->realize_virt_arrays;
    info.mem->request_virt_barray = requestStoredArray;
    info.mem->realize_virt_arrays = realizeStoredArrays;
    info.mem->access_virt_barray = accessStoredArray;
    return true;
}

JPEGCoefficientStore::Array* JPEGCoefficientStore::request(unsigned blocksPerRow, unsigned rows, unsigned maxAccess)
{
    auto array = std::make_unique<Array>();
    array->blocksPerRow = std::max(blocksPerRow, 1u);
    array->rows = rows;
    array->maxAccess = std::max(maxAccess, 1u);
    array->rowBytes = size_t(array->blocksPerRow) * sizeof(JBLOCK);
    m_arrays.push_back(std::move(array));
    return m_arrays.back().get();
}

bool JPEGCoefficientStore::realize()
{
    size_t windowBytes = testThreshold >= 0 ? testWindowBytes.load() : kWindowBytes;
    int64_t total = 0;
    for (auto& array : m_arrays) {
        array->offset = total;
        total += int64_t(array->rowBytes) * array->rows;
        if (total > m_limitBytes) {
            m_failure = JERR_OUT_OF_MEMORY;
            return false;
        }
    }
    if (m_directory.empty())
        m_directory = core::paths::temporaryDirectory();
    if (!m_file.isValid())
        m_file = core::makeUnlinkedFile(m_directory, "coefficients");
    if (!m_file.isValid()) {
        m_failure = JERR_TFILE_CREATE;
        return false;
    }
    // Unwritten blocks read back as zeros, as the library asks of its
    // coefficient arrays.
    if (::ftruncate(m_file.get(), off_t(total)) != 0) {
        m_failure = JERR_TFILE_WRITE;
        return false;
    }
    for (auto& array : m_arrays) {
        unsigned rows = unsigned(std::max<size_t>(array->maxAccess, windowBytes / array->rowBytes));
        array->windowRows = std::min(rows, std::max(array->rows, array->maxAccess));
        array->blocks.resize(size_t(array->windowRows) * array->rowBytes / sizeof(JCOEF));
        array->rowPointers.resize(array->windowRows);
        for (unsigned row = 0; row < array->windowRows; ++row)
            array->rowPointers[row]
                = reinterpret_cast<JBLOCKROW>(array->blocks.data() + size_t(row) * array->rowBytes / sizeof(JCOEF));
        array->first = 0;
        array->count = 0;
        array->dirty = false;
    }
    return true;
}

void* JPEGCoefficientStore::access(Array& array, unsigned start, unsigned count, bool writable)
{
    if (count > array.maxAccess || start > array.rows || count > array.rows - start || array.windowRows == 0) {
        m_failure = JERR_BAD_VIRTUAL_ACCESS;
        return nullptr;
    }
    if (start < array.first || start + count > array.first + array.count) {
        if (array.dirty && !transferWindow(array, Transfer::Write))
            return nullptr;
        array.dirty = false;
        // Forward from the row asked for, or back so that the window ends
        // with the rows asked for; never past the last row.
        unsigned end = start + count;
        unsigned first = start > array.first ? start : (end > array.windowRows ? end - array.windowRows : 0);
        if (array.rows >= array.windowRows)
            first = std::min(first, array.rows - array.windowRows);
        array.first = first;
        array.count = std::min(array.windowRows, array.rows - first);
        if (!transferWindow(array, Transfer::Read))
            return nullptr;
    }
    if (writable)
        array.dirty = true;
    return array.rowPointers.data() + (start - array.first);
}

bool JPEGCoefficientStore::transferWindow(Array& array, Transfer transfer)
{
    // The file has its whole size from the start: a read ends early only
    // when something else cut it.
    const uint64_t offset = uint64_t(array.offset) + uint64_t(array.first) * array.rowBytes;
    const size_t length = size_t(array.count) * array.rowBytes;
    const bool done = transfer == Transfer::Write ? core::writeAt(m_file.get(), array.blocks.data(), length, offset)
                                                  : core::readAt(m_file.get(), array.blocks.data(), length, offset);
    if (!done)
        m_failure = transfer == Transfer::Write ? JERR_TFILE_WRITE : JERR_TFILE_READ;
    return done;
}

} // namespace gfx::codecs
