#pragma once
// A planted wrong-way include: the check must reject it (test layers_planted).
#include "common/result.h"
#include "crawl/run_outcome.h"
