// An X11 window that shows an effect's editor through the editor extension of the component
// interface, top-level or embedded in a host's window. User-interface thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/AcfInterface.h"

class EditorWindow {
 public:
  struct Options {
    uintptr_t parent = 0;  // the X11 window to embed in; 0 opens a top-level window
    std::string title;
    // Hears every size the window takes for the editor (an embedded window asks its host here).
    std::function<void(int width, int height)> onResize;
  };

  // Opens the window at the editor's size and waits until the X server has made it, so that a
  // host may use it at once; Valid() is false when there is no X display, no editor, or the
  // effect cannot draw it. The instance must outlive the window.
  EditorWindow(const AcfEffectInterface& table, AcfInstance* instance, Options options);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  bool Valid() const;
  uintptr_t NativeWindow() const;
  int Width() const { return width; }
  int Height() const { return height; }

  // The host offers the editor room of w x h: the editor takes the largest of its sizes that
  // fits (the smallest when none does) and returns it in *w, *h. True when that is another size
  // than before, which onResize has then heard. The host's window is left at the size the host
  // gave it (no correction of a host that did not follow an earlier change).
  bool FitTo(int* w, int* h);

  // Handles pending window events, runs the editor's timer when due and redraws when the
  // picture changed; false once the window was closed.
  bool Step();
  // Steps until the window is closed or *stop turns true.
  void Run(const std::atomic<bool>* stop = nullptr);

 private:
  struct Impl;
  using Clock = std::chrono::steady_clock;

  bool CreateWindow();
  void HandleEvent(const void* event);
  void Compose();
  void ViewSizeChanged(int newWidth, int newHeight);
  void FollowedByHost();
  void Mouse(int button, bool press, int x, int y, unsigned state);
  void Present(int x, int y, int w, int h);
  int Modifiers(unsigned state) const;

  const AcfEffectInterface& table;
  AcfInstance* instance;
  const AcfEditorExtension* editor = nullptr;
  Options options;
  std::unique_ptr<Impl> impl;
  AcfViewContainer container{};

  int width = 0;  // the editor's size, which the window takes
  int height = 0;
  static constexpr int kMaxRects = 8;
  int pictureWidth = 0;  // the editor as last composed (Impl holds its pixels, row 0 at the top)
  int pictureHeight = 0;
  bool composeNeeded = true;
  bool closed = false;

  std::chrono::milliseconds timerPeriod{40};
  Clock::time_point nextTimer{};

  int buttons = 0;  // ACF_MOD_LEFT / ACF_MOD_RIGHT held
  Clock::time_point lastPress{};
  int lastPressX = 0;
  int lastPressY = 0;
  int lastPressButton = 0;
  bool lastPressWasDouble = false;
};
