// bramblecot-sign: the publisher's side of an update image.
//   bramblecot-sign key KEY        writes a fresh Ed25519 private key (0600)
//   bramblecot-sign sign KEY APP   writes APP/Contents/_CodeSignature
//   bramblecot-sign team APP       prints the team of APP's signature
//   bramblecot-sign pack APP IMAGE packs APP into a gzip-compressed tar
// Keys are made where they are needed; none belongs in the repository.

#include <cstdio>
#include <string>
#include <string_view>

#include "settings-update/bundle_signature.hpp"
#include "settings-update/image_archive.hpp"

namespace {

int fail(const std::string& words) {
  std::fprintf(stderr, "bramblecot-sign: %s\n", words.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "key" && argc == 3) {
    if (auto words = BundleSignature::makeKey(argv[2])) return fail(*words);
    return 0;
  }
  if (command == "sign" && argc == 4) {
    if (auto words = BundleSignature::sign(argv[3], argv[2])) return fail(*words);
    return 0;
  }
  if (command == "team" && argc == 3) {
    const auto team = BundleSignature::teamOf(argv[2]);
    if (!team) return fail(std::string("no readable signature in ") + argv[2]);
    std::printf("%s\n", team->c_str());
    return 0;
  }
  if (command == "pack" && argc == 4) {
    ImageArchive::Writer writer(argv[3]);
    if (!writer.addTree(argv[2]) || !writer.close()) return fail(std::string("cannot pack into ") + argv[3]);
    return 0;
  }
  return fail("usage: bramblecot-sign key KEY | sign KEY APP | team APP | pack APP IMAGE");
}
