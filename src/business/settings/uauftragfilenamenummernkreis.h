#pragma once

// The running counter that numbers the image files copied or written into the
// working directory ("<n>-<file name>"). Held by the settings root, not persisted.

#include <atomic>
#include <cstdint>

namespace pelvaro {

class TAuftragFilenameNummernkreis
{
public:
    std::int32_t Next() { return ++m_value; }
    void Reset() { m_value = 0; }
    std::int32_t Value() const { return m_value; }

private:
    std::atomic<std::int32_t> m_value{0};
};

} // namespace pelvaro
