/*
 * Builds the current user's SID, the access list, the descriptor and the attributes in that order,
 * each step resting on the one before. m_ok is set last, so after an early return the accessors
 * give null.
 */
#include "platform/os/win32/owner_only_security.h"

namespace larkvale::os::win32 {

OwnerOnlySecurity::OwnerOnlySecurity()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    m_user.resize(size);
    const bool haveUser = size > 0 && ::GetTokenInformation(token, TokenUser, m_user.data(), size, &size) != FALSE;
    ::CloseHandle(token);
    if (!haveUser)
        return;
    PSID sid = reinterpret_cast<TOKEN_USER *>(m_user.data())->User.Sid;
    // ACCESS_ALLOWED_ACE already contains the SID's first DWORD, so that is taken off before the
    // full SID length is added.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    m_acl.resize(aclSize);
    auto *acl = reinterpret_cast<PACL>(m_acl.data());
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid))
        return;
    if (!::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return;
    m_attributes.nLength = sizeof m_attributes;
    // The attributes point into this object, so it must outlive every use of them.
    m_attributes.lpSecurityDescriptor = &m_descriptor;
    m_attributes.bInheritHandle = FALSE;
    m_ok = true;
}

} // namespace larkvale::os::win32
