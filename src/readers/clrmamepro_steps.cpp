// The steps ClrMamePro Listinfo adds to the Listinfo interpreter: the
// header block at the start of the file, and the year, manufacturer and
// disks of an entry (a ROM's hashes and status are read with its other keys).
#include "dat/header_fields.h"
#include "readers/interpreter.h"

namespace quern {

bool status_of_flag(std::string_view value, std::string_view& status) {
  if (value == "baddump" || value == "nodump" || value == "verified") {
    status = value;
    return true;
  }
  if (value == "good") {
    status = {};
    return true;
  }
  return false;
}

// The block runs to the first line whose first character that is not a
// blank is ")", the line a file read in parts may be cut after, or to a
// ")" key on one of its lines.
bool Interpreter::header_step(std::string_view line, size_t pos) {
  if (m_in_header) {
    if (pos < line.size() && line[pos] == ')') {
      end_header();
    } else {
      header_statements(line, pos);
    }
    return true;
  }
  constexpr std::string_view k_opener = "clrmamepro (";
  if (pos >= line.size() || line[pos] != 'c' || !line.substr(pos).starts_with(k_opener)) {
    return false;
  }
  // a later block replaces an earlier one
  m_dat.header.clear();
  m_dat.header_settings.clear();
  m_in_header = true;
  m_header_seen = true;
  header_statements(line, pos + k_opener.size());
  return true;
}

// Key and value pairs, by the token rule; unknown keys are passed over with their values.
void Interpreter::header_statements(std::string_view line, size_t pos) {
  for (std::string_view key = read_token(line, pos); !key.empty(); key = read_token(line, pos)) {
    if (key == ")") {
      end_header();
      return;
    }
    std::string_view value = read_token(line, pos);
    for (std::string_view field : k_header_text_fields) {
      if (key == field) store_header_field(m_dat.header, k_header_text_fields, key, value);
    }
    for (std::string_view setting : k_header_settings) {
      if (key == setting) store_header_field(m_dat.header_settings, k_header_settings, key, value);
    }
  }
}

// The header's name and description are no entry's: the first entry
// without a description of its own has none.
void Interpreter::end_header() {
  m_in_header = false;
  clear_name();
  clear_description();
}

size_t Interpreter::disk_statement(std::string_view line, size_t pos) {
  if (!m_selected) {
    return pos;
  }
  read_token(line, pos);  // "disk"
  read_token(line, pos);  // "("
  const auto index = static_cast<RecordIndex>(m_dat.disks.size());
  DiskRecord& disk = m_dat.disks.emplace_back();
  // keys as in a ROM statement: a key it does not know is passed over alone
  for (std::string_view key = read_token(line, pos); !key.empty(); key = read_token(line, pos)) {
    if (key == "name") {
      disk.name.assign(read_token(line, pos));
    } else if (key == "merge") {
      disk.merge.assign(read_token(line, pos));
    } else if (key == "md5") {
      disk.md5.assign(read_token(line, pos));
    } else if (key == "sha1") {
      disk.sha1.assign(read_token(line, pos));
    } else if (key == "flags") {
      std::string_view status;
      if (status_of_flag(read_token(line, pos), status)) disk.status.assign(status);
    }
  }
  if (m_first_disk == k_none) {
    m_first_disk = index;
  } else {
    m_dat.disks[static_cast<size_t>(m_last_disk)].next = index;
  }
  m_last_disk = index;
  return pos;
}

void Interpreter::store_details() {
  if (m_pending_year.empty() && m_pending_manufacturer.empty() && m_first_disk == k_none) {
    return;
  }
  m_entry.details = static_cast<RecordIndex>(m_dat.game_details.size());
  m_dat.game_details.push_back(GameDetails{m_pending_year, m_pending_manufacturer, m_first_disk});
}

void Interpreter::clear_details() {
  m_pending_year.clear();
  m_pending_manufacturer.clear();
  m_first_disk = k_none;
  m_last_disk = k_none;
}

}  // namespace quern
