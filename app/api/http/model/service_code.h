#pragma once
// Codes of the service's failure envelope that the client acts on.

namespace larkvale::api::service_code {

// The node needs a VIP account.
inline constexpr int vipRequired = 500203;
// Today's free time on free nodes is used up.
inline constexpr int freeTimeUsedUp = 500204;

} // namespace larkvale::api::service_code
