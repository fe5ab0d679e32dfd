#pragma once

// Inside the PDF layer only: whether the renderer's documents may draw side
// by side.
//
// The renderer's documents share one FreeType library over the process.
// FreeType allows one library on several threads as long as faces are made
// and dropped one at a time (each face is used by one thread at a time,
// which the renderer and cairo see to): this layer defines the library's
// face-making and face-dropping entry points itself, each passing to
// FreeType's own under one lock, and the program exports them so that the
// renderer's calls reach them.
//
// The documents also share the faces of fonts the renderer finds on the
// system (a page's standard fonts), so draws on several threads make and
// let go of the same cairo scaled fonts. Cairo drops a font's last
// reference before it takes the lock of its font map and then checks, out
// of that lock, that no one is drawing with the font: a draw that found the
// font again in the map in between fails that check and aborts the program
// (one run in fifteen of 32 × 130 tiles on four threads). So cairo's entry
// points through which the renderer makes scaled fonts and draws glyphs are
// defined here as well: each font a renderer draw makes or draws with is
// held once more, and all are let go only while no such draw runs.

#include <functional>

struct _cairo;

namespace pdf::detail {

// True when the renderer's calls reach the locked entry points and those
// keeping its fonts (the program exported them): its documents may then
// draw at once. False leaves drawing to one renderer document at a time
// over the process.
bool rendererFacesGuarded();

// Runs a renderer document's draw on `cairo` on this thread, keeping the
// scaled fonts it makes or draws with. Draws at once each draw with scaled
// fonts of their own (the context's font options tell them apart).
void drawWithRendererFonts(_cairo* cairo, const std::function<void()>& draw);

// True when so many fonts are kept that a draw ending lets them go
// (`releaseHeldFonts()`): draws that never pause all at once (tiles on
// every core) keep fonts of every zoom.
bool manyRendererFontsKept();

// Lets go the fonts kept for renderer draws when none runs, then what cairo
// keeps, over the process, of the fonts of renderer documents that have
// gone: it keeps the last 256 scaled fonts no one holds for reuse, and each
// holds its face, the renderer's FreeType face and font program, and the
// glyphs it drew (a long document whose pages each embed fonts of their own
// held some 20 MiB so). Called under `rendererFontsMutex()` once renderer
// documents are let go (their FreeType faces go then); fonts in use are not
// touched.
void releaseHeldFonts();

} // namespace pdf::detail
