/*
 * Keeps the kit's one backend pointer, null until SetBackend stores one.
 */
#include "platform/backend.h"

namespace kit {

namespace {
Backend* g_backend = nullptr;
}

void SetBackend(Backend* backend) { g_backend = backend; }
Backend* CurrentBackend() { return g_backend; }

}  // namespace kit
