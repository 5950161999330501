#pragma once
#include "../graphics/drawn.h"
