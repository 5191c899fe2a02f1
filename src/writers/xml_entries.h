// The Logiqx XML lines of one ROM, disk or sample, which the XML writer and
// the fixdat write alike.
#pragma once

#include "dat/records.h"
#include "writers/xml_text.h"

namespace quern {

// The index must be that of a record in dat.roms: it is not checked here, so k_none has to be
// caught by the caller. Empty fields leave no attribute behind.
inline void put_rom(XmlOut& out, const DatFile& dat, RecordIndex index) {
  const RomRecord& rom = dat.roms[static_cast<size_t>(index)];
  out.put("\t\t<rom");
  out.attribute("name", rom.name);
  out.attribute("merge", rom.merge);
  out.attribute("size", rom.size);
  out.attribute("crc", rom.crc);
  // The details share the ROM's index but may be fewer or absent; without this test the read would
  // run past their end.
  if (static_cast<size_t>(index) < dat.rom_details.size()) {
    const RomDetails& more = dat.rom_details[static_cast<size_t>(index)];
    out.attribute("md5", more.md5);
    out.attribute("sha1", more.sha1);
    out.attribute("status", more.status);
  }
  out.put("/>\n");
}

inline void put_disk(XmlOut& out, const DiskRecord& disk) {
  out.put("\t\t<disk");
  out.attribute("name", disk.name);
  out.attribute("merge", disk.merge);
  out.attribute("md5", disk.md5);
  out.attribute("sha1", disk.sha1);
  out.attribute("status", disk.status);
  out.put("/>\n");
}

// An empty name still gives a line, a sample element without attributes.
inline void put_sample(XmlOut& out, const SampleRecord& sample) {
  out.put("\t\t<sample");
  out.attribute("name", sample.name);
  out.put("/>\n");
}

}  // namespace quern
