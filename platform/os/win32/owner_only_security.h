#pragma once
// A security descriptor whose protected DACL grants the current user alone full access: nothing is inherited from
// the directory, so administrators and other users get nothing unless they take ownership.

#include <windows.h>

#include <vector>

namespace larkvale::os::win32 {

class OwnerOnlySecurity {
public:
    OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;

    // Null when the current user or the descriptor could not be made.
    SECURITY_ATTRIBUTES *attributes() { return m_ok ? &m_attributes : nullptr; }
    PACL acl() { return m_ok ? reinterpret_cast<PACL>(m_acl.data()) : nullptr; }

private:
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ok = false;
};

} // namespace larkvale::os::win32
