// Whether the program runs under Wine (ntdll exports wine_get_version there), where some
// Windows behaviours (consoles, access lists, links) are not what Windows shows. False on
// every other system.
#pragma once

namespace histconv {

bool RunsUnderWine();

}  // namespace histconv
