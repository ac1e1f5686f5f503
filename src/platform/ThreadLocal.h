#ifndef QUILRUN_PLATFORM_THREADLOCAL_H
#define QUILRUN_PLATFORM_THREADLOCAL_H

// QUILRUN_FAST_TLS marks a small thread_local variable of the library that is
// read on every report call. In a shared object, GCC and Clang reach such a
// variable through a call to __tls_get_addr; the initial-exec model reads it
// from the thread's static block instead, which the loader keeps a little
// room for when a library is loaded with dlopen. Windows builds keep the
// default.
#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define QUILRUN_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define QUILRUN_FAST_TLS
#endif

#endif
