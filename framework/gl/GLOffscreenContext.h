// A windowless OpenGL 2.1 compatibility context on Mesa's surfaceless EGL platform, for
// rendering into framebuffer objects without a display server. Any thread may create or destroy
// one; a context is current on at most one thread at a time.
#pragma once

#include <memory>

class GLOffscreenContext {
 public:
  // Null when no such context can be made here; the first failure in the process says why on
  // one line of stderr.
  static std::unique_ptr<GLOffscreenContext> Create();

  // Releases the context first if it is current on the calling thread. It must not be current
  // on another thread.
  ~GLOffscreenContext();
  GLOffscreenContext(const GLOffscreenContext&) = delete;
  GLOffscreenContext& operator=(const GLOffscreenContext&) = delete;

  // Makes the context current on the calling thread (with no surface).
  bool MakeCurrent();
  // Leaves the calling thread with no current context, if this one is current there.
  void ReleaseCurrent();
  // Whether the context is current on the calling thread.
  bool IsCurrent() const;

  // Keeps the context current on the calling thread for a scope, then releases it.
  class Scope {
   public:
    explicit Scope(GLOffscreenContext& made) : context(made), ok(made.MakeCurrent()) {}
    ~Scope() {
      if (ok) context.ReleaseCurrent();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Whether the context could be made current.
    explicit operator bool() const { return ok; }

   private:
    GLOffscreenContext& context;
    bool ok;
  };

 private:
  GLOffscreenContext(void* eglDisplay, void* eglContext)
      : display(eglDisplay), context(eglContext) {}

  void* display;  // EGLDisplay, shared by every context of the process
  void* context;  // EGLContext
};

// Loads the OpenGL entry points for the context current on the calling thread. True when
// OpenGL 2.1 and framebuffer objects are available.
bool InitGlew();
