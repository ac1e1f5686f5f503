// Windows: pins this DLL with GetModuleHandleExA, found by the address of a
// function inside it.
#include <windows.h>

#include "platform/LibraryPin.h"

namespace quilrun {

unsigned long LibraryPin::pinUntilProcessEnd() {
  HMODULE module = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
  if (!::GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&LibraryPin::pinUntilProcessEnd),
                            &module)) {
    return ::GetLastError();
  }
  return 0;
}

}  // namespace quilrun
