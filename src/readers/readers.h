#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_format.h"

namespace quern {

// Each reader's identify and its hooks for the loader (readers/loader.h).

bool identify_romcenter(const IdentifyLines& lines);
// Loads a RomCenter file in parts read on several threads at once, giving
// the records, their order and the counters that one pass gives. Returns
// false, having read nothing, when the file is not worth splitting or
// cannot be split (see can_load_in_parts); otherwise result is the load's.
bool load_romcenter_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result);
int romcenter_one_pass(DatFile& dat, const LoadOptions& options, Console& out);

// MAME, MESS and ClrMamePro Listinfo: one statement per line, read by the
// Listinfo interpreter (under FORMAT_HASHES for ClrMamePro Listinfo).
bool identify_mame_listinfo(const IdentifyLines& lines);
bool identify_mess_listinfo(const IdentifyLines& lines);
bool identify_clrmamepro_listinfo(const IdentifyLines& lines);
void listinfo_statements(Interpreter& in, std::string_view line, std::string& scratch);

bool identify_raine(const IdentifyLines& lines);
void raine_lines(Interpreter& in, LineReader& lines);

bool identify_shark(const IdentifyLines& lines);
void shark_statements(Interpreter& in, std::string_view line, std::string& lower);

bool identify_callus(const IdentifyLines& lines);
void callus_lines(Interpreter& in, LineReader& lines);

bool identify_retrocade(const IdentifyLines& lines);
void retrocade_lines(Interpreter& in, LineReader& lines);

bool identify_system16(const IdentifyLines& lines);
void system16_lines(Interpreter& in, LineReader& lines);

bool identify_just_for_fun(const IdentifyLines& lines);
void just_for_fun_lines(Interpreter& in, LineReader& lines);

bool identify_sparcade_rat(const IdentifyLines& lines);
void sparcade_rat_lines(Interpreter& in, LineReader& lines);

bool identify_jas(const IdentifyLines& lines);
void jas_lines(Interpreter& in, LineReader& lines);

// Logiqx XML and MAME XML share one reader.
bool identify_logiqx_xml(const IdentifyLines& lines);
bool identify_mame_xml(const IdentifyLines& lines);
// Loads an XML datfile in parts, each parsed on a thread of its own after
// the document's prolog: a file by position, in one part per thread; a
// pipe or a packed file in pieces cut as its bytes come, a few at a time,
// giving the records, their order, the counters and any message of one
// parse of the whole file. Returns false, having read nothing that counts,
// when the file is not worth splitting or cannot be split safely (a game
// filter, one thread, a small file, an encoding other than UTF-8,
// ISO-8859-1 or US-ASCII, entities that could expand past expat's limits,
// a part that cannot be told from its neighbours): the one pass then
// parses it whole. Otherwise result is the load's; memory running out in
// pieces ends the load with its message, as in the one pass.
bool load_xml_in_parts(DatFile& dat, const LoadOptions& options, Console& out, int& result);
int xml_one_pass(DatFile& dat, const LoadOptions& options, Console& out);

// A folder of ROMs is told by being a folder, never by lines: its identify
// recognises nothing. Its one pass scans the folder.
bool identify_rom_folder(const IdentifyLines& lines);
int load_rom_folder(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_sparcade_romlist(const IdentifyLines& lines);
void sparcade_romlist_lines(Interpreter& in, LineReader& lines);

}  // namespace quern
