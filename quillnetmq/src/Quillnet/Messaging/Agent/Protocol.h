// Constants of the agent protocol that other parts of the agent rely on.
#pragma once

#include <array>
#include <string_view>

namespace Quillnet::Messaging::Agent::Protocol {

// A preset relay server's domain name and its onion host.
struct ExtraHost {
  std::string_view host;
  std::string_view onion;
};

// The preset relay servers that also answer on an onion host, in ascending
// order of their domain names. These are deployment values of the network
// the agent is built for.
inline constexpr std::array<ExtraHost, 6> extraQMPServerHosts{{
    {"qmp1.quillnet.example", "xbjl3m4jovc5rv6jd2noh2uj5pbtmm3e2dsdot4ra3uke4kllxi4cpy5.onion"},
    {"qmp2.quillnet.example", "a3zmhg6gqmlmrqrf7xksevn4athxc3l4zbpbbd6aerpqutlvxswkp6jy.onion"},
    {"qmp3.quillnet.example", "coirkv5w7a6uyhgcm65bh24mhsxx23nkbys26aqslo3bdjat6svpevf2.onion"},
    {"qmp4.quillnet.example", "crcegz3ov4nze24ehh37pdgooyf3fx2aiwspuzhh6da2jempoiusoz3m.onion"},
    {"qmp5.quillnet.example", "2g3wdyjc533uzunbv7w4ecyvdz4tysjnurkxqoggoytw2bg3rw36opt2.onion"},
    {"qmp6.quillnet.example", "cg5qkeqwduyewr5ehqtzc4imyldcqfhptrmv3y4is44olfheep4yfzkj.onion"},
}};

}  // namespace Quillnet::Messaging::Agent::Protocol
