// DynamicLibrary on Windows: LoadLibraryA, GetProcAddress, FreeLibrary; the
// executable from GetModuleFileNameA; a library's version from its version
// resource (GetFileVersionInfoA).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winver.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "DynamicLibrary.h"

namespace reporthost {

namespace {

HMODULE module(void* handle) { return static_cast<HMODULE>(handle); }

// Formats a Windows error code as text, with trailing line breaks removed, or as "error N" when
// the system gives no text.
std::string lastErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates text, which must be released with
  // LocalFree.
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& path) {
  handle_ = ::LoadLibraryA(path.c_str());
  if (handle_ == nullptr) {
    throw std::runtime_error(path + ": " + lastErrorText(::GetLastError()));
  }
}

DynamicLibrary::~DynamicLibrary() { ::FreeLibrary(module(handle_)); }

DynamicLibrary::Function DynamicLibrary::find(const char* name) const {
  // GetProcAddress yields null for a missing name, which keeps find's null-when-absent rule.
  return reinterpret_cast<Function>(::GetProcAddress(module(handle_), name));
}

std::string DynamicLibrary::executableFolder() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    // A length equal to the buffer's size means the path was cut off, so the buffer is doubled
    // (260 to 520, for example) and the call repeated.
    if (length < buffer.size()) {
      const std::string path(buffer.data(), length);
      // Both separators are accepted, since the module path may contain either.
      const std::size_t separator = path.find_last_of("\\/");
      return separator == std::string::npos ? std::string() : path.substr(0, separator);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string DynamicLibrary::libraryVersion(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
  // A size of 0 means the file has no version resource or cannot be read.
  if (size == 0) return std::string();
  std::vector<char> info(size);
  if (!::GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return std::string();
  // The string table of the resource's first language and code page, or
  // U.S. English in Unicode when it lists none.
  unsigned language = 0x0409;
  unsigned codePage = 1200;
  void* translation = nullptr;
  UINT length = 0;
  // The Translation value is a list of language and code page WORD pairs; only the first pair is
  // used, and only if at least one is there.
  if (::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &translation, &length) &&
      length >= 2 * sizeof(WORD)) {
    const WORD* pair = static_cast<const WORD*>(translation);
    language = pair[0];
    codePage = pair[1];
  }
  char key[64];
  // Language 0x0409 with code page 1200 (0x04b0) gives the key
  // \StringFileInfo\040904b0\ProductVersion.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
  void* value = nullptr;
  if (!::VerQueryValueA(info.data(), key, &value, &length) || length == 0) return std::string();
  // length counts the characters, the terminating NUL included.
  const char* text = static_cast<const char*>(value);
  // strnlen stops at the terminating NUL, so the returned text does not include it.
  return std::string(text, ::strnlen(text, length));
}

char DynamicLibrary::pathSeparator() { return '\\'; }

}  // namespace reporthost
