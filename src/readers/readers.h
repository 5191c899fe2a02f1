#pragma once

#include <string>
#include <string_view>

#include "dat/console.h"
#include "dat/dat_format.h"

namespace quern {

// One identify and one load per input format.
bool identify_romcenter(const IdentifyLines& lines);
int load_romcenter(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_mame_listinfo(const IdentifyLines& lines);
bool identify_mess_listinfo(const IdentifyLines& lines);
int load_listinfo(DatFile& dat, const LoadOptions& options, Console& out);
int load_mess_listinfo(DatFile& dat, const LoadOptions& options, Console& out);

// ClrMamePro Listinfo: the Listinfo reader under FORMAT_HASHES.
bool identify_clrmamepro_listinfo(const IdentifyLines& lines);
int load_clrmamepro_listinfo(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_raine(const IdentifyLines& lines);
int load_raine(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_shark(const IdentifyLines& lines);
int load_shark(DatFile& dat, const LoadOptions& options, Console& out);

// What the two readers that may read a file in parts do with each line.
class Interpreter;
void listinfo_statements(Interpreter& in, std::string_view line, std::string& scratch);
void shark_statements(Interpreter& in, std::string_view line, std::string& lower);

bool identify_callus(const IdentifyLines& lines);
int load_callus(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_retrocade(const IdentifyLines& lines);
int load_retrocade(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_system16(const IdentifyLines& lines);
int load_system16(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_just_for_fun(const IdentifyLines& lines);
int load_just_for_fun(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_sparcade_rat(const IdentifyLines& lines);
int load_sparcade_rat(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_jas(const IdentifyLines& lines);
int load_jas(DatFile& dat, const LoadOptions& options, Console& out);

// Logiqx XML and MAME XML share one reader.
bool identify_logiqx_xml(const IdentifyLines& lines);
bool identify_mame_xml(const IdentifyLines& lines);
int load_xml(DatFile& dat, const LoadOptions& options, Console& out);

// A folder of ROMs is told by being a folder, never by lines: its identify
// recognises nothing.
bool identify_rom_folder(const IdentifyLines& lines);
int load_rom_folder(DatFile& dat, const LoadOptions& options, Console& out);

bool identify_sparcade_romlist(const IdentifyLines& lines);
int load_sparcade_romlist(DatFile& dat, const LoadOptions& options, Console& out);

}  // namespace quern
