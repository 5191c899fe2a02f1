// An XML datfile read in parts against the same file read by one parse:
// the records, details, header, counters, result and messages must be the
// same, or the target traps. A text that is not well-formed must give the
// same result and message.
//
// Input: one byte for the most parts (2 to 17) of the file read by
// position, and for the pieces of the same file read as a stream (of
// 1 to 128 bytes), then the file, read as Logiqx XML.
#include <cstdlib>
#include <string>

#include "dat/text.h"
#include "fuzz_support.h"
#include "readers/loader.h"
#include "readers/xml_parts.h"
#include "resolve/parents.h"

using namespace quern;

namespace {

// Everything of a load that a writer or a comparison reads, as text.
std::string state_of(const DatFile& dat, int result, const std::string& messages) {
  std::string text = cat("result ", result, "\n", messages);
  if (messages.find("Error reading ") != std::string::npos) return text;  // nothing reads the records
  append_text(text, "counts ", dat.game_count, " ", dat.parent_count, " ", dat.clone_count, " ", dat.resource_count,
              " ", dat.sample_count, " ", dat.rom_count, " ", dat.resource_rom_count, " ", dat.disk_count, "\n");
  for (const HeaderField& field : dat.header) append_text(text, "header ", field.name, "=", field.text, "\n");
  for (const GameRecord& game : dat.games) {
    append_text(text, "game ", game.name, "|", game.description, "|", game.cloneof, "|", game.parent_description, "|",
                game.romof, "|", game.sampleof, "|", game.flags, "\n");
    for (RecordIndex i = game.roms; i != k_none; i = dat.roms[static_cast<size_t>(i)].next) {
      const RomRecord& rom = dat.roms[static_cast<size_t>(i)];
      append_text(text, " rom ", rom.name, "|", rom.merge, "|", rom.size, "|", rom.crc, "\n");
      if (static_cast<size_t>(i) < dat.rom_details.size()) {
        const RomDetails& details = dat.rom_details[static_cast<size_t>(i)];
        append_text(text, "  ", details.md5, "|", details.sha1, "|", details.status, "\n");
      }
    }
    for_each_sample(dat, game, [&](const SampleRecord& sample) { append_text(text, " sample ", sample.name, "\n"); });
    if (game.details != k_none) {
      const GameDetails& details = dat.game_details[static_cast<size_t>(game.details)];
      append_text(text, " details ", details.year, "|", details.manufacturer, "\n");
    }
    for_each_disk(dat, game, [&](const DiskRecord& disk) {
      append_text(text, " disk ", disk.name, "|", disk.merge, "|", disk.md5, "|", disk.sha1, "|", disk.status, "\n");
    });
  }
  return text;
}

const DatFormat& logiqx_format() {
  for (size_t i = 0; i < fuzzing::reader_count(); ++i) {
    if (fuzzing::reader_format(i).description == "Logiqx XML") return fuzzing::reader_format(i);
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::ScratchFile input("xml-parts");
  std::string_view rest = fuzzing::as_text(data, size);
  const uint8_t shape = fuzzing::take_byte(rest);
  const unsigned most = 2 + shape % 16;
  const size_t piece_bytes = size_t{1} << (shape / 16 % 8);
  input.write(rest);
  const DatFormat& format = logiqx_format();
  LoadOptions one_thread;
  one_thread.threads = 1;

  Console whole_out;
  DatFile whole;
  const int whole_result = fuzzing::load_as(format, whole, input.path(), one_thread, whole_out);
  const std::string expected = state_of(whole, whole_result, whole_out.text() + whole_out.reasons());
  release_dat(whole);

  DatFile parts;
  Console setup;
  fuzzing::load_as(format, parts, input.path(), one_thread, setup);  // opens the input, as identification does
  Console parts_out;
  int result = 0;
  if (!load_xml_parts(parts, {}, parts_out, most, result)) {
    result = load_dat(parts, one_thread, parts_out);
  }
  if (result == 0) result = resolve_parents(parts, "", parts_out, 1);  // as the pipeline does after a load
  if (state_of(parts, result, parts_out.text() + parts_out.reasons()) != expected) std::abort();
  if (result == 0) fuzzing::check_links(parts);
  release_dat(parts);

  DatFile pieces;
  fuzzing::load_as(format, pieces, input.path(), one_thread, setup);
  Console pieces_out;
  if (!load_xml_stream(pieces, {}, pieces_out, 3, piece_bytes, result)) {
    result = load_dat(pieces, one_thread, pieces_out);  // as the reader does then
  }
  if (result == 0) result = resolve_parents(pieces, "", pieces_out, 1);
  if (state_of(pieces, result, pieces_out.text() + pieces_out.reasons()) != expected) std::abort();
  if (result == 0) fuzzing::check_links(pieces);
  release_dat(pieces);
  return 0;
}
