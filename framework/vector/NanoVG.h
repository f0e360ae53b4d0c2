// The vector-drawing layer the graph renders with: NanoVG's interface for exactly the
// operations the graph uses, implemented over Cairo (anti-aliased strokes and text, convex
// fills without an anti-aliased fringe), its pixels going into the current GL framebuffer.
// Thread: the one on which the GL context it was created with is current.
#pragma once

#include <cstdint>

struct NVGcontext;

struct NVGcolor {
  float r, g, b, a;
};

enum NVGalign {
  NVG_ALIGN_LEFT = 1,
  NVG_ALIGN_CENTER = 2,
  NVG_ALIGN_RIGHT = 4,
  NVG_ALIGN_TOP = 8,
  NVG_ALIGN_MIDDLE = 16,
  NVG_ALIGN_BOTTOM = 32,
  NVG_ALIGN_BASELINE = 64,
};

enum NVGcreateFlags {
  NVG_ANTIALIAS = 1 << 0,
  NVG_STENCIL_STROKES = 1 << 1,
  // Convex filled paths are drawn without their anti-aliasing fringe, so that adjacent fill
  // shapes meet without seams.
  NVG_NO_CONVEX_FILL_FRINGES = 1 << 8,
};

// Flags: NVG_ANTIALIAS smooths strokes (and fills, unless NVG_NO_CONVEX_FILL_FRINGES). A fill
// without smoothing is Cairo's aliased fill: it covers the pixels whose centres the path encloses
// (the path placed on Cairo's grid of 1/256 pixel), so shapes that share an edge cover each pixel
// along it once; where edges of a row come within a pixel or so of each other it covers the
// pixels between them too. Text is always smooth. NVG_STENCIL_STROKES changes nothing: every
// stroke covers each pixel once anyway.
NVGcontext* nvgCreateGL2(int flags);
void nvgDeleteGL2(NVGcontext* ctx);
// Loads a TrueType font under name; its handle, or -1 when the file cannot be loaded.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename);

// A frame covers the current viewport of the current draw framebuffer (or the memory target,
// below): frame point (x, y) lands at the viewport's column x and GL row windowHeight - y, so
// y = 0 is its last row, the top in GL's terms. The state starts as reset: stroke width 1, black
// stroke, white fill, miter joins (limit 10), butt caps, font size 16, the first font loaded, left
// and baseline alignment.
void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
// Lays what the frame drew over the framebuffer's content; restores the OpenGL state it changed
// and leaves blending off.
void nvgEndFrame(NVGcontext* ctx);
// Our extension, right after nvgBeginFrame: the frame starts from this opaque colour instead of
// the framebuffer's content, which its pixels then replace: the same picture as clearing the
// viewport to the colour first, without blending a second layer over it.
void nvgClearFrame(NVGcontext* ctx, NVGcolor opaque);
// Our extension: the frames that follow are drawn into client memory instead of the GL
// framebuffer, without any OpenGL call: width x height premultiplied 0xAARRGGBB pixels, rows
// strideBytes apart (a multiple of 4), play the viewport's part, memory row r for GL row r.
// nvgEndFrame lays the frame over them, or replaces them after nvgClearFrame, as it would the
// viewport's content; frames into memory of other sizes draw nothing. Null pixels return to the
// GL framebuffer. The memory must outlive the
// frames drawn into it.
void nvgSetMemoryTarget(NVGcontext* ctx, uint32_t* pixels, int width, int height, int strideBytes);

void nvgSave(NVGcontext* ctx);
void nvgRestore(NVGcontext* ctx);

void nvgStrokeWidth(NVGcontext* ctx, float size);
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color);
void nvgFillColor(NVGcontext* ctx, NVGcolor color);

// Colour maps: a fill can take its colour from a one-row map instead of its fill colour, the
// fill colour's red channel selecting the entry (0 to 1 across the entries, as a texture of the
// map sampled at the nearest texel would). nvgCreateColorMap copies count entries and returns
// the map's handle (above 0), or 0 when count < 1; nvgFillColorMap names the map the next fills
// look up (0: none, as every frame starts); a deleted or unknown map is none.
int nvgCreateColorMap(NVGcontext* ctx, const NVGcolor* entries, int count);
void nvgDeleteColorMap(NVGcontext* ctx, int map);
void nvgFillColorMap(NVGcontext* ctx, int map);

// Paths of straight lines, filled by the non-zero rule.
void nvgBeginPath(NVGcontext* ctx);
void nvgMoveTo(NVGcontext* ctx, float x, float y);
void nvgLineTo(NVGcontext* ctx, float x, float y);
void nvgClosePath(NVGcontext* ctx);
void nvgFill(NVGcontext* ctx);
void nvgStroke(NVGcontext* ctx);

void nvgFontSize(NVGcontext* ctx, float size);
// A name no font was loaded under makes text draw nothing.
void nvgFontFace(NVGcontext* ctx, const char* font);
// Text is drawn sharp whatever the blur.
void nvgFontBlur(NVGcontext* ctx, float blur);
// Horizontally by the advance width; vertically by the font's ascender and descender scaled so
// that the two lines are the font size apart: top puts the ascender line at y, bottom the
// descender line, middle their midpoint, baseline the baseline.
void nvgTextAlign(NVGcontext* ctx, int align);
// Draws string (up to end, or its terminator when end is null) in the fill colour, upright with
// ascenders toward +y; returns the x after it.
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end);

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
