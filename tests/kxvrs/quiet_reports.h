// Counts the error reports made while it lives and keeps their text off stderr.
#pragma once

#include "vrs/vrs_base.h"

#include <gtest/gtest.h>

namespace VRS {

struct QuietReports {
  QuietReports() { testing::internal::CaptureStderr(); before = ErrorHandler::reportCount(); }
  ~QuietReports() { testing::internal::GetCapturedStderr(); }
  long reports() const { return ErrorHandler::reportCount() - before; }
  long before;
};

} // namespace VRS
