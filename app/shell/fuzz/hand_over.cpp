// A hand-over comes from whoever reaches the app's local socket. Whatever
// bytes arrive, reading them gives an answer without crashing, and what a
// whole hand-over carries goes out and comes back unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.hpp"
#include "shell/one_app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QByteArray bytes(input.data(), qsizetype(input.size()));
  const OneApp::Unframed unframed = OneApp::unframe(bytes);
  if (unframed.kind != OneApp::Unframed::Kind::whole) return 0;
  fuzz::require(unframed.arguments.size() <= bytes.size(), "no more arguments than bytes", input);
  const OneApp::Unframed again = OneApp::unframe(OneApp::frame(unframed.arguments));
  fuzz::require(again.kind == OneApp::Unframed::Kind::whole && again.arguments == unframed.arguments,
                "a hand-over's arguments go out and come back unchanged", input);
  return 0;
}
