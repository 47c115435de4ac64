#pragma once

// What the run's side and the prober's side of the channel share on Linux:
// where the child finds it, and one message that carries one descriptor.
#include <sys/socket.h>

#include <cstddef>

namespace orvelta {

// The child's end of the channel.
inline constexpr int kProbeChannel = 3;

// A message of `size` bytes at `data` with room for one descriptor, as
// sendmsg and recvmsg take it. Not to be copied: `header` points into it.
struct DescriptorMessage {
  DescriptorMessage(void* data, size_t size) : part{data, size} {
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  iovec part;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
};

}  // namespace orvelta
