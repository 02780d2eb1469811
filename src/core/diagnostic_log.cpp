#include "core/diagnostic_log.h"

#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace korvane {

namespace {

void Put(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Local time to the millisecond with its offset, so a log read elsewhere
// still lines up with the user's other records.
std::string TimeStamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char date[32];
  char zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d ", static_cast<int>((now.tv_usec / 1000) % 1000));
  return std::string(date) + millis + zone + " ";
}

}  // namespace

std::string HeadedLines(std::string_view header, std::string_view text) {
  std::string out;
  const std::string head = header.empty() ? std::string() : std::string(header) + ": ";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += head;
    out += text.substr(0, end);
    out += '\n';
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return out;
}

DiagnosticLog::~DiagnosticLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void DiagnosticLog::SetScreenWriter(ScreenWriter writer) {
  const std::lock_guard lock(mutex_);
  writer_ = std::move(writer);
}

bool DiagnosticLog::OpenFile(const std::filesystem::path& file, std::string& reason) {
  // Appended to, never replaced: a user collects several runs for one report.
  std::FILE* opened = std::fopen(file.c_str(), "ae");
  if (opened == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const std::lock_guard lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = opened;
  return true;
}

void DiagnosticLog::Write(int level, std::string_view header, std::string_view text) {
  if (level > level_) return;
  const std::lock_guard lock(mutex_);
  if (writer_) {
    writer_(HeadedLines(header, text));
  } else if (screen_ != nullptr) {
    Put(screen_, HeadedLines(header, text));
  }
  ToFile(header, text);
}

void DiagnosticLog::FileOnly(std::string_view header, std::string_view text) {
  const std::lock_guard lock(mutex_);
  ToFile(header, text);
}

void DiagnosticLog::ToFile(std::string_view header, std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  const std::string stamp = TimeStamp();
  std::string out;
  for (const char c : HeadedLines(header, text)) {
    if (out.empty() || out.back() == '\n') out += stamp;
    if (c != '\r') out += c;
  }
  Put(file_, out);
}

}  // namespace korvane
