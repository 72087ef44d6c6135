#pragma once

// Random numbers of the system behind one replaceable source, so tests script
// the choices (for example which fallback server is asked next).

#include <functional>

namespace pelvaro::Services {

// A number from 0 to range - 1 (0 when range < 1).
int RandomIndex(int range);
// nullptr restores the real generator.
void SetRandomSource(std::function<int(int range)> source);

} // namespace pelvaro::Services
