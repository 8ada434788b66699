#pragma once
// A planted wrong-way include: rows on disk know nothing of the run (test layers_planted_output).
#include "crawl/run_state.h"
#include "extract/job_record.h"
