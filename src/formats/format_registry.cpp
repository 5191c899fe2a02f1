/*
 * Ties each format's description, flags, identify function, reader hooks and writer together in
 * constant tables. identify_dat walks the span from format_registry() and keeps a pointer to the
 * matching entry, which stays valid because the tables have static storage. One format stands
 * outside that span and is reached through its own accessor.
 */
#include "formats/format_registry.h"

#include "readers/readers.h"
#include "writers/writers.h"

namespace quern {

namespace {

// The writers are named objects because the registry entries hold their addresses.
constexpr DatWriter k_romcenter_writer{save_romcenter};
constexpr DatWriter k_mame_listinfo_writer{save_listinfo};
constexpr DatWriter k_mess_listinfo_writer{save_mess_listinfo};
constexpr DatWriter k_xml_writer{save_xml};
constexpr DatWriter k_clrmamepro_listinfo_writer{save_clrmamepro_listinfo};

// Identification asks every entry and refuses a file that two of them match, so a new identify
// must reject what the others accept; order does not settle a tie. Logiqx XML and MAME XML share
// their reader hooks, so identify alone tells them apart. A folder is matched by finding
// load_rom_folder itself in one_pass: a wrapper there would stop folders being recognised.
constexpr DatFormat k_registry[] = {
    {"RomCenter Data", "ROMCENTER", 0x1f, identify_romcenter,
     {.in_parts = load_romcenter_in_parts, .one_pass = romcenter_one_pass}, &k_romcenter_writer},
    {"MAME Listinfo", "LISTINFO", 0x27f, identify_mame_listinfo, {.statements = listinfo_statements},
     &k_mame_listinfo_writer},
    {"MESS Listinfo", "LISTINFO", 0x27f, identify_mess_listinfo, {.statements = listinfo_statements},
     &k_mess_listinfo_writer},
    {"RAINE Gameinfo", "", 0x27f, identify_raine, {.line_loop = raine_lines}, nullptr},
    {"Shark Listinfo", "", 0x105, identify_shark, {.statements = shark_statements}, nullptr},
    {"Callus Gamelist", "", 0x11, identify_callus, {.line_loop = callus_lines}, nullptr},
    {"Retrocade Romlist", "", 0x1, identify_retrocade, {.line_loop = retrocade_lines}, nullptr},
    {"System16 GCS", "", 0x291, identify_system16, {.line_loop = system16_lines}, nullptr},
    {"Just For Fun Text", "", 0x5, identify_just_for_fun, {.line_loop = just_for_fun_lines}, nullptr},
    {"Sparcade RAT File", "", 0x101, identify_sparcade_rat, {.line_loop = sparcade_rat_lines}, nullptr},
    {"JAS Romlist", "", 0x5, identify_jas, {.line_loop = jas_lines}, nullptr},
    {"Logiqx XML", "XML", 0x47f, identify_logiqx_xml, {.in_parts = load_xml_in_parts, .one_pass = xml_one_pass},
     &k_xml_writer},
    {"MAME XML", "", 0x47f, identify_mame_xml, {.in_parts = load_xml_in_parts, .one_pass = xml_one_pass}, nullptr},
    {"ClrMamePro Listinfo", "LISTINFO", 0x67f, identify_clrmamepro_listinfo, {.statements = listinfo_statements},
     &k_clrmamepro_listinfo_writer},
    {"ROM folder", "", 0x40f, identify_rom_folder, {.one_pass = load_rom_folder}, nullptr},
};

// Kept out of k_registry so that identify_dat neither matches it nor lists it among the known
// formats.
constexpr DatFormat k_sparcade_romlist{"Sparcade Romlist", "", 0x101, identify_sparcade_romlist,
                                       {.line_loop = sparcade_romlist_lines}, nullptr};

}  // namespace

std::span<const DatFormat> format_registry() { return k_registry; }

const DatFormat& sparcade_romlist_format() { return k_sparcade_romlist; }

}  // namespace quern
