#include "Quillnet/Messaging/Crypto/Ratchet/Kdf.h"

#include <string>

#include "Quillnet/Messaging/Crypto/Hkdf.h"

namespace Quillnet::Messaging::Crypto::Ratchet {

std::array<kit::Secret, 3> hkdf3(std::string_view salt, std::string_view ikm, std::string_view info) {
  const kit::Secret out = hkdf(salt, ikm, info, 96);
  const std::string_view v = out.view();
  return {kit::Secret(v.substr(0, 32)), kit::Secret(v.substr(32, 32)), kit::Secret(v.substr(64, 32))};
}

ChainStep chainStepKdf(const RatchetKey& ck) {
  const kit::Secret out = hkdf({}, ck.unKey(), kChainInfo, 96);
  const std::string_view v = out.view();
  return ChainStep{Key(v.substr(0, 32)), Key(v.substr(32, 32)), IV{std::string(v.substr(64, 16))},
                   IV{std::string(v.substr(80, 16))}};
}

RootStep rootKdfBytes(const RatchetKey& rk, std::string_view dh, std::optional<std::string_view> kemSecret) {
  kit::Secret ikm(dh);
  if (kemSecret) ikm.append(*kemSecret);
  const kit::Secret out = hkdf(rk.unKey(), ikm.view(), kRootInfo, 96);
  const std::string_view v = out.view();
  return RootStep{Key(v.substr(0, 32)), Key(v.substr(32, 32)), Key(v.substr(64, 32))};
}

}  // namespace Quillnet::Messaging::Crypto::Ratchet
