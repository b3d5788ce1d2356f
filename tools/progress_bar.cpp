// The progress bar of a pass.
#include "tools/progress_bar.h"

#include <cstdio>
#include <utility>

#include "tools/platform.h"

ProgressBar::ProgressBar(std::string label, int64_t total)
    : label_(std::move(label)), total_(total), shown_(platform::IsTerminal(2)) {}

void ProgressBar::Update(int64_t done) {
  if (!shown_ || total_ <= 0) return;
  int percent = static_cast<int>(done * 100 / total_);
  if (percent == last_) return;
  last_ = percent;
  const int width = 30;
  // At 45 percent this is 45 * 30 / 100 = 13: the format prints the first 13 marks of the string
  // and pads with 17 blanks, so the bar keeps its width.
  int filled = percent * width / 100;
  char bar[64];
  std::snprintf(bar, sizeof bar, " [%.*s%*s] %3d%%", filled, "##############################", width - filled, "",
                percent);
  platform::WriteText(stderr, "\r" + label_ + bar);
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  // The bar after the label takes 38 columns, so 40 blanks cover it.
  if (shown_ && last_ >= 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 40, "");
  last_ = -1;
}
