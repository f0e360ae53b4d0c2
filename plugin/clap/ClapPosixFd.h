// The CLAP extension "clap.posix-fd-support" (host and plug-in side), which the CLAP 1.1 headers
// of Debian's dpf-source leave out: a host that offers it watches file descriptors for the
// plug-in on its main thread. The layout is that of the CLAP ABI.
#pragma once

#include <clap/plugin.h>

#include <cstdint>

inline constexpr char kClapExtPosixFdSupport[] = "clap.posix-fd-support";

enum : uint32_t {
  kClapPosixFdRead = 1u << 0,
  kClapPosixFdWrite = 1u << 1,
  kClapPosixFdError = 1u << 2,
};

extern "C" {

struct ClapPluginPosixFdSupport {
  // Main thread: the descriptor is ready for what the flags say.
  void (*on_fd)(const clap_plugin_t* plugin, int fd, uint32_t flags);
};

struct ClapHostPosixFdSupport {
  // Main thread, each.
  bool (*register_fd)(const clap_host_t* host, int fd, uint32_t flags);
  bool (*modify_fd)(const clap_host_t* host, int fd, uint32_t flags);
  bool (*unregister_fd)(const clap_host_t* host, int fd);
};

}  // extern "C"
