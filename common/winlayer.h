// The window kit as the programs see it.
#pragma once
#include "platform/kit.h"

using namespace kit;   // NOLINT: the programs call the kit's operations by their plain names
