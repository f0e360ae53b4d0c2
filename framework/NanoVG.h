// The vector-drawing layer the graph renders with: NanoVG's interface for exactly the
// operations the graph uses, implemented over Cairo (anti-aliased strokes and text, convex
// fills without an anti-aliased fringe), its pixels going into the current GL framebuffer.
// Thread: the one on which the GL context it was created with is current.
#pragma once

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

NVGcontext* nvgCreateGL2(int flags);
void nvgDeleteGL2(NVGcontext* ctx);
// Loads a TrueType font under name; its handle, or -1 when the file cannot be loaded.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename);

void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
void nvgEndFrame(NVGcontext* ctx);

void nvgSave(NVGcontext* ctx);
void nvgRestore(NVGcontext* ctx);

void nvgStrokeWidth(NVGcontext* ctx, float size);
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color);
void nvgFillColor(NVGcontext* ctx, NVGcolor color);

void nvgBeginPath(NVGcontext* ctx);
void nvgMoveTo(NVGcontext* ctx, float x, float y);
void nvgLineTo(NVGcontext* ctx, float x, float y);
void nvgClosePath(NVGcontext* ctx);
void nvgFill(NVGcontext* ctx);
void nvgStroke(NVGcontext* ctx);

void nvgFontSize(NVGcontext* ctx, float size);
void nvgFontFace(NVGcontext* ctx, const char* font);
void nvgFontBlur(NVGcontext* ctx, float blur);
void nvgTextAlign(NVGcontext* ctx, int align);
// Draws string (up to end, or its terminator when end is null); returns the x after it.
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end);

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
