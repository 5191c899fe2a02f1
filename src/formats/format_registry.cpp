#include "formats/format_registry.h"

#include "readers/readers.h"
#include "writers/writers.h"

namespace quern {

namespace {

constexpr DatWriter k_romcenter_writer{save_romcenter};
constexpr DatWriter k_mame_listinfo_writer{save_listinfo};
constexpr DatWriter k_mess_listinfo_writer{save_mess_listinfo};
constexpr DatWriter k_xml_writer{save_xml};
constexpr DatWriter k_clrmamepro_listinfo_writer{save_clrmamepro_listinfo};

constexpr DatFormat k_registry[] = {
    {"RomCenter Data", "ROMCENTER", 0x1f, identify_romcenter, load_romcenter, &k_romcenter_writer},
    {"MAME Listinfo", "LISTINFO", 0x27f, identify_mame_listinfo, load_listinfo, &k_mame_listinfo_writer},
    {"MESS Listinfo", "LISTINFO", 0x27f, identify_mess_listinfo, load_mess_listinfo, &k_mess_listinfo_writer},
    {"RAINE Gameinfo", "", 0x27f, identify_raine, load_raine, nullptr},
    {"Shark Listinfo", "", 0x105, identify_shark, load_shark, nullptr},
    {"Callus Gamelist", "", 0x11, identify_callus, load_callus, nullptr},
    {"Retrocade Romlist", "", 0x1, identify_retrocade, load_retrocade, nullptr},
    {"System16 GCS", "", 0x291, identify_system16, load_system16, nullptr},
    {"Just For Fun Text", "", 0x5, identify_just_for_fun, load_just_for_fun, nullptr},
    {"Sparcade RAT File", "", 0x101, identify_sparcade_rat, load_sparcade_rat, nullptr},
    {"JAS Romlist", "", 0x5, identify_jas, load_jas, nullptr},
    {"Logiqx XML", "XML", 0x47f, identify_logiqx_xml, load_xml, &k_xml_writer},
    {"MAME XML", "", 0x47f, identify_mame_xml, load_xml, nullptr},
    {"ClrMamePro Listinfo", "LISTINFO", 0x67f, identify_clrmamepro_listinfo, load_clrmamepro_listinfo,
     &k_clrmamepro_listinfo_writer},
    {"ROM folder", "", 0x40f, identify_rom_folder, load_rom_folder, nullptr},
};

constexpr DatFormat k_sparcade_romlist{"Sparcade Romlist", "", 0x101, identify_sparcade_romlist,
                                       load_sparcade_romlist, nullptr};

}  // namespace

std::span<const DatFormat> format_registry() { return k_registry; }

const DatFormat& sparcade_romlist_format() { return k_sparcade_romlist; }

}  // namespace quern
