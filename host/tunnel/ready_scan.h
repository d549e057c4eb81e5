#pragma once
// Looks for a program's ready text in its output as the output arrives, in pieces of any size. Only the tail that
// could begin a split marker is kept between pieces, so a program that talks much before its marker costs no memory.

#include <string>
#include <string_view>

namespace larkvale::host {

class ReadyScan {
public:
    explicit ReadyScan(std::string marker) : m_marker(std::move(marker)) {}

    // True once the marker has appeared in the output so far, counting this piece.
    bool feed(std::string_view piece)
    {
        if (m_found)
            return true;
        m_recent.append(piece);
        if (m_recent.find(m_marker) != std::string::npos) {
            m_found = true;
            m_recent.clear();
            return true;
        }
        const std::size_t keep = m_marker.empty() ? 0 : m_marker.size() - 1;
        if (m_recent.size() > keep)
            m_recent.erase(0, m_recent.size() - keep);
        return false;
    }

    // Bytes held between pieces: never more than the marker's length less one.
    std::size_t held() const { return m_recent.size(); }

private:
    std::string m_marker;
    std::string m_recent;
    bool m_found = false;
};

} // namespace larkvale::host
