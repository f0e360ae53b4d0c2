/*
 * The component interface between a host and the effect module (ov-duoscope.so).
 *
 * A host dlopen()s the module and resolves the seven exported entry points below; everything
 * else is reached through the tables they return. All types are plain C so that any host, the
 * LV2 bridge and the command line speak the same interface.
 *
 * Life of a host session:
 *   1. ACFStartup() once per process (idempotent; pairs with ACFShutdown()).
 *   2. ACFRegisterPlugin() describes the effect: names, IDs, version, channel string,
 *      transport access, MIDI. ACFRegisterComponent(i) describes configuration i: mono
 *      ("EFN1") or stereo ("EFN2"), each with a one-channel side-chain input.
 *   3. ACFGetClassFactory(pluginId) gives the effect table of that configuration; its create()
 *      runs the effect's factory CreateEffect under a process-wide lock and returns a new
 *      instance, or NULL when none could be made.
 *   4. setSampleRate() stores the host's rate and resets the effect (the rate is 44100 until
 *      then); render() once per host audio block; parameters and state chunks at any time.
 *   5. destroy() each instance; ACFCanUnloadNow() tells whether any instance is alive;
 *      ACFShutdown().
 *
 * Threads: render() is the audio thread. Every other call is a host thread. Calls on one
 * instance are serialised inside the effect by its recursive mutex, so render() may block
 * briefly while a host thread saves or restores state.
 *
 * Return codes: ACF_OK (0) on success, a negative ACF_ERR_* otherwise. No call lets an
 * exception out: a failure inside the effect (out of memory, say) is ACF_ERR_INTERNAL, a
 * create() that fails gives NULL, and a render() that fails still copies each main input to
 * its output.
 */
#ifndef DUOSCOPE_ACF_INTERFACE_H
#define DUOSCOPE_ACF_INTERFACE_H

#include <stdint.h>

/* Every function of the module is noexcept in C++: nothing it calls lets an exception out. */
#ifdef __cplusplus
#define ACF_NOEXCEPT noexcept
#else
#define ACF_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ACF_OK 0
#define ACF_ERR_INVALID_ARG (-1)
#define ACF_ERR_UNKNOWN_ID (-2)
#define ACF_ERR_BUFFER_TOO_SMALL (-3)
#define ACF_ERR_NO_INSTANCE (-4)
#define ACF_ERR_INTERNAL (-5)

/* Version of this interface, reported by ACFGetSDKVersion. */
#define ACF_SDK_VERSION 0x00010000ull

/* Four-character codes are packed big-endian: ACF_FOURCC('c','x','c','u'). */
#define ACF_FOURCC(a, b, c, d)                                                  \
  ((uint32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
              ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

/* Host parameter IDs are short texts: "MasterBypassID" for the bypass, "2", "3", ... for the
 * effect's parameters (decimal index + 1). */
#define ACF_MASTER_BYPASS_ID "MasterBypassID"
#define ACF_MAX_ID_LENGTH 32

/* The whole effect. Strings are owned by the module and live until it is unloaded. */
typedef struct AcfPluginDescription {
  const char* effectName;       /* "OV Duoscope" */
  const char* productName;      /* may be empty */
  const char* manufacturerName; /* "Orvale" */
  const char* effectIdentifier; /* reverse-domain bundle identifier */
  const char* channelString;    /* main inputs-outputs-side-chain inputs per configuration */
  uint32_t manufacturerId;      /* ACF_FOURCC('O','r','V','a') */
  uint32_t productId;           /* ACF_FOURCC('c','x','c','u'), also the state chunk ID */
  uint32_t version;             /* major * 65536 + minor * 256 + patch */
  int32_t latency;              /* samples; 0 */
  int32_t numComponents;        /* configurations, see ACFRegisterComponent */
  int32_t needsTransport;       /* 1: render() wants the transport state */
  int32_t wantsMidi;            /* 0 */
  int32_t isInstrument;         /* 0 */
} AcfPluginDescription;

/* One channel configuration of the effect. */
typedef struct AcfComponentDescription {
  uint32_t pluginId;          /* ACF_FOURCC('E','F','N','1') mono, ('E','F','N','2') stereo */
  int32_t numInputs;          /* main input channels */
  int32_t numOutputs;         /* output channels */
  int32_t numSideChainInputs; /* 1 */
} AcfComponentDescription;

/* One host parameter. */
typedef struct AcfParameterInfo {
  char id[ACF_MAX_ID_LENGTH + 1];
  char name[64];
  double defaultValue; /* in the parameter's own range */
  double minValue;
  double maxValue;
  int32_t isBoolean; /* the bypass */
  int32_t automatable;
} AcfParameterInfo;

/* One audio block. Channel pointers may be NULL (that channel is not connected). */
typedef struct AcfRenderContext {
  const float* const* inputs; /* numInputs main input channels */
  float* const* outputs;      /* numOutputs output channels; may alias the inputs */
  const float* sideChain;     /* the side-chain channel, NULL when none is connected */
  int32_t numInputs;          /* as supplied by the host: 0 to the configuration's count */
  int32_t numOutputs;         /* 0 means no output is connected: nothing is written */
  int32_t numFrames;          /* any count >= 0; the effect slices it internally */
  int32_t transportPlaying;   /* 1 while the host transport plays */
} AcfRenderContext;

/* The block in one call, for hosts and callers that build one. */
static inline AcfRenderContext AcfMakeRenderContext(const float* const* inputs, int32_t numInputs,
                                                    const float* sideChain, float* const* outputs,
                                                    int32_t numOutputs, int32_t numFrames,
                                                    int32_t transportPlaying) {
  AcfRenderContext context;
  context.inputs = inputs;
  context.outputs = outputs;
  context.sideChain = sideChain;
  context.numInputs = numInputs;
  context.numOutputs = numOutputs;
  context.numFrames = numFrames;
  context.transportPlaying = transportPlaying;
  return context;
}

/* Scales of a display curve's values. */
#define ACF_SCALE_LINEAR 0 /* values as they are */
#define ACF_SCALE_DB 1     /* amplitudes shown as levels in dB */

/* One curve of the effect's display, as stored for drawing: pixel points of the graph, origin at
 * the bottom-left corner, y upward. */
typedef struct AcfCurveInfo {
  char name[64];     /* legend text, empty when the curve has none */
  int32_t numPoints; /* points stored; the caller's arrays receive min(numPoints, capacity) */
  double minHz;      /* the frequency at the graph's left edge */
  double maxHz;      /* the frequency at its right edge (a warped logarithmic axis between) */
  double minValue;   /* the value at the bottom edge, in dB for ACF_SCALE_DB */
  double maxValue;   /* the value at the top edge */
  int32_t scale;     /* ACF_SCALE_DB or ACF_SCALE_LINEAR */
} AcfCurveInfo;

/* How the display reads the difference: the analysis settings' values (as their parameters,
 * host IDs "6" to "9", hold them) and the gain the level match gives the side-chain. */
typedef struct AcfDisplaySettings {
  int32_t channel;      /* 0 left, 1 right, 2 mid, 3 side */
  int32_t smoothing;    /* 0 off, 1 1/24, 2 1/12, 3 1/6, 4 1/3, 5 one octave */
  int32_t match;        /* 1 while the level match is on */
  int32_t averaging;    /* 0 seed, 1 slow, 2 infinite */
  double matchOffsetDb; /* added to the side-chain's levels; 0 while the match is off */
} AcfDisplaySettings;

/* The readout at the display's cursor: the stored point the cursor snapped to and what it stands
 * for, the numbers getDisplayPointValues gives for that point (before any rounding for display). */
typedef struct AcfDisplayReadout {
  int32_t cursorSet;  /* 1 while a cursor is shown (setDisplayCursor's, or the pointer over the
                       * editor's graph, which takes precedence); 0 and the rest zero otherwise */
  int32_t pointIndex; /* the point's index along the curves, 0 to numPoints - 1 */
  double hz;          /* the point's frequency */
  char note[8];       /* the equal-tempered note nearest hz (A4 = 440 Hz, sharps, C4 middle C),
                       * as "A4", "C#5"; "" at 0 Hz */
  double cents;       /* hz's distance above that note, -50 to 50 (halfway: the upper note) */
  double signalDb;    /* the "signal" curve's level at the point */
  double scSignalDb;  /* the "sc signal" curve's level */
  double diffDb;      /* the main input over the side-chain ("diff"), signed */
} AcfDisplayReadout;

/* Optional extension tables, asked for by name with getExtension. */
#define ACF_EXTENSION_DISPLAY "org.orvale.acf.display/3"
/* The display table before setDisplayCursor and getDisplayReadout were added, and before
 * getDisplaySettings was; still answered, with the same table. */
#define ACF_EXTENSION_DISPLAY_2 "org.orvale.acf.display/2"
#define ACF_EXTENSION_DISPLAY_1 "org.orvale.acf.display/1"
#define ACF_EXTENSION_EDITOR "org.orvale.acf.editor/4"
/* The editor table before setEditorSize was added; still answered, with the same table. */
#define ACF_EXTENSION_EDITOR_3 "org.orvale.acf.editor/3"

typedef struct AcfInstance AcfInstance;

/* The analysis display, for export. Consistent with the last completed render() call. */
typedef struct AcfDisplayExtension {
  /* The graph's size in pixels and its curve count. */
  int32_t (*getDisplaySize)(AcfInstance* instance, int32_t* width, int32_t* height,
                            int32_t* numCurves) ACF_NOEXCEPT;
  /* The stored points of one curve and what its axes mean. */
  int32_t (*getDisplayCurve)(AcfInstance* instance, int32_t curve, AcfCurveInfo* info, double* xs,
                             double* ys, int32_t capacity) ACF_NOEXCEPT;
  /* What each stored point stands for: the frequency at its x, and the level in dB its y shows:
   * a spectrum's level, or for the difference curve and the reference line the level of the
   * main input over the side-chain (twice the distance from the reference line). */
  int32_t (*getDisplayPointValues)(AcfInstance* instance, int32_t curve, double* hz, double* dB,
                                   int32_t capacity) ACF_NOEXCEPT;
  /* The settings the display's curves were read with. */
  int32_t (*getDisplaySettings)(AcfInstance* instance, AcfDisplaySettings* settings) ACF_NOEXCEPT;
  /* A cursor at the stored point nearest hz (by the graph's frequency axis), its readout drawn
   * in the editor as if the pointer were there; hz not above 0 or not finite removes it. */
  int32_t (*setDisplayCursor)(AcfInstance* instance, double hz) ACF_NOEXCEPT;
  /* The readout at the cursor as the editor draws it. */
  int32_t (*getDisplayReadout)(AcfInstance* instance, AcfDisplayReadout* readout) ACF_NOEXCEPT;
} AcfDisplayExtension;

/* Mouse events for the editor, in its pixels (origin top-left). */
#define ACF_MOUSE_DOWN 1
#define ACF_MOUSE_UP 2
#define ACF_MOUSE_DOUBLE_CLICK 3
#define ACF_MOUSE_MOVE 4  /* the pointer is over the editor */
#define ACF_MOUSE_LEAVE 5 /* it left the editor */
/* Modifier bits. */
#define ACF_MOD_LEFT 1
#define ACF_MOD_RIGHT 2
#define ACF_MOD_OPTION 4 /* alt */
#define ACF_MOD_SHIFT 8
#define ACF_MOD_CONTROL 16

/* A rectangle of the editor's pixels: columns [left, right), rows [top, bottom). */
typedef struct AcfRect {
  int32_t left, top, right, bottom;
} AcfRect;

/* The editor, for a host that shows it. User-interface thread. */
typedef struct AcfEditorExtension {
  /* The editor composed offscreen as it stands now, as a still picture (its animations at
   * their first frame, so the same state gives the same pixels): its size, and with pixels not
   * NULL (room for capacity pixels) its pixels, row 0 at the top, each 0xAARRGGBB.
   * ACF_ERR_UNKNOWN_ID when the editor cannot be drawn here (no OpenGL). */
  int32_t (*getEditorPicture)(AcfInstance* instance, uint32_t* pixels, int32_t capacity,
                              int32_t* width, int32_t* height) ACF_NOEXCEPT;
  /* One mouse event; a click on a size button resizes the editor (the view container hears
   * it). */
  int32_t (*editorMouse)(AcfInstance* instance, int32_t event, int32_t x, int32_t y,
                         int32_t modifiers) ACF_NOEXCEPT;
  /* The editor's timer: call it every getEditorTimerPeriod milliseconds while it is shown. */
  int32_t (*editorTimer)(AcfInstance* instance) ACF_NOEXCEPT;
  int32_t (*getEditorTimerPeriod)(AcfInstance* instance) ACF_NOEXCEPT;
  /* The host offers the editor room of width x height: the editor takes the largest of its
   * sizes that fits (the smallest when none does), as a click on that size's button would; the
   * view container hears a change. */
  int32_t (*fitEditorSize)(AcfInstance* instance, int32_t width, int32_t height) ACF_NOEXCEPT;
  /* The editor composed in memory, without OpenGL (the pixels getEditorPicture gives, with the
   * animations at their frames of the clock), brought into the host's copy of its picture,
   * where it changed: for a window. On entry pixels (room for capacity pixels) holds what the
   * last call left there, a picture of *width x *height (0 x 0: none); when that is not the
   * editor's size, the whole picture is written. On return *width, *height are the editor's
   * size and rects[0 .. *numRects) the rectangles written, at most maxRects (at least 1) of
   * them. ACF_ERR_BUFFER_TOO_SMALL, with the sizes set and no
   * pixel written, when capacity is short of the editor's size. */
  int32_t (*updateEditorPicture)(AcfInstance* instance, uint32_t* pixels, int32_t capacity,
                                 int32_t* width, int32_t* height, AcfRect* rects, int32_t maxRects,
                                 int32_t* numRects) ACF_NOEXCEPT;
  /* Selects the editor's size of that index, 0 the smallest (the order of its size buttons), as
   * a click on that size's button would; the view container hears a change.
   * ACF_ERR_INVALID_ARG for an index the editor has no size of. */
  int32_t (*setEditorSize)(AcfInstance* instance, int32_t index) ACF_NOEXCEPT;
} AcfEditorExtension;

/* The host's view container: told the editor's size whenever it changes. */
typedef struct AcfViewContainer {
  void* context;
  void (*setViewSize)(void* context, int32_t width, int32_t height);
} AcfViewContainer;

/* Everything a host does with instances of one configuration. */
typedef struct AcfEffectInterface {
  uint32_t pluginId;

  AcfInstance* (*create)(void)ACF_NOEXCEPT;
  void (*destroy)(AcfInstance* instance) ACF_NOEXCEPT;

  /* Stores the host's sample rate, then resets the effect. */
  int32_t (*setSampleRate)(AcfInstance* instance, double sampleRate) ACF_NOEXCEPT;

  /* Audio thread. Passes the main input to the output (bit for bit) and analyses it. While
   * the host parameter "MasterBypassID" is on, the input is only copied to the output. */
  int32_t (*render)(AcfInstance* instance, const AcfRenderContext* context) ACF_NOEXCEPT;

  /* Host parameters: "MasterBypassID" first, then one per effect parameter. */
  int32_t (*getParameterCount)(AcfInstance* instance) ACF_NOEXCEPT;
  int32_t (*getParameterInfo)(AcfInstance* instance, int32_t index,
                              AcfParameterInfo* info) ACF_NOEXCEPT;
  /* Normalised values, 0 to 1. The host keeps its own copy of every parameter; parameters
   * that ignore host changes update only that copy. */
  int32_t (*setParameterNormalized)(AcfInstance* instance, const char* id,
                                    double value) ACF_NOEXCEPT;
  int32_t (*getParameterNormalized)(AcfInstance* instance, const char* id,
                                    double* value) ACF_NOEXCEPT;
  /* Audio thread: sets a parameter as setParameterNormalized does, without waiting for the
   * effect's mutex or allocating; the next render that holds the mutex takes the value on. A
   * later setParameterNormalized or setChunk replaces it. */
  int32_t (*queueParameterNormalized)(AcfInstance* instance, const char* id,
                                      double value) ACF_NOEXCEPT;
  /* The text a host shows for the parameter at a normalised value. */
  int32_t (*getParameterText)(AcfInstance* instance, const char* id, double value, char* text,
                              int32_t capacity) ACF_NOEXCEPT;

  /* State chunks. The only chunk ID is the product ID; any other ID fails with
   * ACF_ERR_UNKNOWN_ID (compareChunk reports "equal" for it, as there is nothing to differ). */
  int32_t (*getChunkSize)(AcfInstance* instance, uint32_t chunkId, uint32_t* size) ACF_NOEXCEPT;
  int32_t (*getChunk)(AcfInstance* instance, uint32_t chunkId, void* data,
                      uint32_t size) ACF_NOEXCEPT;
  /* Restores the state, reports every parameter's normalised value to the host copy and
   * counts one state change (see getStateChangeCount). Any bytes of any length restore. */
  int32_t (*setChunk)(AcfInstance* instance, uint32_t chunkId, const void* data,
                      uint32_t size) ACF_NOEXCEPT;
  int32_t (*compareChunk)(AcfInstance* instance, uint32_t chunkId, const void* data, uint32_t size,
                          int32_t* isEqual) ACF_NOEXCEPT;
  /* Number of state changes the effect has made on its own (restores); a host marks the
   * session dirty when it grows. */
  int32_t (*getStateChangeCount)(AcfInstance* instance) ACF_NOEXCEPT;

  /* The container hears every editor size change; NULL detaches it. The table is copied. */
  int32_t (*setViewContainer)(AcfInstance* instance,
                              const AcfViewContainer* container) ACF_NOEXCEPT;
  /* The editor's current size. */
  int32_t (*getViewSize)(AcfInstance* instance, int32_t* width, int32_t* height) ACF_NOEXCEPT;

  /* An optional extension table (ACF_EXTENSION_DISPLAY, ACF_EXTENSION_EDITOR); NULL when the
   * effect has none of that name. */
  const void* (*getExtension)(const char* name)ACF_NOEXCEPT;
} AcfEffectInterface;

#if defined(__GNUC__)
#define ACF_EXPORT __attribute__((visibility("default")))
#else
#define ACF_EXPORT
#endif

/* The seven entry points. */
ACF_EXPORT int32_t ACFStartup(void) ACF_NOEXCEPT;
ACF_EXPORT int32_t ACFShutdown(void) ACF_NOEXCEPT;
ACF_EXPORT int32_t ACFGetSDKVersion(uint64_t* version) ACF_NOEXCEPT;
ACF_EXPORT int32_t ACFRegisterPlugin(const AcfPluginDescription** description) ACF_NOEXCEPT;
ACF_EXPORT int32_t ACFRegisterComponent(int32_t index,
                                        const AcfComponentDescription** component) ACF_NOEXCEPT;
ACF_EXPORT int32_t ACFGetClassFactory(uint32_t pluginId,
                                      const AcfEffectInterface** effect) ACF_NOEXCEPT;
/* ACF_OK when no instance is alive and the module may be unloaded, 1 otherwise. */
ACF_EXPORT int32_t ACFCanUnloadNow(void) ACF_NOEXCEPT;

/* Types of the entry points, for dlsym(). */
typedef int32_t (*AcfStartupProc)(void) ACF_NOEXCEPT;
typedef int32_t (*AcfShutdownProc)(void) ACF_NOEXCEPT;
typedef int32_t (*AcfGetSDKVersionProc)(uint64_t*) ACF_NOEXCEPT;
typedef int32_t (*AcfRegisterPluginProc)(const AcfPluginDescription**) ACF_NOEXCEPT;
typedef int32_t (*AcfRegisterComponentProc)(int32_t, const AcfComponentDescription**) ACF_NOEXCEPT;
typedef int32_t (*AcfGetClassFactoryProc)(uint32_t, const AcfEffectInterface**) ACF_NOEXCEPT;
typedef int32_t (*AcfCanUnloadNowProc)(void) ACF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* DUOSCOPE_ACF_INTERFACE_H */
