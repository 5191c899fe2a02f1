/*
 * Gathers the counts already held in the datfile into one string and prints it with a single call.
 */
#include "resolve/summary.h"

#include <string>

#include "dat/text.h"

namespace quern {

void print_summary(const DatFile& dat, Console& out) {
  std::string text;
  append_text(text, "Name:      ", dat.path, "\n");
  append_text(text, "Type:      ", dat.format->description, "\n\n");
  // Resources are left out of the total, and the three groups add up to it: 100 games with 10
  // resources, 20 parents and 30 clones print 90 and 40 other.
  append_text(text, "Games:     ", dat.game_count - dat.resource_count, " (", dat.parent_count, " parents, ",
              dat.clone_count, " clones, ",
              dat.game_count - dat.parent_count - dat.clone_count - dat.resource_count, " other)\n");
  append_text(text, "Resources: ", dat.resource_count, "\n");
  append_text(text, "ROMs:      ", dat.rom_count, " (", dat.resource_rom_count, " for resources)\n");
  append_text(text, "Samples:   ", dat.sample_count, "\n");
  text.append(79, '-');
  text.push_back('\n');
  out.print(text);
}

}  // namespace quern
