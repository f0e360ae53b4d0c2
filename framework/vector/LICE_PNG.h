// PNG resources decoded into LICE_MemBitmap pixels (premultiplied ARGB, row 0 at the top).
// Any thread.
#pragma once

#include <string>

#include "framework/vector/LICE_MemBitmap.h"

// Decodes the file into *bmp. Every PNG colour type, bit depth and transparency form is
// accepted. On failure *bmp is left unchanged, false is returned and *error (when given)
// holds the reason.
bool LICE_LoadPNG(const char* filename, LICE_MemBitmap* bmp, std::string* error = nullptr);

// Reads only the file's header: its width and height, checked as LICE_LoadPNG checks them.
bool LICE_ReadPNGSize(const char* filename, int* width, int* height, std::string* error = nullptr);
