#include "Platform/PDF/RendererFonts.h"

#include <atomic>
#include <cairo.h>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Recursive: FreeType's own entry points may call each other.
std::recursive_mutex& rendererFacesMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The library's own entry point of that name (the next definition after
// this program's).
template<typename Function> Function libraryEntry(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The scaled fonts renderer draws made or drew with, each held once, and
// the lock every such draw holds shared: they are let go only while no draw
// runs (`releaseHeldFonts()`).
struct KeptFonts {
    std::shared_mutex drawing;
    std::mutex mutex;
    std::unordered_set<cairo_scaled_font_t*> fonts;
    // Moves on as they are let go.
    std::atomic<uint64_t> generation { 0 };
};

KeptFonts& keptFonts()
{
    static KeptFonts* kept = new KeptFonts;
    return *kept;
}

thread_local bool rendererDrawing = false;
// The kept fonts this thread has seen kept, of `keptGeneration`: a glyph
// run with one of them takes no lock.
thread_local std::unordered_set<cairo_scaled_font_t*> keptSeen;
thread_local uint64_t keptGeneration = 0;

// Kept fonts past which `manyRendererFontsKept()`.
constexpr size_t kKeptFontsLetGo = 256;

void keepFont(cairo_scaled_font_t* font)
{
    if (!rendererDrawing || !font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
        return;
    KeptFonts& kept = keptFonts();
    uint64_t generation = kept.generation.load();
    if (generation != keptGeneration) {
        keptSeen.clear();
        keptGeneration = generation;
    }
    if (!keptSeen.insert(font).second)
        return;
    std::lock_guard lock(kept.mutex);
    if (kept.fonts.insert(font).second)
        cairo_scaled_font_reference(font);
}

// The font a renderer draw's glyphs on `cairo` are about to use.
void keepDrawnFont(cairo_t* cairo)
{
    if (rendererDrawing)
        keepFont(cairo_get_scaled_font(cairo));
}

// Lets the kept fonts go unless a renderer draw runs.
void letGoOfKeptFonts()
{
    KeptFonts& kept = keptFonts();
    std::unique_lock drawing(kept.drawing, std::try_to_lock);
    if (!drawing)
        return;
    std::unordered_set<cairo_scaled_font_t*> fonts;
    {
        std::lock_guard lock(kept.mutex);
        fonts.swap(kept.fonts);
        ++kept.generation;
    }
    for (cairo_scaled_font_t* font : fonts)
        cairo_scaled_font_destroy(font);
}

} // namespace

extern "C" {

// cairo's entry points through which the renderer makes scaled fonts and
// draws glyphs with them: the fonts are kept while renderer documents draw.
cairo_scaled_font_t* cairo_scaled_font_create(cairo_font_face_t* face, const cairo_matrix_t* matrix, const cairo_matrix_t* ctm,
    const cairo_font_options_t* options)
{
    static auto next = libraryEntry<decltype(&cairo_scaled_font_create)>("cairo_scaled_font_create");
    cairo_scaled_font_t* font = next(face, matrix, ctm, options);
    keepFont(font);
    return font;
}

void cairo_show_glyphs(cairo_t* cairo, const cairo_glyph_t* glyphs, int count)
{
    static auto next = libraryEntry<decltype(&cairo_show_glyphs)>("cairo_show_glyphs");
    keepDrawnFont(cairo);
    next(cairo, glyphs, count);
}

void cairo_show_text_glyphs(cairo_t* cairo, const char* text, int length, const cairo_glyph_t* glyphs, int count,
    const cairo_text_cluster_t* clusters, int clusterCount, cairo_text_cluster_flags_t flags)
{
    static auto next = libraryEntry<decltype(&cairo_show_text_glyphs)>("cairo_show_text_glyphs");
    keepDrawnFont(cairo);
    next(cairo, text, length, glyphs, count, clusters, clusterCount, flags);
}

void cairo_glyph_path(cairo_t* cairo, const cairo_glyph_t* glyphs, int count)
{
    static auto next = libraryEntry<decltype(&cairo_glyph_path)>("cairo_glyph_path");
    keepDrawnFont(cairo);
    next(cairo, glyphs, count);
}

FT_Error FT_New_Memory_Face(FT_Library library, const FT_Byte* base, FT_Long size, FT_Long index, FT_Face* face)
{
    static auto next = libraryEntry<decltype(&FT_New_Memory_Face)>("FT_New_Memory_Face");
    std::lock_guard lock(rendererFacesMutex());
    return next(library, base, size, index, face);
}

FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face)
{
    static auto next = libraryEntry<decltype(&FT_New_Face)>("FT_New_Face");
    std::lock_guard lock(rendererFacesMutex());
    return next(library, path, index, face);
}

FT_Error FT_Open_Face(FT_Library library, const FT_Open_Args* args, FT_Long index, FT_Face* face)
{
    static auto next = libraryEntry<decltype(&FT_Open_Face)>("FT_Open_Face");
    std::lock_guard lock(rendererFacesMutex());
    return next(library, args, index, face);
}

FT_Error FT_Reference_Face(FT_Face face)
{
    static auto next = libraryEntry<decltype(&FT_Reference_Face)>("FT_Reference_Face");
    std::lock_guard lock(rendererFacesMutex());
    return next(face);
}

FT_Error FT_Done_Face(FT_Face face)
{
    static auto next = libraryEntry<decltype(&FT_Done_Face)>("FT_Done_Face");
    std::lock_guard lock(rendererFacesMutex());
    return next(face);
}

} // extern "C"

namespace pdf::detail {

bool rendererFacesGuarded()
{
    static const bool guarded = [] {
        struct Entry {
            const char* name;
            void* own;
        };
        const Entry entries[] = {
            { "FT_New_Memory_Face", reinterpret_cast<void*>(&FT_New_Memory_Face) },
            { "FT_New_Face", reinterpret_cast<void*>(&FT_New_Face) },
            { "FT_Open_Face", reinterpret_cast<void*>(&FT_Open_Face) },
            { "FT_Reference_Face", reinterpret_cast<void*>(&FT_Reference_Face) },
            { "FT_Done_Face", reinterpret_cast<void*>(&FT_Done_Face) },
            { "cairo_scaled_font_create", reinterpret_cast<void*>(&cairo_scaled_font_create) },
            { "cairo_show_glyphs", reinterpret_cast<void*>(&cairo_show_glyphs) },
            { "cairo_show_text_glyphs", reinterpret_cast<void*>(&cairo_show_text_glyphs) },
            { "cairo_glyph_path", reinterpret_cast<void*>(&cairo_glyph_path) },
        };
        for (const Entry& entry : entries) {
            if (dlsym(RTLD_DEFAULT, entry.name) != entry.own)
                return false;
        }
        return true;
    }();
    return guarded;
}

void drawWithRendererFonts(cairo_t* cairo, const std::function<void()>& draw)
{
    // Cairo holds a scaled font's lock while it measures a run of glyphs and
    // while it draws them: draws sharing the scaled fonts of a system font
    // would wait on each other. Each draw at once takes a subpixel order of
    // its own, which keys cairo's fonts but which only subpixel antialiasing
    // reads (the same pixels); a sixth draw at once shares the first's.
    static std::atomic<unsigned> orders { 0 };
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cairo, options);
    unsigned taken = 0;
    cairo_antialias_t antialias = cairo_font_options_get_antialias(options);
    if (antialias != CAIRO_ANTIALIAS_SUBPIXEL && antialias != CAIRO_ANTIALIAS_BEST) {
        for (int order = CAIRO_SUBPIXEL_ORDER_DEFAULT; order <= CAIRO_SUBPIXEL_ORDER_VBGR; ++order) {
            unsigned bit = 1u << order;
            if (!(orders.fetch_or(bit) & bit)) {
                taken = bit;
                cairo_font_options_set_subpixel_order(options, cairo_subpixel_order_t(order));
                cairo_set_font_options(cairo, options);
                break;
            }
        }
    }
    cairo_font_options_destroy(options);
    {
        std::shared_lock drawing(keptFonts().drawing);
        rendererDrawing = true;
        draw();
        rendererDrawing = false;
    }
    orders.fetch_and(~taken);
}

bool manyRendererFontsKept()
{
    std::lock_guard lock(keptFonts().mutex);
    return keptFonts().fonts.size() > kKeptFontsLetGo;
}

void releaseHeldFonts()
{
    letGoOfKeptFonts();
    // Making and letting go as many fonts never made before, and one more,
    // pushes them all out (the font made last is kept apart, held until the
    // next is made): tiny ones of a face of no glyphs, each of a size of its
    // own.
    constexpr int kHeldFonts = 256 + 1;
    static std::atomic<uint64_t> made = 0;
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    for (int n = 0; n < kHeldFonts; ++n) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, double(++made), 1);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &size, &identity, options));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    // What the allocator kept of them goes back to the system.
    malloc_trim(0);
}

} // namespace pdf::detail
