#pragma once
#include "base/floor.h"
