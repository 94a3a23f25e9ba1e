#pragma once
// Where a run reports its progress, one line at a time.
#include <string_view>

namespace varnel {

class ProgressLog {
 public:
  virtual ~ProgressLog() = default;
  virtual void AddLine(std::string_view line) = 0;
};

}  // namespace varnel
