#include "dat/output_file.h"

#include <sys/stat.h>

#include "dat/text.h"

namespace quern {

namespace {

bool same_file(const std::string& path, std::string_view input) {
  struct stat out_info;
  struct stat in_info;
  if (stat(path.c_str(), &out_info) != 0 || stat(std::string(input).c_str(), &in_info) != 0) {
    return false;
  }
  return out_info.st_dev == in_info.st_dev && out_info.st_ino == in_info.st_ino;
}

}  // namespace

OutputFile::~OutputFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
  }
}

bool OutputFile::open(const std::string& path, std::string_view mode, std::initializer_list<std::string_view> inputs,
                      Console& out) {
  for (std::string_view input : inputs) {
    if (same_file(path, input)) {
      out.print(cat("Error: ", path, " is also an input datfile\n"));
      return false;
    }
  }
  m_file = std::fopen(path.c_str(), mode.starts_with("a") ? "ab" : "wb");
  if (m_file == nullptr) {
    print_open_error(path, out);
    return false;
  }
  m_buffer.reserve(k_flush_size + (k_flush_size >> 2));
  return true;
}

void OutputFile::flush() {
  if (m_file != nullptr && !m_buffer.empty()) {
    if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
      m_failed = true;
    }
  }
  m_buffer.clear();
}

bool OutputFile::close() {
  if (m_file == nullptr) {
    return false;
  }
  flush();
  if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
    m_failed = true;
  }
  if (std::fclose(m_file) != 0) {
    m_failed = true;
  }
  m_file = nullptr;
  return !m_failed;
}

}  // namespace quern
