#pragma once
// The two linked sides of the channels: the host's and the application's.

#include "platform/engine/binary_messenger.h"

namespace larkvale::engine {

class MessengerPair {
public:
    MessengerPair() { BinaryMessenger::link(m_host, m_app); }
    MessengerPair(const MessengerPair &) = delete;
    MessengerPair &operator=(const MessengerPair &) = delete;

    BinaryMessenger &host() { return m_host; }
    BinaryMessenger &app() { return m_app; }

private:
    BinaryMessenger m_host;
    BinaryMessenger m_app;
};

} // namespace larkvale::engine
