#pragma once

// A store header that reaches up into the capture: the layer check must refuse it.
#include "capture/pipeline.h"
