#pragma once
#include <string>

#include "console/above.h"
#include "displays/shown.h"
