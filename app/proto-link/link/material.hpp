/*
 * Holds eight values taken by move when it is made and gives them back only through const getters,
 * so a Material can be copied or passed around but never changed in place.
 */
#pragma once
// Generated key material for a new self-managed tunnel, both ends, as the
// config editor takes it. Qt-free; fixed once made.

#include <cstdint>
#include <string>
#include <utility>

class Material {
 public:
  // Stores the eight values unchanged; cannot fail.
  Material(std::string localPrivate, std::string localPublic, std::string remotePrivate, std::string remotePublic,
           std::string localAddress, std::string remoteAddress, std::uint16_t remotePort, std::string preshared)
      : localPrivate_(std::move(localPrivate)),
        localPublic_(std::move(localPublic)),
        remotePrivate_(std::move(remotePrivate)),
        remotePublic_(std::move(remotePublic)),
        localAddress_(std::move(localAddress)),
        remoteAddress_(std::move(remoteAddress)),
        remotePort_(remotePort),
        preshared_(std::move(preshared)) {}

  // Each string getter returns a reference into this object, valid only while the Material it came
  // from lives.
  const std::string& localPrivate() const { return localPrivate_; }
  const std::string& localPublic() const { return localPublic_; }
  const std::string& remotePrivate() const { return remotePrivate_; }
  const std::string& remotePublic() const { return remotePublic_; }
  const std::string& localAddress() const { return localAddress_; }
  const std::string& remoteAddress() const { return remoteAddress_; }
  // The port alone comes back by value, as a 16-bit unsigned number covering 0 to 65535.
  std::uint16_t remotePort() const { return remotePort_; }
  const std::string& preshared() const { return preshared_; }

 private:
  // The fields are declared in the same order as the constructor's initializer list.
  std::string localPrivate_;
  std::string localPublic_;
  std::string remotePrivate_;
  std::string remotePublic_;
  std::string localAddress_;
  std::string remoteAddress_;
  std::uint16_t remotePort_;
  std::string preshared_;
};
