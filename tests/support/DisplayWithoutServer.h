#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace KX2Test {

namespace Detail {

// True when something accepts a connection at the address.
inline bool Answers(int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, address, length) == 0;
    ::close(fd);
    return connected;
}

inline bool UnixAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte and is as long as the address says.
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = abstract ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())
                                      : static_cast<socklen_t>(sizeof address);
    return Answers(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

}  // namespace Detail

// A display name that no X server answers on: no socket file, nothing on
// the abstract socket (Linux's, which reaches even into a chroot) or the
// TCP port of its number. The numbers lie far above those Xvfb hands out
// from 0. Empty when none is found.
inline std::string DisplayWithoutServer() {
    for (int n = 5000 + ::getpid() % 1000; n < 7000; ++n) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat info{};
        if (::stat(path.c_str(), &info) == 0) continue;
        if (Detail::UnixAnswers(path, true) || Detail::UnixAnswers(path, false)) continue;
        sockaddr_in tcp{};
        tcp.sin_family = AF_INET;
        tcp.sin_port = htons(static_cast<uint16_t>(6000 + n));
        tcp.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (Detail::Answers(AF_INET, reinterpret_cast<const sockaddr*>(&tcp), sizeof tcp)) continue;
        return ":" + std::to_string(n);
    }
    return "";
}

}  // namespace KX2Test
