#pragma once

// Page thumbnails for scrubbing, from a disk cache under the metadata
// directory ("VKPDFThumbnails/<identifier>/<page>.png", pages from 1). A
// miss queues one render on the shared image queue and answers nothing;
// the render's notification follows on the main thread. All renders of one
// document are equal, so a new request replaces the one still waiting and
// fast scrubbing renders only the page asked last. A page that failed is
// remembered for the run (identifier, page and length), so a page that
// cannot be drawn costs one attempt and one notification, not one per ask.
//
// The cache is bounded: a document's set goes when the file model drops the
// document's caches (deleted or replaced), a set older than its document
// (rewritten in place under the same identifier) is drawn anew, and once
// the whole passes `MaximumCacheSize` the sets used least recently go first.
// The set being written stays, so one large document may pass the bound
// until another is viewed. The trim runs on the render's thread.

#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

class VKPDFDocument;

inline constexpr const char* VKPDFDocumentThumbnailImageDidUpdate = "VKPDFDocumentThumbnailImageDidUpdate";
inline constexpr const char* VKPDFDocumentPageNumberKey = "VKPDFDocumentPageNumberKey";

class VKPDFPageThumbnailManager {
public:
    static constexpr const char* DirectoryName = "VKPDFThumbnails";
    static constexpr uint64_t MaximumCacheSize = 64 * 1024 * 1024;

    // The one manager; its folder follows the application's current
    // metadata directory.
    static VKPDFPageThumbnailManager& sharedManager();

    // The cached thumbnail whose longer side is at least `length` pixels;
    // otherwise nothing, and a render is queued. An identifier that could
    // leave the folder (empty, "/", "..", NUL) gets nothing and queues
    // nothing. A thumbnail written before `documentModificationTime`
    // (nanoseconds since 1970) shows an older version of the file and is
    // drawn anew.
    std::shared_ptr<gfx::Image> thumbnailForDocument(const std::shared_ptr<VKPDFDocument>& document, uint32_t pageNumber,
        const std::string& identifier, float length, int64_t documentModificationTime = 0);
    // The file of a page's thumbnail, its folder made; empty for an
    // identifier refused as above.
    std::string thumbnailPathForDocument(uint32_t pageNumber, const std::string& identifier);
    std::string thumbnailsPath() const;

    static bool isSafeIdentifier(const std::string& identifier);

    // Drops a document's set; any thread.
    void removeThumbnailsForIdentifier(const std::string& identifier);
    // A render wrote `bytes` into the document's set: a new set, or enough
    // written since the last trim, trims the cache. On the render's thread.
    void thumbnailWritten(const std::string& identifier, uint64_t bytes);

    // The render's failures, remembered for the run.
    void noteFailure(const std::string& identifier, uint32_t pageNumber, float length);
    bool hasFailed(const std::string& identifier, uint32_t pageNumber, float length) const;
    // Forgets the failures and the sets seen this run (tests).
    void resetForTesting();

private:
    // Removes the sets used least recently, all but `keep`'s, until the
    // cache fits its bound.
    void trimCache(const std::string& keep);
    // Marks a set used (its folder's time) once a run, so that reading
    // counts for recency as writing does.
    void noteUse(const std::string& identifier, const std::string& folder);

    mutable std::mutex m_mutex;
    std::set<std::tuple<std::string, uint32_t, float>> m_failures;
    // The sets written and read this run, and the bytes written since the
    // last trim.
    std::set<std::string> m_written;
    std::set<std::string> m_used;
    uint64_t m_bytesSinceTrim = 0;
};
