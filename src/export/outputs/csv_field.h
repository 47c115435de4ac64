#pragma once

#include <string>
#include <string_view>

namespace orvelta {

// What a CSV field holds: a text, which a spreadsheet must show as it is,
// or a number the program wrote itself.
enum class CsvCell { text, number };

// Appends `field` as one CSV field: enclosed in double quotes, each double
// quote in it doubled, when `enclose` asks for it or when it holds the
// separator, a double quote, CR or LF; else as it is. A text that starts
// with =, +, -, @, a tab or CR gets a ' before it (inside the quotes when
// it is enclosed): a spreadsheet would run it as a formula (a file named
// "=HYPERLINK(...)" would become a live link) and shows it as text instead.
void appendCsvField(std::string& out, std::string_view field, std::string_view separator, bool enclose,
                    CsvCell cell = CsvCell::text);

}  // namespace orvelta
