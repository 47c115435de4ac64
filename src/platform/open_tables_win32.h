#pragma once

// The tables this process holds open for writing, known by their final
// paths. A folder listing shows each file as it was when the folder was
// listed; a table of the run grows after that, so the Windows listing asks
// the file system again for an entry that is one of them. Included by
// *_win32.cpp only.

#include <windows.h>

#include <string>
#include <vector>

namespace orvelta {

// The final path of an open file or folder ("\\?\C:\Fotos\Fotos_Vemlo.txt");
// empty when Windows can't tell.
std::wstring finalPathOf(HANDLE handle);

// Registers the table open at `handle` until forgetOpenTable(handle).
void rememberOpenTable(HANDLE handle);
void forgetOpenTable(HANDLE handle);

// The names of the open tables that lie in the folder whose final path is
// `folder`.
std::vector<std::wstring> openTablesIn(const std::wstring& folder);

// Whether two names are the same to Windows (letters compared without case).
bool sameName(std::wstring_view a, std::wstring_view b);

}  // namespace orvelta
