#pragma once
#include "console/above.h"
