#include "framework/gl/GLOffscreenContext.h"

#include <GL/glew.h>
// clang-format off: EGL after GLEW, which must come before any other GL header.
#include <EGL/egl.h>
#include <EGL/eglext.h>
// clang-format on

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The process's one surfaceless EGL display, initialised by the first context and kept for the
// process's life: loading the driver costs tens of milliseconds, every editor of the process
// shares it, and a driver unloaded at eglTerminate would leave its allocations unaccounted for.
class SharedDisplay {
 public:
  static SharedDisplay& Get() {
    static SharedDisplay shared;
    return shared;
  }

  // The initialised display, or EGL_NO_DISPLAY with why in *error.
  EGLDisplay Acquire(const char** error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (display == EGL_NO_DISPLAY) {
      display = Open(error);
      if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    }
    ++users;
    return display;
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    if (users > 0) --users;
  }

 private:
  static EGLDisplay Open(const char** error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr ||
        std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr) {
      *error = "EGL has no surfaceless platform";
      return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
      *error = "eglGetPlatformDisplayEXT is missing";
      return EGL_NO_DISPLAY;
    }
    EGLDisplay opened =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (opened == EGL_NO_DISPLAY) {
      *error = "no surfaceless EGL display";
      return EGL_NO_DISPLAY;
    }
    if (eglInitialize(opened, nullptr, nullptr) != EGL_TRUE) {
      *error = "eglInitialize failed on the surfaceless display";
      return EGL_NO_DISPLAY;
    }
    return opened;
  }

  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
  int users = 0;
};

void ReportFailureOnce(const char* why) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) std::fprintf(stderr, "No offscreen OpenGL context: %s\n", why);
}

EGLContext MakeContext(EGLDisplay display, const char** error) {
  // The bound API is per thread; the context's creation and every later make-current need it.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    *error = "EGL cannot bind the OpenGL API";
    return EGL_NO_CONTEXT;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglChooseConfig(display, configAttributes, &config, 1, &configs) != EGL_TRUE || configs < 1) {
    *error = "no EGL config for OpenGL without surfaces";
    return EGL_NO_CONTEXT;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      2,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      1,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext made = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (made == EGL_NO_CONTEXT) *error = "eglCreateContext refused an OpenGL 2.1 context";
  return made;
}

}  // namespace

std::unique_ptr<GLOffscreenContext> GLOffscreenContext::Create() {
  const char* error = "";
  EGLDisplay display = SharedDisplay::Get().Acquire(&error);
  if (display == EGL_NO_DISPLAY) {
    ReportFailureOnce(error);
    return nullptr;
  }
  EGLContext context = MakeContext(display, &error);
  if (context == EGL_NO_CONTEXT) {
    SharedDisplay::Get().Release();
    ReportFailureOnce(error);
    return nullptr;
  }
  return std::unique_ptr<GLOffscreenContext>(new GLOffscreenContext(display, context));
}

GLOffscreenContext::~GLOffscreenContext() {
  ReleaseCurrent();
  eglDestroyContext(display, context);
  SharedDisplay::Get().Release();
}

bool GLOffscreenContext::MakeCurrent() {
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return false;
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void GLOffscreenContext::ReleaseCurrent() {
  if (!IsCurrent()) return;
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLOffscreenContext::IsCurrent() const {
  // eglGetCurrentContext answers for the thread's bound API.
  const EGLenum api = eglQueryAPI();
  if (api != EGL_OPENGL_API) eglBindAPI(EGL_OPENGL_API);
  const bool current = eglGetCurrentContext() == context;
  if (api != EGL_OPENGL_API) eglBindAPI(api);
  return current;
}

bool InitGlew() {
  // GLEW's entry points and version flags are process-wide.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // Debian's GLEW also looks for a GLX display, which an EGL context lacks; it has loaded every
  // OpenGL entry point by the time it reports that.
  if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) return false;
  if (!GLEW_VERSION_2_1) return false;
  return glGenFramebuffers != nullptr && glDeleteFramebuffers != nullptr &&
         glBindFramebuffer != nullptr && glFramebufferTexture2D != nullptr &&
         glCheckFramebufferStatus != nullptr && glGetFramebufferAttachmentParameteriv != nullptr;
}
