#pragma once

namespace orvelta {

// What a table file says where the system's own words would mislead: a
// lock another run holds reads as "Resource temporarily unavailable" or as
// a sharing violation, a folder or a device at the table's name as an
// invalid argument.
inline constexpr const char* kTableHeldReason = "von einem anderen Lauf oder Programm gesperrt";
inline constexpr const char* kNotAPlainFileReason = "keine gewöhnliche Datei";

}  // namespace orvelta
