// A bar on standard error that shows how far a pass over the file has come,
// only when standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

class ProgressBar {
 public:
  ProgressBar(std::string label, int64_t total);
  // A pass that ends early (an error, an interrupt) clears the bar too.
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // `done` of the total: redrawn when the percentage changes.
  void Update(int64_t done);
  // Clears the bar's line.
  void Finish();

 private:
  std::string label_;
  int64_t total_;
  bool shown_;
  int last_ = -1;
};
