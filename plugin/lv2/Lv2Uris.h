// URIs of the bundle's plug-ins and of their saved state, as the Turtle files name them.
#pragma once

#define DUOSCOPE_LV2_URI "https://orvale.example/plugins/ov-duoscope"
#define DUOSCOPE_LV2_MONO_URI DUOSCOPE_LV2_URI "#mono"
#define DUOSCOPE_LV2_STEREO_URI DUOSCOPE_LV2_URI "#stereo"
// State property holding the effect's chunk, stored as an atom:Chunk.
#define DUOSCOPE_LV2_STATE_CHUNK_URI DUOSCOPE_LV2_URI "#stateChunk"

// The URI of the bundle's plug-in for a configuration with this many main input channels;
// nullptr when the bundle has no plug-in of that many.
inline const char* Lv2PluginUri(int mainInputs) {
  switch (mainInputs) {
    case 1:
      return DUOSCOPE_LV2_MONO_URI;
    case 2:
      return DUOSCOPE_LV2_STEREO_URI;
    default:
      return nullptr;
  }
}
