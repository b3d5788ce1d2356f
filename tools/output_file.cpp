// The writing thread of an output file.
#include "tools/output_file.h"

#include <cerrno>

void OutputFile::Create(const std::string& path, FILE* standardOutput) {
  target_ = std::make_unique<OutputTarget>(path, standardOutput);
  file_ = target_->Stream();
  // The chunks are the buffer.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  current_ = std::make_unique<uint8_t[]>(kChunkSize);
  for (int i = 1; i < kChunks; ++i) free_.push_back(std::make_unique<uint8_t[]>(kChunkSize));
  writer_ = std::thread(&OutputFile::WriteChunks, this);
}

OutputFile::~OutputFile() { Stop(); }

// Queues the full chunk and takes a free one, waiting for it if need be.
void OutputFile::HandOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  toWrite_.push_back(Chunk{std::move(current_), filled_});
  filled_ = 0;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  current_ = std::move(free_.back());
  free_.pop_back();
}

void OutputFile::WriteChunks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !toWrite_.empty(); });
    if (toWrite_.empty()) return;  // stopping, with everything written
    Chunk chunk = std::move(toWrite_.front());
    toWrite_.pop_front();
    const bool write = writeError_ == 0;
    lock.unlock();
    errno = 0;
    const bool wrote = !write || std::fwrite(chunk.bytes.get(), 1, chunk.length, file_) == chunk.length;
    const int error = errno ? errno : EIO;
    lock.lock();
    if (!wrote) writeError_ = error;
    free_.push_back(std::move(chunk.bytes));
    changed_.notify_all();
  }
}

// Lets the thread write what is queued, then ends it.
void OutputFile::Stop() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void OutputFile::Close() {
  if (filled_ > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    toWrite_.push_back(Chunk{std::move(current_), filled_});
    filled_ = 0;
  }
  Stop();
  file_ = nullptr;
  target_->Commit(writeError_);
}
